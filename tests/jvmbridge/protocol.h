// Wire protocol between the JVM half of the bridge (Linux, inside the JVM)
// and the host (Windows, under Wine) that runs the DLL. Both ends are
// x86-64 little-endian, so words travel in their native form.
//
// A message is: u32 length of what follows, u32 type, payload. A payload is
// a sequence of items: a word (8 bytes) or a blob (u32 length with the top
// bit meaning "null pointer", then the bytes).
#ifndef NUV_BRIDGE_PROTOCOL_H
#define NUV_BRIDGE_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <jni.h>

namespace nuvbridge {

enum MessageType : uint32_t {
    msg_hello = 1,     // J->H on the control connection: asks for the exports;
                       // H->J on a new connection: it is open
    msg_exports = 2,   // H->J: blob of export names, NUL separated
    msg_call = 3,      // J->H: word export index, word count, the words, word result type code
    msg_result = 4,    // H->J: word result
    msg_jni = 5,       // H->J: word function index, then the function's items
    msg_reply = 6,     // J->H: reply to msg_jni
    msg_fatal = 7,     // H->J: blob text; the connection is finished
    msg_open = 9,      // J->H on the control connection: word connection number
};

// In place of a slot in msg_jni: asks for a method's parameter codes (word
// method id, word class or object, word is_static, word by_object).
constexpr uint32_t codes_request = 0xffff;

class Writer {
public:
    explicit Writer(uint32_t type) : buf_(8, 0) { std::memcpy(&buf_[4], &type, 4); }
    void word(uint64_t w) { put(&w, 8); }
    void blob(const void* data, size_t n)
    {
        uint32_t len = static_cast<uint32_t>(n);
        if (!data)
            len = 0x80000000u, n = 0;
        put(&len, 4);
        put(data, n);
    }
    void text(const std::string& s) { blob(s.c_str(), s.size() + 1); }
    // The finished message, length filled in.
    const std::vector<char>& done()
    {
        uint32_t len = static_cast<uint32_t>(buf_.size() - 4);
        std::memcpy(&buf_[0], &len, 4);
        return buf_;
    }

private:
    void put(const void* p, size_t n)
    {
        if (n)
            buf_.insert(buf_.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    }
    std::vector<char> buf_;
};

class Reader {
public:
    Reader() = default;
    explicit Reader(std::vector<char> body) : buf_(std::move(body)) {}
    uint32_t type() const
    {
        uint32_t t = 0;
        if (buf_.size() >= 4)
            std::memcpy(&t, buf_.data(), 4);
        return t;
    }
    bool ok() const { return ok_; }
    // Every item read, nothing left over: the message was what its type says.
    bool whole() const { return ok_ && pos_ == buf_.size(); }
    uint64_t word()
    {
        uint64_t w = 0;
        take(&w, 8);
        return w;
    }
    // Pointer into the message (valid while the reader lives), or null
    // when a null pointer was sent.
    const char* blob(size_t* n = nullptr)
    {
        uint32_t len = 0;
        take(&len, 4);
        if (len & 0x80000000u) {
            if (n)
                *n = 0;
            return nullptr;
        }
        if (pos_ + len > buf_.size()) {
            ok_ = false;
            if (n)
                *n = 0;
            return "";
        }
        const char* p = buf_.data() + pos_;
        pos_ += len;
        if (n)
            *n = len;
        return p;
    }
    std::string text()
    {
        size_t n = 0;
        const char* p = blob(&n);
        if (!p)
            return std::string();
        return std::string(p, n && p[n - 1] == 0 ? n - 1 : n);
    }

private:
    void take(void* p, size_t n)
    {
        if (pos_ + n > buf_.size()) {
            ok_ = false;
            std::memset(p, 0, n);
            return;
        }
        std::memcpy(p, buf_.data() + pos_, n);
        pos_ += n;
    }
    std::vector<char> buf_;
    size_t pos_ = 4;
    bool ok_ = true;
};

// How each JNI function crosses the wire.
enum Category {
    plain,            // arguments and result by the signature letters below
    call,             // Call*Method, CallNonvirtual*Method, CallStatic*Method, NewObject (..., V, A)
    elements_get,     // Get<P>ArrayElements
    elements_release, // Release<P>ArrayElements
    region_get,       // Get<P>ArrayRegion
    region_set,       // Set<P>ArrayRegion
    string_chars,     // GetStringChars
    string_chars_release,
    string_utf,       // GetStringUTFChars
    string_utf_release,
    new_string,       // NewString
    string_region,    // GetStringRegion
    string_utf_region,// GetStringUTFRegion
    critical_get,     // GetPrimitiveArrayCritical
    critical_release,
    string_critical,  // GetStringCritical
    string_critical_release,
    unsupported,
};

// Signature letters, result first, then the arguments after the JNIEnv:
// L reference or identifier (pointer width), Z B C S I J F D primitives,
// V no result, u text in (const char*, NUL-terminated),
// . variadic method arguments, v va_list of them, a jvalue array of them.
// For the typed families the element type is given separately.
struct Function {
    const char* name;
    size_t slot;
    Category category;
    const char* sig;
    char element;
};

#define NUV_PRIMS(M) M(Boolean, Z) M(Byte, B) M(Char, C) M(Short, S) M(Int, I) M(Long, J) M(Float, F) M(Double, D)
#define NUV_FIELD_TYPES(M) M(Object, L) NUV_PRIMS(M)
#define NUV_RESULT_TYPES(M) NUV_FIELD_TYPES(M) M(Void, V)

#define NUV_SLOT(name) (offsetof(JNINativeInterface_, name) / sizeof(void*))
#define NUV_F(name, cat, sig, el) {#name, NUV_SLOT(name), cat, sig, el},

#define NUV_CALLS(T, c)                                                   \
    NUV_F(Call##T##Method, call, #c "LL.", 0)                             \
    NUV_F(Call##T##MethodV, call, #c "LLv", 0)                            \
    NUV_F(Call##T##MethodA, call, #c "LLa", 0)
#define NUV_NV_CALLS(T, c)                                                \
    NUV_F(CallNonvirtual##T##Method, call, #c "LLL.", 0)                  \
    NUV_F(CallNonvirtual##T##MethodV, call, #c "LLLv", 0)                 \
    NUV_F(CallNonvirtual##T##MethodA, call, #c "LLLa", 0)
#define NUV_STATIC_CALLS(T, c)                                            \
    NUV_F(CallStatic##T##Method, call, #c "LL.", 0)                       \
    NUV_F(CallStatic##T##MethodV, call, #c "LLv", 0)                      \
    NUV_F(CallStatic##T##MethodA, call, #c "LLa", 0)
#define NUV_GET_FIELD(T, c) NUV_F(Get##T##Field, plain, #c "LL", 0)
#define NUV_SET_FIELD(T, c) NUV_F(Set##T##Field, plain, "VLL" #c, 0)
#define NUV_GET_STATIC(T, c) NUV_F(GetStatic##T##Field, plain, #c "LL", 0)
#define NUV_SET_STATIC(T, c) NUV_F(SetStatic##T##Field, plain, "VLL" #c, 0)
#define NUV_NEW_ARRAY(T, c) NUV_F(New##T##Array, plain, "LI", 0)
#define NUV_ELEMENTS(T, c) NUV_F(Get##T##ArrayElements, elements_get, "", #c[0])
#define NUV_RELEASE(T, c) NUV_F(Release##T##ArrayElements, elements_release, "", #c[0])
#define NUV_REGION_GET(T, c) NUV_F(Get##T##ArrayRegion, region_get, "", #c[0])
#define NUV_REGION_SET(T, c) NUV_F(Set##T##ArrayRegion, region_set, "", #c[0])

// Every slot of the JNI 10 function table of jni.h, in slot order.
constexpr Function functions[] = {
    NUV_F(GetVersion, plain, "I", 0)
    NUV_F(DefineClass, unsupported, "", 0)
    NUV_F(FindClass, plain, "Lu", 0)
    NUV_F(FromReflectedMethod, plain, "LL", 0)
    NUV_F(FromReflectedField, plain, "LL", 0)
    NUV_F(ToReflectedMethod, plain, "LLLZ", 0)
    NUV_F(GetSuperclass, plain, "LL", 0)
    NUV_F(IsAssignableFrom, plain, "ZLL", 0)
    NUV_F(ToReflectedField, plain, "LLLZ", 0)
    NUV_F(Throw, plain, "IL", 0)
    NUV_F(ThrowNew, plain, "ILu", 0)
    NUV_F(ExceptionOccurred, plain, "L", 0)
    NUV_F(ExceptionDescribe, plain, "V", 0)
    NUV_F(ExceptionClear, plain, "V", 0)
    NUV_F(FatalError, plain, "Vu", 0)
    NUV_F(PushLocalFrame, plain, "II", 0)
    NUV_F(PopLocalFrame, plain, "LL", 0)
    NUV_F(NewGlobalRef, plain, "LL", 0)
    NUV_F(DeleteGlobalRef, plain, "VL", 0)
    NUV_F(DeleteLocalRef, plain, "VL", 0)
    NUV_F(IsSameObject, plain, "ZLL", 0)
    NUV_F(NewLocalRef, plain, "LL", 0)
    NUV_F(EnsureLocalCapacity, plain, "II", 0)
    NUV_F(AllocObject, plain, "LL", 0)
    NUV_F(NewObject, call, "LLL.", 0)
    NUV_F(NewObjectV, call, "LLLv", 0)
    NUV_F(NewObjectA, call, "LLLa", 0)
    NUV_F(GetObjectClass, plain, "LL", 0)
    NUV_F(IsInstanceOf, plain, "ZLL", 0)
    NUV_F(GetMethodID, plain, "LLuu", 0)
    NUV_RESULT_TYPES(NUV_CALLS)
    NUV_RESULT_TYPES(NUV_NV_CALLS)
    NUV_F(GetFieldID, plain, "LLuu", 0)
    NUV_FIELD_TYPES(NUV_GET_FIELD)
    NUV_FIELD_TYPES(NUV_SET_FIELD)
    NUV_F(GetStaticMethodID, plain, "LLuu", 0)
    NUV_RESULT_TYPES(NUV_STATIC_CALLS)
    NUV_F(GetStaticFieldID, plain, "LLuu", 0)
    NUV_FIELD_TYPES(NUV_GET_STATIC)
    NUV_FIELD_TYPES(NUV_SET_STATIC)
    NUV_F(NewString, new_string, "", 0)
    NUV_F(GetStringLength, plain, "IL", 0)
    NUV_F(GetStringChars, string_chars, "", 0)
    NUV_F(ReleaseStringChars, string_chars_release, "", 0)
    NUV_F(NewStringUTF, plain, "Lu", 0)
    NUV_F(GetStringUTFLength, plain, "IL", 0)
    NUV_F(GetStringUTFChars, string_utf, "", 0)
    NUV_F(ReleaseStringUTFChars, string_utf_release, "", 0)
    NUV_F(GetArrayLength, plain, "IL", 0)
    NUV_F(NewObjectArray, plain, "LILL", 0)
    NUV_F(GetObjectArrayElement, plain, "LLI", 0)
    NUV_F(SetObjectArrayElement, plain, "VLIL", 0)
    NUV_PRIMS(NUV_NEW_ARRAY)
    NUV_PRIMS(NUV_ELEMENTS)
    NUV_PRIMS(NUV_RELEASE)
    NUV_PRIMS(NUV_REGION_GET)
    NUV_PRIMS(NUV_REGION_SET)
    NUV_F(RegisterNatives, unsupported, "", 0)
    NUV_F(UnregisterNatives, plain, "IL", 0)
    NUV_F(MonitorEnter, plain, "IL", 0)
    NUV_F(MonitorExit, plain, "IL", 0)
    NUV_F(GetJavaVM, unsupported, "", 0)
    NUV_F(GetStringRegion, string_region, "", 0)
    NUV_F(GetStringUTFRegion, string_utf_region, "", 0)
    NUV_F(GetPrimitiveArrayCritical, critical_get, "", 0)
    NUV_F(ReleasePrimitiveArrayCritical, critical_release, "", 0)
    NUV_F(GetStringCritical, string_critical, "", 0)
    NUV_F(ReleaseStringCritical, string_critical_release, "", 0)
    NUV_F(NewWeakGlobalRef, plain, "LL", 0)
    NUV_F(DeleteWeakGlobalRef, plain, "VL", 0)
    NUV_F(ExceptionCheck, plain, "Z", 0)
    NUV_F(NewDirectByteBuffer, unsupported, "", 0)
    NUV_F(GetDirectBufferAddress, unsupported, "", 0)
    NUV_F(GetDirectBufferCapacity, unsupported, "", 0)
    NUV_F(GetObjectRefType, plain, "IL", 0)
    NUV_F(GetModule, plain, "LL", 0)
};

constexpr size_t first_slot = 4; // slots 0-3 are reserved
constexpr size_t function_count = sizeof functions / sizeof functions[0];
constexpr size_t slot_count = first_slot + function_count;
static_assert(slot_count * sizeof(void*) == sizeof(JNINativeInterface_),
              "the table covers every slot of jni.h");

constexpr bool slots_in_order()
{
    for (size_t i = 0; i < function_count; ++i)
        if (functions[i].slot != first_slot + i)
            return false;
    return true;
}
static_assert(slots_in_order(), "the table lists the slots in order");

inline const Function* function_at(size_t slot)
{
    if (slot < first_slot || slot >= slot_count)
        return nullptr;
    return &functions[slot - first_slot];
}

inline size_t element_size(char c)
{
    switch (c) {
    case 'Z': case 'B': return 1;
    case 'C': case 'S': return 2;
    case 'I': case 'F': return 4;
    default: return 8;
    }
}

} // namespace nuvbridge

#endif
