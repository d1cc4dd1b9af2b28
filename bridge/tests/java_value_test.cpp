/*
 * Checks how java_value converts what is assigned to it into the Java type named by its one-letter
 * code, and how it reads back as an integer, boolean or reference. The fixture fills a value's
 * word with 0xAB before use, so bits left alone by an assignment stay recognisable. Wide values
 * travel through an access object whose overrides swap the two halves of the word, and the tests
 * read them back through the same object. Code that bypasses it on either side therefore gets a
 * different number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "bridge/java_object.h"
#include "bridge/java_value.h"

namespace {

// Conversions reach wide words only through the access. This access keeps
// them with the halves swapped, so a conversion that wrote the word itself
// reads back wrong.
class swapped_words : public java_object {
public:
    swapped_words() : java_object(nullptr, nullptr, nullptr) {}
    // Swapping twice restores the word, so one function serves loads and stores:
    // 0x0000000100000002 becomes 0x0000000200000001 and back. The shifts are unsigned so that a
    // negative value does not drag its sign into the low half.
    static jlong swap(jlong w)
    {
        unsigned long long u = static_cast<unsigned long long>(w);
        return static_cast<jlong>((u << 32) | (u >> 32));
    }
    double double_from_word(wide_word word) override
    {
        return java_object::double_from_word(swap(word));
    }
    // The base class writes the double in its own form first, and the halves are swapped
    // afterwards. double_from_word undoes this in the opposite order.
    void store_double(wide_word* at, double v) override
    {
        java_object::store_double(at, v);
        *at = swap(*at);
    }
    jlong long_from_word(wide_word word) override { return swap(word); }
    void store_long(wide_word* at, jlong v) override { *at = swap(v); }
};

class JavaValue : public ::testing::Test {
protected:
    // The fill comes after construction, so it replaces whatever the constructor left in the word.
    java_value value(char type)
    {
        java_value v(access, type);
        std::memset(&v.value, 0xAB, sizeof v.value);
        return v;
    }
    // Wide words have to be read through the access, because v.value.j itself holds the swapped
    // form.
    jlong as_long(const java_value& v) { return access.long_from_word(v.value.j); }
    double as_double(const java_value& v) { return access.double_from_word(v.value.j); }
    swapped_words access;
};

TEST_F(JavaValue, IntegersNarrowToTheType)
{
    java_value b = value('B');
    b = 0x1234567f;
    EXPECT_EQ(0x7f, b.as_int());
    // The low byte is 0x80, which is -128 as a signed byte.
    b = 0x180;
    EXPECT_EQ(-128, b.as_int());

    java_value c = value('C');
    // A Java char is unsigned, so the same sixteen set bits read as 65535 instead of -1.
    c = -1;
    EXPECT_EQ(0xffff, c.as_int());
    java_value s = value('S');
    // Bit 16 is dropped and 0x8000 remains, the smallest short.
    s = 0x18000;
    EXPECT_EQ(-32768, s.as_int());

    java_value i = value('I');
    i = 0x123456789LL;
    EXPECT_EQ(0x23456789, i.as_int());

    java_value j = value('J');
    j = -5;  // a 32-bit input widens by its sign
    EXPECT_EQ(-5, as_long(j));
    j = 0x7fffffff00000001LL;
    EXPECT_EQ(0x7fffffff00000001LL, as_long(j));
    // The stored word has its halves swapped, so taking the raw low half would give 0x7fffffff.
    // The answer 1 needs a read through the access.
    EXPECT_EQ(1, j.as_int());  // the low half

    java_value f = value('F');
    // 2^24 + 1 does not fit a float's 24-bit significand and rounds to the even neighbour, 2^24.
    // The double case below does the same with 2^53 + 1.
    f = 16777217;
    EXPECT_EQ(16777216.0f, f.value.f);
    java_value d = value('D');
    d = 0x20000000000001LL;
    EXPECT_EQ(9007199254740992.0, as_double(d));
}

TEST_F(JavaValue, SixteenBitInputsWidenByTheirSignedness)
{
    java_value i = value('I');
    i = static_cast<short>(-2);
    EXPECT_EQ(-2, i.as_int());
    // Same bits as the short -2 above, but the unsigned type must widen with zeros, to 65534.
    i = static_cast<unsigned short>(0xfffe);
    EXPECT_EQ(0xfffe, i.as_int());
    java_value j = value('J');
    j = static_cast<unsigned short>(0x8000);
    EXPECT_EQ(0x8000, as_long(j));
}

TEST_F(JavaValue, FloatingPointConvertsByType)
{
    java_value b = value('B');
    b = -2.9;
    EXPECT_EQ(-2, b.as_int());
    b = 300.7f;  // truncated, then the low 8 bits: 300 = 0x12c
    EXPECT_EQ(0x2c, b.as_int());
    java_value i = value('I');
    i = 2.99f;
    EXPECT_EQ(2, i.as_int());
    java_value j = value('J');
    j = -1e10;
    EXPECT_EQ(-10000000000LL, as_long(j));
    // Out of range and NaN do not reach undefined conversions.
    j = 1e300;
    // Values beyond the range of long stop at its nearest limit, and NaN becomes 0, as in Java's
    // own narrowing.
    EXPECT_EQ(std::numeric_limits<jlong>::max(), as_long(j));
    j = -1e300;
    EXPECT_EQ(std::numeric_limits<jlong>::min(), as_long(j));
    j = std::nan("");
    EXPECT_EQ(0, as_long(j));

    java_value f = value('F');
    f = 0.1;
    EXPECT_EQ(0.1f, f.value.f);
    java_value d = value('D');
    d = 0.1;
    EXPECT_EQ(0.1, as_double(d));
    // The float is widened as it is. It is not the double nearest to 0.1, so the expected value
    // goes through float too.
    d = 0.1f;
    EXPECT_EQ(static_cast<double>(0.1f), as_double(d));
}

TEST_F(JavaValue, BooleanObjectAndVoidWordsKeepTheirContents)
{
    for (char type : {'Z', 'L', '[', 'V'}) {
        SCOPED_TRACE(type);
        java_value v = value(type);
        jvalue before = v.value;
        // One assignment for each of several numeric input types, since a single one that wrote
        // the word would be enough to damage a boolean or a reference.
        v = 7;
        v = 7LL;
        v = 7.5;
        v = 7.5f;
        v = static_cast<short>(7);
        EXPECT_EQ(0, std::memcmp(&before, &v.value, sizeof before));
    }
}

TEST_F(JavaValue, ReadsByType)
{
    // Only a 'Z' value is ever true, only object values hold a reference.
    java_value i = value('I');
    i = 1;
    EXPECT_FALSE(i.as_bool());
    EXPECT_EQ(nullptr, i.as_object());

    java_value z = value('Z');
    z.value.i = 0;
    EXPECT_FALSE(z.as_bool());
    EXPECT_EQ(0, z.as_int());
    // The low byte is zero here, so a test of the byte alone would report false.
    z.value.i = 0x100;  // any of the 32 bits
    EXPECT_TRUE(z.as_bool());
    EXPECT_EQ(0, z.as_int());
    z = false;
    EXPECT_FALSE(z.as_bool());
    z = true;
    EXPECT_TRUE(z.as_bool());
    // Assigning true sets the full 32 bits. Writing just the boolean byte would leave parts of the
    // 0xAB fill, and as_bool looks at those bits too.
    EXPECT_EQ(1, z.value.i);

    jobject some = reinterpret_cast<jobject>(0x1000);
    for (char type : {'L', '['}) {
        java_value o = value(type);
        o = some;
        EXPECT_EQ(some, o.as_object());
        EXPECT_EQ(0, o.as_int());
        EXPECT_FALSE(o.as_bool());
    }
    java_value j = value('J');
    j = some;  // a reference does not go into a number
    // Both halves of the fill are alike, so the raw word can be compared here without undoing the
    // swap.
    EXPECT_EQ(jlong(0xABABABABABABABABULL), j.value.j);
    for (char type : {'F', 'D', 'V', 'Z', 'L'}) {
        java_value v = value(type);
        // The words still hold the non-zero fill, so the 0 comes from the type and not from the
        // contents.
        EXPECT_EQ(0, v.as_int());
    }
}

} // namespace
