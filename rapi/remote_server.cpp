// RemoteServer.startMobileRemoteServer: starts the framework's program on the
// docked device, found through the device's NuvFile10\DLL key.
#include <windows.h>

#include <memory>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "rapi/device_calls.h"
#include "rapi/rapi_binding.h"

namespace {

const char io_exception_class[] = "Ljava/io/IOException;";

// The error is created and released here, so callers pass only text, which may point into a buffer
// of their own.
void throw_io_text(object_access& access, text_view text)
{
    terror* error = new terror(text);
    throw_terror(access, io_exception_class, error);
    release(error);
}

} // namespace

extern "C" {

// Builds the connection text, connects, reads the library's path from the device registry, derives
// the program's path from it and starts that program. It returns 1 once the device has accepted
// the start; it does not wait to see whether the program goes on running.
JNIEXPORT jint JNICALL Java_nuv_net_RemoteServer_startMobileRemoteServer(JNIEnv* env, jclass cls,
                                                                        jstring address, jstring prefix)
{
    static_frame frame(env, cls);
    java_string_text address_text(frame, address);
    if (address_text.failed)
        return 0;
    java_string_text prefix_text(frame, prefix);
    if (prefix_text.failed)
        return 0;
    tutf_buffer connection;
    // A null prefix and an empty one differ: for the address host:1, null gives
    // "activesyncmobile:host:1" and empty gives "host:1".
    if (!mobile_connection_text(prefix_text.is_null, prefix_text.view(), address_text.view(), connection))
        return 0;

    terrorable link;
    // The connection must stand before the registry calls below, which go to the device.
    if (!rapiConnect(5000, link)) {
        throw_terror(frame, io_exception_class, link.lastError);
        return 0;
    }
    HKEY key = nullptr;
    // The loaded check comes first, so the registry function is not called through an unloaded
    // library. Both cases report the key as not found.
    if (!rapiLoaded ||
        rapiFunctions.CeRegOpenKeyEx(HKEY_CLASSES_ROOT, L"NuvFile10\\DLL", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        throw_io_text(frame, "Registry Key: NuvFile10\\DLL was not found.");
        return 0;
    }
    std::unique_ptr<wchar_t[]> library;
    uint32_t units = 0;
    bool read = readDeviceRegString(key, L"", library, units);
    // Closed before the result is examined, so the failing path does not leave the device key
    // open.
    rapiFunctions.CeRegCloseKey(key);
    tutf_buffer program;
    // The program lies beside the library: \nuv.dll yields \nuv.exe. A text shorter than three
    // characters cannot be converted and is reported as unreadable.
    if (!read || !mobile_program_path(library.get(), units, program)) {
        throw_io_text(frame, "Registry Key: NuvFile10\\DLL could not be read.");
        return 0;
    }
    tutf_buffer command_line;
    // With the prefix tcp: and the address host:1, the arguments become "-acommand tcp:host:1".
    if (!command_line.append_text("-acommand ") ||
        !command_line.append_text(text_view(connection.text(), static_cast<int32_t>(connection.length()))))
        return 0;
    tunicode_buffer application(text_view(program.text(), static_cast<int32_t>(program.length())));
    tunicode_buffer arguments(text_view(command_line.text(), static_cast<int32_t>(command_line.length())));
    // Any non-zero answer is success, as for every other device call.
    if (rapiFunctions.CeCreateProcess(application.text(), arguments.text(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, nullptr, nullptr))
        return 1;
    // The message repeats the program and its arguments, so the Java exception shows what was
    // attempted.
    tutf_buffer message;
    message.append_text("Could not run command: ");
    message.append_text(text_view(program.text(), static_cast<int32_t>(program.length())));
    message.append_text(" ");
    message.append_text(text_view(command_line.text(), static_cast<int32_t>(command_line.length())));
    throw_io_text(frame, text_view(message.text(), static_cast<int32_t>(message.length())));
    return 0;
}

}
