// RapiFile.fileLongOp: one-shot operations on device files.
#include <windows.h>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "core/utf.h"
#include "rapi/device_calls.h"
#include "rapi/rapi_binding.h"

namespace {

// The Java caller passes one of these numbers as code, so changing a value here changes which
// operation an existing Java call runs. A number not listed answers 0.
enum : jint {
    op_rename = 4,
    op_make_directory = 5,
    op_delete = 6,
    op_set_modified = 9,
    op_attributes = 16,
};

// Answers 1 when the time was set or the path does not exist on the device, and 0 when the library
// is not loaded, the file cannot be opened or the device refuses the time.
jint set_modified_time(const wchar_t* path, jlong value)
{
    FILETIME written;
    // A time that does not fit a FILETIME leaves the current time in written, and the result is
    // not looked at, so such a file is stamped with now.
    device_filetime_of_millis(value, written);
    if (!rapiLoaded)
        return 0;
    int32_t flags = rapiFileFlags(path);
    if (flags == 0)
        return 1;
    // A directory can be opened as a handle only with backup semantics. Flags of 3 (exists 1,
    // directory 2) take that branch, flags of 1 the normal one.
    HANDLE file = rapiFunctions.CeCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             (flags & 2) ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL,
                                             nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // A time the device refused is no time set.
    BOOL set = rapiFunctions.CeSetFileTime(file, nullptr, nullptr, &written);
    rapiFunctions.CeCloseHandle(file);
    return set ? 1 : 0;
}

// The high half of value holds the flags to set and the low half those to clear: 0x8000 shifted
// left by 32 sets read-only and clears nothing.
jint change_attributes(const wchar_t* path, jlong value)
{
    if (!rapiLoaded)
        return 1;
    DWORD attributes = rapiFunctions.CeGetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 1;
    uint64_t masks = static_cast<uint64_t>(value);
    attributes = attributes_with_masks(attributes, static_cast<uint32_t>(masks >> 32),
                                       static_cast<uint32_t>(masks));
    rapiFunctions.CeSetFileAttributes(path, attributes);
    // The answer rests on what the device reports afterwards, not on the result of the set call.
    attributes = rapiFunctions.CeGetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 1;
    // 0 means at least one Java flag is still present, 1 that none is: a file left read-only maps
    // to 0x8000 and gives 0.
    return java_flags_of_attributes(attributes) != 0 ? 0 : 1;
}

// A path that names nothing is a path the device does not have: deleting it,
// setting its time or its attributes counts as done, the rest fails.
jint result_without_path(jint code)
{
    switch (code) {
    case op_delete:
    case op_set_modified:
        return rapiLoaded ? 1 : 0;
    case op_attributes:
        return 1;
    default:
        return 0;
    }
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_nuv_net_rapi_RapiFile_fileLongOp(JNIEnv* env, jclass cls, jobject file, jint code,
                                                             jlong value, jstring secondPath)
{
    static_frame frame(env, cls);
    tunicode_buffer path;
    bool names_nothing = false;
    if (!device_path_of(frame, file, path, names_nothing))
        return 0;
    tunicode_buffer second;
    if (secondPath) {
        tutf_buffer text;
        if (!append_java_string(text, frame, secondPath))
            return 0;
        use_device_separators(text);
        text_view utf8(text.text(), static_cast<int32_t>(text.length()));
        // Only a rename uses the second path, so a U+0000 in it fails a rename, while the other
        // operations carry on with second left empty.
        if (holds_nul(utf8)) {
            if (code == op_rename)
                return 0;
        } else if (!second.append_utf8(utf8)) {
            return 0;
        }
    }
    if (names_nothing)
        return result_without_path(code);
    switch (code) {
    case op_rename:
        if (!rapiLoaded)
            return 0;
        return rapiFunctions.CeMoveFile(path.text(), second.text()) ? 1 : 0;
    case op_make_directory:
        if (!rapiLoaded)
            return 0;
        return rapiFunctions.CeCreateDirectory(path.text(), nullptr) ? 1 : 0;
    case op_delete: {
        if (!rapiLoaded)
            return 0;
        int32_t flags = rapiFileFlags(path.text());
        if (flags == 0)
            return 1;
        // Files and directories need different device calls, and bit 2 of the flags picks between
        // them.
        BOOL done = (flags & 2) ? rapiFunctions.CeRemoveDirectory(path.text())
                                : rapiFunctions.CeDeleteFile(path.text());
        return done ? 1 : 0;
    }
    case op_set_modified:
        return set_modified_time(path.text(), value);
    case op_attributes:
        return change_attributes(path.text(), value);
    default:
        return 0;
    }
}

}
