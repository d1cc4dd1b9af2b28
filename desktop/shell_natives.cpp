// The shell natives of nuv.sys.registry.Registry and nuv.sys.Windows.
#include <jni.h>

#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "core/thashtable.h"
#include "desktop/shell.h"
#include "desktop/shell_text.h"
#include "files/tprocess.h"

namespace {

// The string's text; a null string gives a null view.
text_view optional_view(const java_string_text& s)
{
    // Keeps null apart from an empty string, so that shellExecute passes a null pointer for an
    // argument Java left out.
    return s.is_null ? text_view() : s.view();
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_nuv_sys_registry_Registry_nativeWindowsShellExecute(
    JNIEnv* env, jclass cls, jstring file, jstring verb, jstring parameters, jstring directory)
{
    static_frame frame(env, cls);
    java_string_text f(frame, file), v(frame, verb), p(frame, parameters), d(frame, directory);
    // The 0 returned here is also the answer for a start without a process, so the return value
    // alone does not tell Java which happened.
    if (f.failed || v.failed || p.failed || d.failed)
        return 0;
    win32_process* process = nullptr;
    terror* error = nullptr;
    if (!shellExecute(optional_view(f), optional_view(v), optional_view(p), optional_view(d), &process,
                      &error)) {
        throw_io_error(frame, error, nullptr);
        return 0;
    }
    // The file was opened but the shell gave back no process; 0 is returned and no exception is
    // raised for it.
    if (!process)
        return 0;
    // The creation reference goes to the Java side with the handle; without
    // a handle nobody could ever give it back.
    native_handle handle = native_handle_of(process);
    if (handle == 0)
        release(process);
    return handle;
}

JNIEXPORT jint JNICALL Java_nuv_sys_registry_Registry_createShortcut(JNIEnv* env, jclass cls, jstring target,
                                                                    jstring arguments, jstring shortcutFile,
                                                                    jstring options, jint flags)
{
    static_frame frame(env, cls);
    java_string_text t(frame, target), a(frame, arguments), s(frame, shortcutFile), o(frame, options);
    if (t.failed || a.failed || s.failed || o.failed)
        return -1;
    tproperty_list list;
    terror* error = nullptr;
    // The options are read first, and if that fails no shortcut is attempted. error is then still
    // null, as it also is when createShellLink could not allocate one, which is why a replacement
    // is made below.
    if (!read_shortcut_options(optional_view(o), list) ||
        createShellLink(t.view(), optional_view(a), s.view(), list, flags, &error) != 0) {
        if (!error)
            error = new (std::nothrow) terror(text_view("Could not create shortcut."));
        throw_terror(frame, "Ljava/io/IOException;", error);
        // The creation reference from new belongs to this function and is given back once the
        // exception has been raised.
        release(error);
        return -1;
    }
    return 0;
}

JNIEXPORT jstring JNICALL Java_nuv_sys_registry_Registry_nativeGetSpecialFolder(JNIEnv* env, jclass cls,
                                                                               jint folder)
{
    static_frame frame(env, cls);
    twchar_buffer path;
    // An unknown folder number and a folder the system cannot give both end as a null string, with
    // no exception raised for either.
    if (!special_folder_path(folder, path))
        return nullptr;
    // Windows gives the path in UTF-16 while new_java_string takes a text_view, so the path goes
    // through UTF-8 first.
    tutf_buffer text;
    if (!text.append_utf16(path.text(), path.length()))
        return nullptr;
    return new_java_string(frame, text_view(text.text(), static_cast<int32_t>(text.length())));
}

// Returns null on every path, so Java learns nothing from the result; the call matters only for
// the notification it sends. Codes other than 1 and 2 do nothing.
JNIEXPORT jobject JNICALL Java_nuv_sys_Windows_nativeWindowsFunc(JNIEnv* env, jclass cls, jint code,
                                                                 jobjectArray arguments)
{
    static_frame frame(env, cls);
    if (code == 1) {
        notify_shell_change(1, nullptr);
    } else if (code == 2) {
        // Element 0 only when there is one and it is a String.
        jstring path = nullptr;
        // With a null or empty array path stays null, and the directory change is still announced,
        // without naming a directory.
        if (arguments && frame.get_array_length(arguments) > 0) {
            jobject first = frame.get_object_array_element(arguments, 0);
            // JNI permits hardly any calls while an exception is pending, so the function leaves
            // before the class lookups.
            if (exception_pending(frame))
                return nullptr;
            jclass string_class = first ? frame.find_class("java/lang/String") : nullptr;
            jclass first_class = first ? frame.get_object_class(first) : nullptr;
            // The cast to jstring is valid only after this test. Any other object has its
            // reference dropped and is treated like a missing path.
            if (string_class && first_class && frame.is_assignable_from(first_class, string_class))
                path = static_cast<jstring>(first);
            else if (first)
                frame.delete_local_ref(first);
            frame.delete_local_ref(string_class);
            frame.delete_local_ref(first_class);
        }
        java_string_text text(frame, path);
        if (path)
            frame.delete_local_ref(path);
        if (text.failed)
            return nullptr;
        tunicode_buffer wide;
        // A null text skips the conversion so that null, not an empty path, reaches
        // notify_shell_change. wide is declared outside the test because its text must last until
        // that call.
        if (!text.is_null && !wide.append_utf8(text.view()))
            return nullptr;
        notify_shell_change(2, text.is_null ? nullptr : wide.text());
    }
    return nullptr;
}

}
