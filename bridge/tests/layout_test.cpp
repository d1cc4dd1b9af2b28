// The slot order of object_access and the field order of the bridge's
// classes are part of the interface: code built against another copy of the
// headers must meet the same layout. These tests catch a reordering.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bridge/java_field_method.h"
#include "core/tests/vtable_slot.h"

namespace {

// Pairs the method's name with its vtable slot, so that a failed comparison can say which method
// moved.
#define NUV_OP(name) std::make_pair(std::string(#name), slot_of(&object_access::name))

TEST(ObjectAccessLayout, SlotsInTheirOrder)
{
    // The position in this list is the expected order of the virtual methods. A method added to or
    // moved within object_access shifts the slots behind it, and callers built with the older
    // order would then call the wrong one.
    const std::vector<std::pair<std::string, long>> ops = {
        NUV_OP(monitor), NUV_OP(find_class), NUV_OP(get_object_class), NUV_OP(get_superclass),
        NUV_OP(wrap_object),
        // the destructor's two entries (complete, deleting) come here
        NUV_OP(notify_all), NUV_OP(get_field_id), NUV_OP(get_static_field_id), NUV_OP(get_method_id),
        NUV_OP(get_static_method_id), NUV_OP(is_assignable_from), NUV_OP(exception_occurred),
        NUV_OP(exception_clear), NUV_OP(throw_object), NUV_OP(alloc_object), NUV_OP(is_same_object),
        NUV_OP(double_from_word), NUV_OP(store_double), NUV_OP(long_from_word), NUV_OP(store_long),
        // instance fields: boolean, object, byte, char, short, int, long, double, float
        NUV_OP(get_boolean_field), NUV_OP(get_object_field), NUV_OP(get_byte_field),
        NUV_OP(get_char_field), NUV_OP(get_short_field), NUV_OP(get_int_field), NUV_OP(get_long_field),
        NUV_OP(get_double_field), NUV_OP(get_float_field),
        NUV_OP(set_boolean_field), NUV_OP(set_object_field), NUV_OP(set_byte_field),
        NUV_OP(set_char_field), NUV_OP(set_short_field), NUV_OP(set_int_field), NUV_OP(set_long_field),
        NUV_OP(set_double_field), NUV_OP(set_float_field),
        // static fields: boolean, object, byte, char, short, int, float, long, double
        NUV_OP(get_static_boolean_field), NUV_OP(get_static_object_field), NUV_OP(get_static_byte_field),
        NUV_OP(get_static_char_field), NUV_OP(get_static_short_field), NUV_OP(get_static_int_field),
        NUV_OP(get_static_float_field), NUV_OP(get_static_long_field), NUV_OP(get_static_double_field),
        NUV_OP(set_static_boolean_field), NUV_OP(set_static_object_field), NUV_OP(set_static_byte_field),
        NUV_OP(set_static_char_field), NUV_OP(set_static_short_field), NUV_OP(set_static_int_field),
        NUV_OP(set_static_float_field), NUV_OP(set_static_long_field), NUV_OP(set_static_double_field),
        // array regions: byte, char, short, int, long, float, double, boolean
        NUV_OP(get_byte_array_region), NUV_OP(get_char_array_region), NUV_OP(get_short_array_region),
        NUV_OP(get_int_array_region), NUV_OP(get_long_array_region), NUV_OP(get_float_array_region),
        NUV_OP(get_double_array_region), NUV_OP(get_boolean_array_region),
        NUV_OP(set_byte_array_region), NUV_OP(set_char_array_region), NUV_OP(set_short_array_region),
        NUV_OP(set_int_array_region), NUV_OP(set_long_array_region), NUV_OP(set_float_array_region),
        NUV_OP(set_double_array_region), NUV_OP(set_boolean_array_region),
        NUV_OP(get_object_array_element), NUV_OP(set_object_array_element), NUV_OP(get_array_length),
        NUV_OP(get_string_length), NUV_OP(get_string_region), NUV_OP(new_string), NUV_OP(new_array),
        NUV_OP(delete_local_ref),
        // calls: int, double, byte, char, short, long, float, boolean, object, void
        NUV_OP(call_int_method), NUV_OP(call_double_method), NUV_OP(call_byte_method),
        NUV_OP(call_char_method), NUV_OP(call_short_method), NUV_OP(call_long_method),
        NUV_OP(call_float_method), NUV_OP(call_boolean_method), NUV_OP(call_object_method),
        NUV_OP(call_void_method),
        NUV_OP(call_static_int_method), NUV_OP(call_static_double_method),
        NUV_OP(call_static_byte_method), NUV_OP(call_static_char_method),
        NUV_OP(call_static_short_method), NUV_OP(call_static_long_method),
        NUV_OP(call_static_float_method), NUV_OP(call_static_boolean_method),
        NUV_OP(call_static_object_method), NUV_OP(call_static_void_method),
        NUV_OP(begin_access), NUV_OP(end_access),
    };
    // Five methods, at indexes 0 to 4, stand before the destructor. The destructor takes two
    // vtable entries but has no row in the list, as its address cannot be taken.
    const long destructor_at = 5;
    for (size_t i = 0; i < ops.size(); ++i) {
        // wrap_object at index 4 is expected in slot 4, while notify_all at index 5 is expected in
        // slot 7, past the two destructor entries.
        long expected = static_cast<long>(i) + (static_cast<long>(i) >= destructor_at ? 2 : 0);
        EXPECT_EQ(expected, ops[i].second) << ops[i].first;
    }
}

#undef NUV_OP

// Reads a field by its byte offset, which also reaches members that are not public. Copying with
// memcpy avoids aliasing and alignment trouble. The caller must keep offset plus the size of T
// within the object.
template <class T> T word_at(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof value);
    return value;
}

