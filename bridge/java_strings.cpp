/*
 * Carries text between Java strings and native buffers. A read asks for the length, copies the
 * UTF-16 units out in one call and hands them to the buffer for conversion; an object's toString
 * result takes the same path through a wrapper made for that object. A write converts to UTF-16
 * first and then makes the string.
 */
#include "bridge/java_strings.h"

#include <memory>
#include <new>

#include "bridge/java_exceptions.h"

namespace {

// Short strings are read through the stack.
constexpr jint stack_units = 256;

} // namespace

java_string_text::java_string_text(object_access& access, jstring string) : is_null(string == nullptr)
{
    if (string)
        failed = !append_java_string(buffer, access, string);
}

bool append_java_string(tutf_buffer& buffer, object_access& access, jstring string)
{
    if (!string)
        return true;
    jint n = access.get_string_length(string);
    if (n <= 0)
        return true;
    jchar local[stack_units];
    std::unique_ptr<jchar[]> heap;
    jchar* units = local;
    // 256 units still fit the local array, 257 go to the heap; nothrow turns lack of memory into
    // false.
    if (n > stack_units) {
        heap.reset(new (std::nothrow) jchar[static_cast<size_t>(n)]);
        if (!heap)
            return false;
        units = heap.get();
    }
    access.get_string_region(string, 0, n, units);
    // A failed read leaves units uninitialised, so this check must come before the append.
    if (exception_pending(access))
        return false;
    return buffer.append_utf16(units, static_cast<uint32_t>(n));
}

bool append_object_text(object_access& access, jobject object, tutf_buffer& buffer)
{
    if (!object)
        return true;
    std::unique_ptr<object_access> wrapper(access.wrap_object(object));
    if (!wrapper)
        return true;
    wrapper->begin_access();
    bool ok = true;
    jclass cls = wrapper->get_object_class(object);
    jmethodID to_string = wrapper->get_method_id(cls, "toString", "()Ljava/lang/String;", nullptr);
    if (to_string) {
        jobject text = wrapper->call_object_method(object, to_string, nullptr, 0);
        // A toString that throws or gives null appends nothing and still returns true.
        if (text && !exception_pending(*wrapper))
            ok = append_java_string(buffer, *wrapper, static_cast<jstring>(text));
    }
    wrapper->end_access();
    return ok;
}

jstring new_java_string(object_access& access, text_view utf8)
{
    if (utf8.is_null())
        return nullptr;
    tunicode_buffer units;
    if (!units.append_utf8(utf8))
        return nullptr;
    // The count is in UTF-16 units, not bytes.
    return access.new_string(reinterpret_cast<const jchar*>(units.text()),
                             static_cast<jint>(units.length()));
}
