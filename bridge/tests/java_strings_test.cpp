// Reading Java strings when the runtime cannot hand out their characters:
// java_object over a stand-in JNI function table whose GetStringChars fails.
#include <gtest/gtest.h>

#include <string>

#include "bridge/java_object.h"
#include "bridge/java_strings.h"

namespace {

// What the stand-in runtime holds and saw.
struct runtime_state {
    // string_length and string_chars both answer from this text. The pointer string_chars hands
    // out points into it, so the text must not be reassigned while characters are held.
    std::u16string text;
    bool chars_fail = false;   // GetStringChars returns null
    bool chars_throw = false;  // ... with the runtime's own exception pending
    jthrowable pending = nullptr;
    std::string thrown_class;
    // Goes up on each successful GetStringChars and down on each release, so zero means that the
    // two are balanced.
    int chars_held = 0;
};
// The JNI table holds plain functions with no link to the fixture, so their state is global. The
// fixture's constructor resets it, and the table-driven test resets it again for each case.
runtime_state rt;

// These handles are compared but not dereferenced. Two different errors let a test tell an
// exception raised by GetStringChars from one raised through ThrowNew.
jclass const oom_class = reinterpret_cast<jclass>(0x7001);
jthrowable const runtime_oom = reinterpret_cast<jthrowable>(0x7002);
jthrowable const bridge_oom = reinterpret_cast<jthrowable>(0x7003);

jsize JNICALL string_length(JNIEnv*, jstring) { return static_cast<jsize>(rt.text.size()); }
const jchar* JNICALL string_chars(JNIEnv*, jstring, jboolean*)
{
    if (rt.chars_fail) {
        if (rt.chars_throw)
            rt.pending = runtime_oom;
        return nullptr;
    }
    ++rt.chars_held;
    return reinterpret_cast<const jchar*>(rt.text.data());
}
void JNICALL release_chars(JNIEnv*, jstring, const jchar*) { --rt.chars_held; }
jboolean JNICALL exception_check(JNIEnv*) { return rt.pending ? JNI_TRUE : JNI_FALSE; }
jthrowable JNICALL exception_occurred(JNIEnv*) { return rt.pending; }
void JNICALL exception_clear(JNIEnv*) { rt.pending = nullptr; }
void JNICALL delete_local_ref(JNIEnv*, jobject) {}
// An unknown name gives null without a pending exception, unlike a real FindClass.
jclass JNICALL find_class(JNIEnv*, const char* name)
{
    return std::string(name) == "java/lang/OutOfMemoryError" ? oom_class : nullptr;
}
// Leaves bridge_oom pending, so a caller that throws here is recognisable by the handle as well as
// by the recorded class.
jint JNICALL throw_new(JNIEnv*, jclass cls, const char*)
{
    rt.thrown_class = cls == oom_class ? "java/lang/OutOfMemoryError" : "?";
    rt.pending = bridge_oom;
    return 0;
}

class JavaStringRead : public ::testing::Test {
protected:
    // access receives the address of env before the body fills the table. That works because env
    // is declared ahead of access, and its function pointer is set before a test uses it.
    JavaStringRead() : access(&env, nullptr, nullptr)
    {
        rt = runtime_state();
        table.GetStringLength = string_length;
        table.GetStringChars = string_chars;
        table.ReleaseStringChars = release_chars;
        table.ExceptionCheck = exception_check;
        table.ExceptionOccurred = exception_occurred;
        table.ExceptionClear = exception_clear;
        table.DeleteLocalRef = delete_local_ref;
        table.FindClass = find_class;
        table.ThrowNew = throw_new;
        env.functions = &table;
    }

    // Value-initialised, so an entry that the constructor does not assign stays null. A bridge
    // call that needs another JNI function must get its entry there first.
    JNINativeInterface_ table{};
    JNIEnv env{};
    java_object access;
    jstring const some_string = reinterpret_cast<jstring>(0x5000);
};

TEST_F(JavaStringRead, TextOrFailure)
{
    struct {
        const char* what;
        std::u16string text;
        bool chars_fail;
        bool chars_throw;
        bool failed;
        // Expected bytes, not characters: the three UTF-16 units of the first case become 1 + 2 +
        // 3 = 6 bytes.
        std::string utf8;
        jthrowable pending;
    } cases[] = {
        {"short text", u"a\u00E9\u20AC", false, false, false, "a\xC3\xA9\xE2\x82\xAC", nullptr},
        {"text past the stack area", std::u16string(300, u'x'), false, false, false, std::string(300, 'x'),
         nullptr},
        {"empty text", u"", true, true, false, "", nullptr},  // nothing to read
        {"short, the runtime throws", u"abc", true, true, true, "", runtime_oom},
        {"past the stack area, the runtime throws", std::u16string(300, u'y'), true, true, true, "",
         runtime_oom},
        // A runtime that fails without an exception: the bridge throws one,
        // so that the failure is seen.
        {"short, nothing thrown", u"abc", true, false, true, "", bridge_oom},
    };
    for (auto& c : cases) {
        // Starts afresh so that a pending exception or held characters from one case cannot colour
        // the next.
        rt = runtime_state();
        rt.text = c.text;
        rt.chars_fail = c.chars_fail;
        rt.chars_throw = c.chars_throw;
        java_string_text text(access, some_string);
        EXPECT_FALSE(text.is_null) << c.what;
        EXPECT_EQ(c.failed, text.failed) << c.what;
        EXPECT_EQ(c.utf8, std::string(text.text(), text.length())) << c.what;
        EXPECT_EQ(c.pending, rt.pending) << c.what;
        // text is still in scope here, so the characters must already have been given back before
        // its destructor runs.
        EXPECT_EQ(0, rt.chars_held) << c.what;
    }
    // Since each case resets the state, this sees the last case alone. The case in which the
    // bridge throws must therefore stay at the end of the table.
    EXPECT_EQ("java/lang/OutOfMemoryError", rt.thrown_class);
}

TEST_F(JavaStringRead, AppendReportsTheFailureAndKeepsTheBuffer)
{
    tutf_buffer buffer;
    buffer.append_text("key\\");
    rt.text = u"abc";
    ASSERT_TRUE(append_java_string(buffer, access, some_string));
    EXPECT_STREQ("key\\abc", buffer.text());
    rt.chars_fail = true;
    rt.chars_throw = true;
    // The second append fails after the first has put "abc" behind the prefix. The buffer must
    // show neither a partial addition nor a loss of what it held.
    EXPECT_FALSE(append_java_string(buffer, access, some_string));
    EXPECT_STREQ("key\\abc", buffer.text());
    EXPECT_EQ(runtime_oom, rt.pending);
}

TEST_F(JavaStringRead, NullStringIsNoFailure)
{
    // Makes any attempt to fetch characters fail, so a null string has to be recognised before
    // that.
    rt.chars_fail = true;
    java_string_text text(access, nullptr);
    EXPECT_TRUE(text.is_null);
    EXPECT_FALSE(text.failed);
    EXPECT_STREQ("", text.text());
    EXPECT_EQ(nullptr, rt.pending);
}

} // namespace