TEST(BridgeLayout, JavaObjectEnvironmentObjectClass)
{
    // Three different made-up handles, so that two exchanged fields cannot compare equal. They are
    // stored and compared, not dereferenced.
    JNIEnv* env = reinterpret_cast<JNIEnv*>(0x1110);
    jobject object = reinterpret_cast<jobject>(0x2220);
    jclass cls = reinterpret_cast<jclass>(0x3330);
    java_object access(env, object, cls);
    const size_t p = sizeof(void*);  // after the vtable pointer
    EXPECT_EQ(env, word_at<JNIEnv*>(&access, p));
    EXPECT_EQ(object, word_at<jobject>(&access, 2 * p));
    EXPECT_EQ(cls, word_at<jclass>(&access, 3 * p));
    // The vtable pointer and three fields fill the object exactly. A further field would break
    // this even if it were added at the end.
    EXPECT_EQ(4 * p, sizeof access);
}

// Finds a method only as a static one, without a Java runtime.
class static_only : public java_object {
public:
    // There is no environment behind this object. The two overridden lookups answer without one,
    // which is enough to build a java_field_method and inspect it.
    static_only() : java_object(nullptr, nullptr, reinterpret_cast<jclass>(0x3330)) {}
    // Null means not found, which leaves the static lookup below as the one that supplies a
    // method.
    jmethodID get_method_id(jclass, const char*, const char*, jclass*) override { return nullptr; }
    jmethodID get_static_method_id(jclass, const char*, const char*, jclass*) override
    {
        return reinterpret_cast<jmethodID>(0x4440);
    }
};

TEST(BridgeLayout, JavaFieldMethodFieldsInOrder)
{
    static_only access;
    // The lookup happens during construction: the instance method is not found, the static one
    // answers 0x4440, and is_static becomes true.
    java_field_method member(access, "m(IJ)Z");
    ASSERT_TRUE(member.is_static());
    member.add_argument(5);

    // is_static, field_id, method_id, access, parameter codes (36), value
    // type, arguments, argument words; each at its natural alignment.
    const size_t p = sizeof(void*);
    // Four pointer-sized steps, for the vtable pointer, the flag with its padding and the two ids,
    // and then the access pointer. With 8-byte pointers the codes start at 40.
    const size_t codes_at = 4 * p + p;
    // The codes take max_parameters bytes and a terminating zero. With the 36 bytes named above,
    // the type follows at 76.
    const size_t type_at = codes_at + max_parameters + 1;
    // Rounds up to the next pointer boundary. With 8-byte pointers and a type_code of one byte,
    // (76 + 1 + 7) / 8 * 8 gives 80, and the whole object ends at 96.
    const size_t arguments_at = (type_at + sizeof(type_code) + p - 1) / p * p;
    // The flag is a single byte, but the pointer after it needs its alignment, so field_id comes a
    // full pointer size later.
    EXPECT_TRUE(word_at<bool>(&member, p));
    // The descriptor names a method, so the field id stays null. A swap of the two ids would show
    // here and in the next check.
    EXPECT_EQ(nullptr, word_at<jfieldID>(&member, 2 * p));
    EXPECT_EQ(reinterpret_cast<jmethodID>(0x4440), word_at<jmethodID>(&member, 3 * p));
    EXPECT_EQ(&access, word_at<java_object*>(&member, 4 * p));
    // Reading the codes as a C string also checks that the terminator is stored right after the
    // second one.
    EXPECT_STREQ("IJ", reinterpret_cast<const char*>(&member) + codes_at);
    EXPECT_EQ('Z', word_at<type_code>(&member, type_at));
    auto* arguments = word_at<java_arguments*>(&member, arguments_at);
    ASSERT_NE(nullptr, arguments);
    // The list and the member refer to the same argument words, so an argument added through the
    // list is seen through the member's own pointer.
    EXPECT_EQ(arguments->words, word_at<jvalue*>(&member, arguments_at + p));
    // The list points at the codes stored inside the member and has no copy. It is therefore
    // usable only while the member exists at this address.
    EXPECT_EQ(reinterpret_cast<const char*>(&member) + codes_at, arguments->codes);
    EXPECT_EQ(arguments_at + 2 * p, sizeof member);
}

TEST(BridgeLayout, JavaValueAndJavaArgumentsFieldsInOrder)
{
    // Just the order is compared here, so the check holds whatever the pointer size and padding.
    EXPECT_LT(offsetof(java_value, access), offsetof(java_value, value));
    EXPECT_LT(offsetof(java_value, value), offsetof(java_value, type));

    // The one exact offset in this test. It fails if a virtual method is added to java_arguments,
    // because common ABIs put the vtable pointer in front.
    EXPECT_EQ(0u, offsetof(java_arguments, position));
    EXPECT_LT(offsetof(java_arguments, position), offsetof(java_arguments, count));
    EXPECT_LT(offsetof(java_arguments, count), offsetof(java_arguments, words));
    EXPECT_LT(offsetof(java_arguments, words), offsetof(java_arguments, access));
    EXPECT_LT(offsetof(java_arguments, access), offsetof(java_arguments, codes));
    EXPECT_LT(offsetof(java_arguments, codes), offsetof(java_arguments, owns_buffers));
}

} // namespace
