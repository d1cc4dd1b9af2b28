// Rapi natives that query the docked device and run commands on it.
#include <windows.h>

#include <memory>
#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_field_method.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "core/utf.h"
#include "rapi/device_calls.h"
#include "rapi/rapi_binding.h"

namespace {

// Throws RapiException with the device's text for its last error, else the fallback.
void throw_device_error(object_access& access, const char* fallback, DWORD code)
{
    // The error created here is released after the throw, so this function keeps no reference of
    // its own.
    terror* error = new terror(os_error_text(code, fallback));
    throw_terror(access, rapi_exception_class, error);
    release(error);
}

// With the device's error of the call that failed.
void throw_device_error(object_access& access, const char* fallback)
{
    // The code has to be fetched before another device call is made, as that call could replace
    // it.
    throw_device_error(access, fallback, rapiFunctions.CeGetLastError());
}

// The descriptor joins the field's name and its JNI type with a colon, as in "osPlatform:I". A
// field that is not found is skipped and the others are still written.
void write_int_field(java_object& owner, const char* descriptor, jint value)
{
    java_field_method field(owner, descriptor);
    if (field.found())
        field.write(value);
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_nativeGetSystemInfo(JNIEnv* env, jclass cls, jobject info)
{
    static_frame frame(env, cls);
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return;
    }
    SYSTEM_INFO system = {};
    rapiFunctions.CeGetSystemInfo(&system);
    ce_os_version_info version = {};
    // The structure's size must be filled in before the call, because the version call uses it to
    // tell which layout it was handed.
    version.dwOSVersionInfoSize = sizeof version;
    rapiFunctions.CeGetVersionEx(&version);
    if (!info)
        return;
    std::unique_ptr<java_object> owner(frame.wrap_object(info));
    if (!owner)
        return;
    // The 16-bit values are widened as unsigned, so 0xFFFF reaches Java as 65535 and not as -1.
    write_int_field(*owner, "processorArchitecture:I", jint(uint16_t(system.wProcessorArchitecture)));
    write_int_field(*owner, "processorType:I", jint(system.dwProcessorType));
    write_int_field(*owner, "processorLevel:I", jint(uint16_t(system.wProcessorLevel)));
    write_int_field(*owner, "processorRevision:I", jint(uint16_t(system.wProcessorRevision)));
    write_int_field(*owner, "osPlatform:I", jint(version.dwPlatformId));
    write_int_field(*owner, "osMajorVersion:I", jint(version.dwMajorVersion));
    write_int_field(*owner, "osMinorVersion:I", jint(version.dwMinorVersion));
}

JNIEXPORT jstring JNICALL Java_nuv_net_rapi_Rapi_nativeGetSpecialFolder(JNIEnv* env, jclass cls, jint folder)
{
    static_frame frame(env, cls);
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return nullptr;
    }
    // One unit longer than the size given to the device, which leaves room for the terminator
    // written below at index MAX_PATH.
    wchar_t path[MAX_PATH + 1] = {};
    // The returned number only separates failure (0) from success; the text's length is measured
    // in the buffer afterwards.
    int n = rapiFunctions.CeGetSpecialFolderPath(folder, MAX_PATH, path);
    if (n == 0) {
        terror* error = new terror("Failed to get Special Folder Path");
        throw_terror(frame, rapi_exception_class, error);
        release(error);
        return nullptr;
    }
    // Never past the buffer, whatever length the device claims.
    path[MAX_PATH] = 0;
    tutf_buffer text;
    if (!text.append_utf16(path, static_cast<uint32_t>(wcsnlen(path, MAX_PATH))))
        return nullptr;
    return new_java_string(frame, text_view(text.text(), static_cast<int32_t>(text.length())));
}

// The result is a set of bits: 0 for a path that is not there, 1 for one that is, plus 2 when it
// is a directory. Failing to convert the string also gives 0, and that is checked before the
// library, so it comes ahead of the RapiException for an unloaded one.
JNIEXPORT jint JNICALL Java_nuv_net_rapi_Rapi_getRapiFileFlags(JNIEnv* env, jclass cls, jstring path)
{
    static_frame frame(env, cls);
    java_string_text text(frame, path);
    if (text.failed)
        return 0;
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return 0;
    }
    // A path holding U+0000 names nothing: the device would see it cut short.
    if (holds_nul(text.view()))
        return 0;
    tunicode_buffer device_path(text.view());
    return rapiFileFlags(device_path.text());
}

// Joins directory and mask into one search pattern, collects the matches as native records, then
// hands them to the Java list in one go. A directory of "/My Documents/notes" with an empty mask
// searches for "\My Documents\notes\*.*".
JNIEXPORT jint JNICALL Java_nuv_net_rapi_Rapi_listAllFiles(JNIEnv* env, jclass cls, jstring directory,
                                                          jstring mask, jobject list, jboolean includeFiles,
                                                          jboolean includeDirectories, jboolean excludeHidden)
{
    static_frame frame(env, cls);
    java_string_text dir(frame, directory);
    if (dir.failed)
        return 0;
    java_string_text pattern_mask(frame, mask);
    if (pattern_mask.failed)
        return 0;
    tutf_buffer pattern;
    if (!device_search_pattern(dir.view(), pattern_mask.view(), pattern))
        return 0;
    // An unloaded library counts as an empty listing here, with no exception, unlike the flag
    // query above.
    if (!rapiLoaded)
        return 0;
    uint32_t count = 0;
    std::unique_ptr<deviceFileSpec[]> records =
        findAllDeviceFiles(text_view(pattern.text(), static_cast<int32_t>(pattern.length())), includeFiles != 0,
                           includeDirectories != 0, excludeHidden != 0, count);
    fillFileSpecs(frame, list, records.get(), count);
    // This is the number of records found on the device.
    return static_cast<jint>(count);
}

