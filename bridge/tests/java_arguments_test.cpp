#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "bridge/java_field_method.h"

namespace {

class JavaArguments : public ::testing::Test {
protected:
    JavaArguments() : access(nullptr, nullptr, nullptr)
    {
        std::memset(words, 0xAB, sizeof words);
    }
    java_object access;
    jvalue words[6];
};

TEST_F(JavaArguments, EachArgumentFillsTheNextParameterByItsCode)
{
    const char codes[] = "BZLJDI";
    java_arguments list(access, words, codes, 6, false);
    jvalue z_before = words[1];
    jobject some = reinterpret_cast<jobject>(0x2000);

    list.add(jlong(0x1ff));        // B: low 8 bits
    list.add(jlong(1));            // Z: an integer leaves the word, still moves on
    list.add(some);                // L
    list.add(jlong(-3));           // J
    list.add(jlong(3));            // D: converted to double
    list.add(some);                // I: a reference leaves the word, still moves on
    EXPECT_EQ(6, list.position);
    list.add(jlong(99));           // past the last parameter: ignored
    EXPECT_EQ(6, list.position);

    EXPECT_EQ(-1, words[0].b);
    EXPECT_EQ(0, std::memcmp(&z_before, &words[1], sizeof z_before));
    EXPECT_EQ(some, words[2].l);
    EXPECT_EQ(-3, words[3].j);
    EXPECT_EQ(3.0, words[4].d);
    EXPECT_EQ(jint(0xABABABAB), words[5].i);
}

TEST_F(JavaArguments, BooleanArgumentForABooleanParameter)
{
    const char codes[] = "ZZI";
    java_arguments list(access, words, codes, 3, false);
    list.add(true);
    list.add(false);
    list.add(true);  // an int parameter takes it as 1
    EXPECT_EQ(JNI_TRUE, words[0].z);
    EXPECT_EQ(JNI_FALSE, words[1].z);
    EXPECT_EQ(1, words[2].i);
}

} // namespace

// A pointer that is no Java reference must not become a boolean argument or
// value: add_argument("x") and field.write(text.text()) fail to compile.
namespace {

template <class T, class = void>
struct can_add_argument : std::false_type {};
template <class T>
struct can_add_argument<T, decltype(std::declval<java_field_method&>().add_argument(std::declval<T>()))>
    : std::true_type {};

template <class T, class = void>
struct can_add : std::false_type {};
template <class T>
struct can_add<T, decltype(std::declval<java_arguments&>().add(std::declval<T>()))> : std::true_type {};

template <class T, class = void>
struct can_assign : std::false_type {};
template <class T>
struct can_assign<T, decltype(void(std::declval<java_value&>() = std::declval<T>()))> : std::true_type {};

template <class T>
constexpr bool accepted = can_add_argument<T>::value && can_add<T>::value && can_assign<T>::value;
template <class T>
constexpr bool refused = !can_add_argument<T>::value && !can_add<T>::value && !can_assign<T>::value;

static_assert(accepted<bool> && accepted<jlong> && accepted<jobject> && accepted<jstring> &&
                  accepted<jobjectArray> && accepted<std::nullptr_t>,
              "values and Java references are arguments");
static_assert(refused<const char*> && refused<char*> && refused<const char (&)[2]> && refused<const wchar_t*> &&
                  refused<void*> && refused<int*>,
              "other pointers are refused");

} // namespace
