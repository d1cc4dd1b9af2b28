/*
 * Builds Java exceptions through object_access and throws them for native code. The throwing
 * functions turn their input into a message view and hand it to throw_new, which has
 * new_java_exception find the class, allocate the object and run its constructor. Failure shows as
 * a null result or as a pending exception, so the pending state is checked both before the build
 * and before the throw.
 */
#include "bridge/java_exceptions.h"

#include "bridge/java_strings.h"
#include "core/tbuffer.h"

bool exception_pending(object_access& access)
{
    jthrowable pending = access.exception_occurred();
    access.delete_local_ref(pending);
    // The local reference is gone by now; only its pointer value is compared with null.
    return pending != nullptr;
}

namespace {

void throw_new(object_access& access, const char* class_descriptor, text_view message)
{
    jthrowable throwable = new_java_exception(access, class_descriptor, message);
    // A constructor that threw leaves its own exception in place.
    if (throwable && !exception_pending(access))
        access.throw_object(throwable);
}

// The error's text, its UTF-8 form (made from the wide one when needed).
bool append_error_text(tutf_buffer& message, const terror* error)
{
    // An error whose text is present but empty still returns true, so throw_io_error uses no
    // fallback for it.
    if (!error || !error->text)
        return false;
    message.append_text(error->text->utf8_text());
    return true;
}

} // namespace

jthrowable new_java_exception(object_access& access, const char* class_descriptor, text_view message)
{
    if (exception_pending(access))
        return nullptr;
    jclass cls = access.find_class(class_descriptor);
    if (!cls)
        return nullptr;
    jvalue argument;
    argument.l = nullptr;
    const char* signature = "()V";
    if (!message.is_null()) {
        argument.l = new_java_string(access, message);
        if (!argument.l)
            return nullptr;
        signature = "(Ljava/lang/String;)V";
    }
    jmethodID constructor = access.get_method_id(cls, "<init>", signature, nullptr);
    if (!constructor)
        return nullptr;
    jobject object = access.alloc_object(cls);
    // alloc_object runs no constructor, so <init> is called here like a void method. If it throws,
    // the object is still returned and throw_new must look at the pending state.
    if (object)
        access.call_void_method(object, constructor, message.is_null() ? nullptr : &argument, 0);
    return static_cast<jthrowable>(object);
}

void throw_java_exception(object_access& access, const char* class_descriptor)
{
    throw_new(access, class_descriptor, text_view());
}

void throw_terror(object_access& access, const char* class_descriptor, const terror* error)
{
    tutf_buffer message;
    append_error_text(message, error);
    throw_new(access, class_descriptor, text_view(message.text(), static_cast<int32_t>(message.length())));
}

void throw_io_error(object_access& access, terror* error, const char* fallback)
{
    tutf_buffer message;
    if (!append_error_text(message, error))
        message.append_text(fallback ? fallback : error ? "" : "Unknown error.");
    throw_new(access, "Ljava/io/IOException;",
              text_view(message.text(), static_cast<int32_t>(message.length())));
    // Released last because the message is read from the error above, and also when nothing could
    // be thrown.
    release(error);
}

void throw_index_error(object_access& access, int32_t index)
{
    tutf_buffer message;
    message.append_number(index);
    throw_new(access, "Ljava/lang/IndexOutOfBoundsException;",
              text_view(message.text(), static_cast<int32_t>(message.length())));
}