// Works in two phases: while the list's monitor is held, each path is read into the record of the
// same index, and after the monitor is released the records are passed to target. A null list or
// target makes the call do nothing.
JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_getFileSpecs(JNIEnv* env, jclass cls, jobject paths,
                                                          jobject target)
{
    static_frame frame(env, cls);
    if (!paths || !target)
        return;
    // Held from the size call to the last get, so code that synchronizes on the list cannot change
    // its length in between. The matching release is below, and the loop leaves by break, not
    // return, so that it is reached.
    frame.monitor(paths, true);
    jclass list_class = frame.get_object_class(paths);
    jclass string_class = frame.find_class("Ljava/lang/String;");
    jmethodID size = frame.get_method_id(list_class, "size", "()I", nullptr);
    jmethodID get = frame.get_method_id(list_class, "get", "(I)Ljava/lang/Object;", nullptr);
    std::unique_ptr<deviceFileSpec[]> records;
    jint count = 0;
    // If a class or method lookup failed, count stays 0, no records are allocated and target is
    // left alone.
    if (size && get && string_class && !exception_pending(frame))
        count = frame.call_int_method(paths, size, nullptr, 0);
    // The non-throwing form gives null when memory runs out, which skips the loop and the filling
    // but still releases the monitor.
    if (count > 0 && !exception_pending(frame))
        records.reset(new (std::nothrow) deviceFileSpec[count]);
    if (records) {
        for (jint i = 0; i < count; ++i) {
            jvalue at;
            at.i = i;
            jobject element = frame.call_object_method(paths, get, &at, 0);
            if (exception_pending(frame))
                break;
            // A null element is no string: its record stays empty.
            if (element && rapiLoaded) {
                jclass element_class = frame.get_object_class(element);
                // The list may hold objects of other classes, and casting one of those to jstring
                // would be invalid. Such an element keeps its empty record, as a null one does.
                bool is_string = element_class && frame.is_assignable_from(element_class, string_class);
                frame.delete_local_ref(element_class);
                if (is_string) {
                    java_string_text path(frame, static_cast<jstring>(element));
                    if (path.failed) {
                        frame.delete_local_ref(element);
                        break;
                    }
                    readDeviceFileSpec(path.view(), records[i]);
                }
            }
            // Dropped on each round, because local references otherwise pile up until the native
            // returns and a long list could exhaust them.
            frame.delete_local_ref(element);
        }
    }
    frame.delete_local_ref(string_class);
    frame.delete_local_ref(list_class);
    frame.monitor(paths, false);
    // With an exception pending, the records may be only partly read, so target gets none of them.
    if (records && !exception_pending(frame))
        fillFileSpecs(frame, target, records.get(), static_cast<uint32_t>(count));
}

JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_execute(JNIEnv* env, jclass cls, jstring program,
                                                     jstring arguments)
{
    static_frame frame(env, cls);
    java_string_text program_text(frame, program);
    if (program_text.failed)
        return;
    java_string_text arguments_text(frame, arguments);
    if (arguments_text.failed)
        return;
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return;
    }
    // The device would see the name cut at the U+0000 and might start another program. As no
    // device call has failed, a fixed error code is given in place of the device's last one.
    if (holds_nul(program_text.view())) {
        throw_device_error(frame, "Could not execute command.", ERROR_FILE_NOT_FOUND);
        return;
    }
    tunicode_buffer application(program_text.view());
    tunicode_buffer command_line(arguments_text.view());
    // The process information argument is null, so no process handles come back: the program is
    // started and not waited for.
    if (!rapiFunctions.CeCreateProcess(application.text(), command_line.text(), nullptr, nullptr, FALSE, 0,
                                       nullptr, nullptr, nullptr, nullptr))
        throw_device_error(frame, "Could not execute command.");
}

// All three strings are converted before the library check, so a failed conversion returns ahead
// of the RapiException for an unloaded library.
JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_nativeCreateShortcut(JNIEnv* env, jclass cls, jstring target,
                                                                  jstring arguments, jstring shortcut)
{
    static_frame frame(env, cls);
    java_string_text target_text(frame, target);
    if (target_text.failed)
        return;
    java_string_text arguments_text(frame, arguments);
    if (arguments_text.failed)
        return;
    java_string_text shortcut_text(frame, shortcut);
    if (shortcut_text.failed)
        return;
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return;
    }
    // Both paths are checked, since either would be cut short at a U+0000. The arguments are not
    // part of this check.
    if (holds_nul(shortcut_text.view()) || holds_nul(target_text.view())) {
        throw_device_error(frame, "Could not execute command.", ERROR_PATH_NOT_FOUND);
        return;
    }
    twchar_buffer link_target;
    tunicode_buffer link(shortcut_text.view());
    // The device takes target and arguments as one text, with the target in quotes:
    // \Windows\nuv.exe and -a b become "\Windows\nuv.exe" -a b.
    if (!shortcut_target_text(target_text.view(), arguments_text.view(), link_target))
        return;
    if (!rapiFunctions.CeSHCreateShortcut(link.units(), link_target.units()))
        throw_device_error(frame, "Could not execute command.");
}

}
