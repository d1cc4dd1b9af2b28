/*
 * Checks the parsing of the text that names a Java member, without a Java runtime. A descriptor is
 * sorted into field, method, constructor or nothing, and split into a name, a JNI signature and a
 * value type. Its parameters are reduced to one letter each, and the same reduction is tested on
 * bare signatures, including malformed and overlong ones. The last test covers class names written
 * in descriptor form.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/member_descriptor.h"

namespace {

// One descriptor and what the parser must make of it. value_type is the first letter of the
// field's type or of the method's result, so an array gives '[' whatever its elements are. For a
// constructor it is 'V'.
struct descriptor_case {
    const char* descriptor;
    member_kind kind;
    const char* name;
    const char* signature;
    char value_type;
    const char* codes;
};

// A colon marks a field, and a parenthesis after a name marks a method. A parenthesis at the start
// marks a constructor, which gets the name <init> and a void result. Text with neither mark is no
// member.
const descriptor_case descriptor_cases[] = {
    {"nativeObject:I", member_kind::field, "nativeObject", "I", 'I', ""},
    {"path:Ljava/lang/String;", member_kind::field, "path", "Ljava/lang/String;", 'L', ""},
    {"path:$", member_kind::field, "path", "Ljava/lang/String;", 'L', ""},
    {"value:#", member_kind::field, "value", "Ljava/lang/Object;", 'L', ""},
    // Only the whole type is a shorthand.
    {"odd:$$", member_kind::field, "odd", "$$", '$', ""},
    {"data:[B", member_kind::field, "data", "[B", '[', ""},
    {"length:J", member_kind::field, "length", "J", 'J', ""},
    {"size()I", member_kind::method, "size", "()I", 'I', ""},
    {"get(I)Ljava/lang/Object;", member_kind::method, "get", "(I)Ljava/lang/Object;", 'L', "I"},
    {"setElementAt(Ljava/lang/Object;I)V", member_kind::method, "setElementAt",
     "(Ljava/lang/Object;I)V", 'V', "LI"},
    // Shorthands belong to fields; a method signature goes to the lookup as written.
    {"m($)V", member_kind::method, "m", "($)V", 'V', "$"},
    {"(I)", member_kind::constructor, "<init>", "(I)V", 'V', "I"},
    {"(Ljava/lang/String;II)", member_kind::constructor, "<init>", "(Ljava/lang/String;II)V", 'V',
     "LII"},
    {"()", member_kind::constructor, "<init>", "()V", 'V', ""},
    // Whatever follows the closing parenthesis of a constructor is not part of it.
    {"(J)Z", member_kind::constructor, "<init>", "(J)V", 'V', "J"},
    {"(D", member_kind::constructor, "<init>", "(D)V", 'V', "D"},
    {"nothing", member_kind::none, "", "", 'V', ""},
    {"", member_kind::none, "", "", 'V', ""},
};

TEST(MemberDescriptor, FormsAndShorthands)
{
    for (const auto& c : descriptor_cases) {
        SCOPED_TRACE(c.descriptor);
        member_descriptor d = parse_member_descriptor(c.descriptor);
        EXPECT_EQ(c.kind, d.kind);
        EXPECT_EQ(c.name, d.name);
        EXPECT_EQ(c.signature, d.signature);
        EXPECT_EQ(c.value_type, d.value_type);
        EXPECT_STREQ(c.codes, d.codes);
        // The count must agree with the codes, since both describe the same list. For a field both
        // are empty.
        EXPECT_EQ(static_cast<int>(std::string(c.codes).size()), d.parameter_count);
    }
}

TEST(MemberDescriptor, NullIsNothing)
{
    EXPECT_EQ(member_kind::none, parse_member_descriptor(nullptr).kind);
}

// signature begins at the parenthesis, without a member name. result is the code that the parser
// returns.
struct codes_case {
    const char* signature;
    const char* codes;
    char result;
};

// An array counts as one parameter however deep it is: in "([I[[Ljava/lang/String;J)[B" the codes
// are '[', '[' and 'J'. Without a closing parenthesis or a type after it, the result falls back to
// 'V'. A stray second opening parenthesis adds no code.
const codes_case codes_cases[] = {
    {"()V", "", 'V'},
    {"(BCDFIJSZ)J", "BCDFIJSZ", 'J'},
    {"(Ljava/lang/String;I)Z", "LI", 'Z'},
    {"([I[[Ljava/lang/String;J)[B", "[[J", '['},
    {"([[DZ)V", "[Z", 'V'},
    // An object element without its semicolon ends at the parenthesis.
    {"([Ljava/lang/String)I", "[", 'I'},
    {"((I)F", "I", 'F'},
    {"(I)", "I", 'V'},
    {"(I", "I", 'V'},
    {"", "", 'V'},
};

TEST(ParameterCodes, OneCodePerParameterAndTheResult)
{
    for (const auto& c : codes_cases) {
        SCOPED_TRACE(c.signature);
        parameter_codes codes;
        // The filler shows a missing terminator, as the codes would then compare with trailing x
        // letters. The count starts at -2, which is neither a valid count nor the -1 used for too
        // many parameters.
        std::memset(codes, 'x', sizeof codes);
        int count = -2;
        EXPECT_EQ(c.result, parse_parameter_codes(c.signature, codes, &count));
        EXPECT_STREQ(c.codes, codes);
        EXPECT_EQ(static_cast<int>(std::strlen(c.codes)), count);
    }
}

TEST(ParameterCodes, AtMostAnArgumentListFull)
{
    // The longest list that is still accepted, which leaves exactly one byte of the codes for the
    // terminator.
    std::string full = "(" + std::string(max_parameters, 'I') + ")V";
    parameter_codes codes;
    int count = 0;
    parse_parameter_codes(full.c_str(), codes, &count);
    EXPECT_EQ(max_parameters, count);
    EXPECT_EQ(std::string(max_parameters, 'I'), codes);

    // One more must neither overrun the codes nor be called with too few words.
    std::string over = "m(" + std::string(max_parameters + 1, 'J') + ")V";
    // Skips the m, because this parser expects the signature to start at the parenthesis. The full
    // text is used again for the member parser below.
    parse_parameter_codes(over.c_str() + 1, codes, &count);
    // Too many parameters are reported as -1, while the codes keep the first max_parameters
    // letters and their terminator. A caller has to look at the count, since the codes alone look
    // like a full, valid list.
    EXPECT_EQ(-1, count);
    EXPECT_EQ(static_cast<size_t>(max_parameters), std::strlen(codes));
    member_descriptor d = parse_member_descriptor(over.c_str());
    // The member parser turns that -1 into no member at all and clears the codes, so a shortened
    // list does not get through.
    EXPECT_EQ(member_kind::none, d.kind);
    EXPECT_STREQ("", d.codes);
}

TEST(ClassName, DescriptorFormLosesItsEnvelope)
{
    EXPECT_EQ("java/io/IOException", plain_class_name("Ljava/io/IOException;"));
    EXPECT_EQ("java/io/IOException", plain_class_name("java/io/IOException"));
    EXPECT_EQ("nuv/fx/Font", plain_class_name("nuv/fx/Font"));
    // Starts with L but has no closing semicolon, so it is a plain name and keeps its first
    // letter.
    EXPECT_EQ("Launcher", plain_class_name("Launcher"));
    // An array keeps its descriptor form, which is also what FindClass expects for array classes.
    EXPECT_EQ("[Ljava/lang/String;", plain_class_name("[Ljava/lang/String;"));
    EXPECT_EQ("[I", plain_class_name("[I"));
    EXPECT_EQ("", plain_class_name("L;"));
    EXPECT_EQ("", plain_class_name(""));
}

} // namespace
