/*
 * Asks the device for files and registry texts through the rapiFunctions table, and carries file
 * records over to Java. The data passes through deviceFileSpec records: a search or a single
 * lookup fills them with UTF-8 names and plain numbers, and fillFileSpecs writes such records into
 * the elements of a Java list. The table has to be filled before a call goes through it:
 * readDeviceRegString tests rapiLoaded itself, the other device calls here leave that to their
 * caller.
 */
#include "rapi/device_calls.h"

#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_object.h"
#include "bridge/java_strings.h"
#include "core/utf.h"
#include "rapi/rapi_binding.h"

const char rapi_exception_class[] = "Lnuv/net/rapi/RapiException;";

bool device_path_of(object_access& access, jobject file, tunicode_buffer& path, bool& names_nothing)
{
    names_nothing = false;
    if (!file)
        return false;
    tutf_buffer text;
    // Both are tested: a text that was appended still counts as unread when an exception is
    // pending.
    if (!append_object_text(access, file, text) || exception_pending(access))
        return false;
    use_device_separators(text);
    // Emptied before the NUL test, so a path that names nothing comes back empty and not with its
    // earlier text.
    path.reset_text();
    text_view utf8(text.text(), static_cast<int32_t>(text.length()));
    if (holds_nul(utf8)) {
        names_nothing = true;
        return true;
    }
    return path.append_utf8(utf8);
}

int32_t rapiFileFlags(const wchar_t* path)
{
    return rapi_file_flags_of(rapiFunctions.CeGetFileAttributes(path));
}

std::unique_ptr<deviceFileSpec[]> findAllDeviceFiles(text_view pattern, bool include_files,
                                                     bool include_directories, bool exclude_hidden,
                                                     uint32_t& count)
{
    count = 0;
    if (holds_nul(pattern))
        return nullptr;
    tunicode_buffer search(pattern);
    DWORD found = 0;
    ce_find_data* array = nullptr;
    if (!rapiFunctions.CeFindAllFiles(search.text(), find_all_flags(include_files, exclude_hidden), &found,
                                      &array))
        return nullptr;
    // Two passes over the array: the first counts what the listing takes, the second fills an
    // allocation of just that size. The filter is needed here because find_all_flags has no way to
    // ask for files without directories.
    uint32_t taken = 0;
    for (DWORD i = 0; i < found; ++i)
        if (listing_takes(array[i].dwFileAttributes, include_files, include_directories))
            ++taken;
    std::unique_ptr<deviceFileSpec[]> records;
    // When no entry is taken the result is null with count 0, the same as for a failed search.
    if (taken)
        records.reset(new (std::nothrow) deviceFileSpec[taken]);
    // A failed allocation skips the fill but still reaches the release of the device's array
    // below.
    if (records) {
        uint32_t at = 0;
        for (DWORD i = 0; i < found; ++i) {
            const ce_find_data& entry = array[i];
            // Must be the same test as in the counting pass, since that keeps at below taken.
            if (!listing_takes(entry.dwFileAttributes, include_files, include_directories))
                continue;
            deviceFileSpec& spec = records[at++];
            fill_spec_numbers(entry, spec);
            // The length is bounded by the array, so a name that fills all MAX_PATH units without
            // a terminator is not read past its end.
            spec.name.append_utf16(entry.cFileName,
                                   static_cast<uint32_t>(wcsnlen(entry.cFileName, MAX_PATH)));
        }
        count = taken;
    }
    // The array belongs to the device library and goes back through its own free call, once the
    // names have been copied out.
    if (array)
        rapiFunctions.CeRapiFreeBuffer(array);
    return records;
}

void readDeviceFileSpec(text_view path, deviceFileSpec& spec)
{
    // Cleared first, so each early return leaves an empty record whose specFlags of 0 means that
    // the path does not exist.
    spec.name.reset_text();
    spec.flagsAndPermissions = 0;
    spec.specFlags = 0;
    spec.length = 0;
    spec.modifiedTime = 0;
    if (holds_nul(path))
        return;
    tunicode_buffer device_path(path);
    ce_find_data data = {};
    HANDLE find = rapiFunctions.CeFindFirstFile(device_path.text(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // One match is enough and its data is already in the local record, so the search is closed
    // before the data is used.
    rapiFunctions.CeFindClose(find);
    fill_spec_numbers(data, spec);
    // The name is the path as the caller gave it, whereas findAllDeviceFiles takes the name from
    // cFileName.
    spec.name.append_text(path);
}

namespace {

// The members of FileSpecs and of the list, looked up once per fill.
struct spec_members {
    jfieldID name, parent, isDirectory, exists, isSymbolicLink, flagsAndPermissions, length, modifiedTime;
    jmethodID constructor;
    // One missing member fails the whole set, so no field is written through a null ID.
    bool found() const
    {
        return name && parent && isDirectory && exists && isSymbolicLink && flagsAndPermissions && length &&
               modifiedTime && constructor;
    }
};

// Looked up on the list's own class. java.util.Vector has all four; an ArrayList lacks
// setElementAt and is therefore left unfilled.
struct list_members {
    jmethodID size, get, setElementAt, add;
};

} // namespace

// Records go to the list from index 0: slots below the old size are set, later ones appended. With
// 3 elements and 5 records, indexes 0 to 2 are set and 3 and 4 added; with 5 elements and 3
// records, the last two elements stay as they were.
void fillFileSpecs(java_object& access, jobject list, const deviceFileSpec* records, uint32_t count)
{
    if (!list || count == 0 || !records)
        return;
    // Held until the end so that the size read once below stays true against other threads that
    // lock the list. Every way out of the loop is a break, which leads to the matching release.
    access.monitor(list, true);
    jclass specs_class = access.find_class("Lnuv/io/FileSpecs;");
    jclass list_class = access.get_object_class(list);
    spec_members s = {};
    list_members l = {};
    if (specs_class) {
        s.name = access.get_field_id(specs_class, "name", "Ljava/lang/String;");
        s.parent = access.get_field_id(specs_class, "parent", "Lnuv/io/File;");
        s.isDirectory = access.get_field_id(specs_class, "isDirectory", "Z");
        s.exists = access.get_field_id(specs_class, "exists", "Z");
        s.isSymbolicLink = access.get_field_id(specs_class, "isSymbolicLink", "Z");
        s.flagsAndPermissions = access.get_field_id(specs_class, "flagsAndPermissions", "I");
        s.length = access.get_field_id(specs_class, "length", "J");
        s.modifiedTime = access.get_field_id(specs_class, "modifiedTime", "J");
        s.constructor = access.get_method_id(specs_class, "<init>", "()V", nullptr);
    }
    if (list_class) {
        l.size = access.get_method_id(list_class, "size", "()I", nullptr);
        l.get = access.get_method_id(list_class, "get", "(I)Ljava/lang/Object;", nullptr);
        l.setElementAt = access.get_method_id(list_class, "setElementAt", "(Ljava/lang/Object;I)V", nullptr);
        l.add = access.get_method_id(list_class, "add", "(Ljava/lang/Object;)Z", nullptr);
    }
    if (s.found() && l.size && l.get && l.setElementAt && l.add && !exception_pending(access)) {
        jint n = access.call_int_method(list, l.size, nullptr, 0);
        for (uint32_t i = 0; i < count && !exception_pending(access); ++i) {
            // Each element's references are given back before the next one,
            // so a listing of thousands of entries holds a few at a time.
            jobject element = nullptr;
            jint index = static_cast<jint>(i);
            if (index < n) {
                jvalue at;
                at.i = index;
                element = access.call_object_method(list, l.get, &at, 0);
                if (exception_pending(access))
                    break;
                if (element) {
                    jclass element_class = access.get_object_class(element);
                    // Another class in the slot, like a null element, leads to a fresh FileSpecs
                    // object, because the field IDs fit just that class and its subclasses.
                    bool reuse = element_class && access.is_assignable_from(element_class, specs_class);
                    access.delete_local_ref(element_class);
                    if (!reuse) {
                        access.delete_local_ref(element);
                        element = nullptr;
                    }
                }
            }
            if (!element) {
                element = access.alloc_object(specs_class);
                if (!element)
                    break;
                // Run for new objects only; a reused element was constructed earlier and has its
                // fields overwritten below.
                access.call_void_method(element, s.constructor, nullptr, 0);
                if (exception_pending(access)) {
                    access.delete_local_ref(element);
                    break;
                }
            }
            const deviceFileSpec& r = records[i];
            // Made before any field is written, so a failure here leaves a reused element
            // unchanged.
            jstring name = new_java_string(access, text_view(r.name.text(), static_cast<int32_t>(r.name.length())));
            if (exception_pending(access)) {
                access.delete_local_ref(element);
                break;
            }
            java_object spec(access.env(), element, specs_class);
            spec.set_object_field(s.name, name);
            // Cleared because a reused element may still hold the parent of an earlier fill.
            spec.set_object_field(s.parent, nullptr);
            // In specFlags bit 1 is existence, 2 directory and 4 symbolic link: a value of 3 gives
            // an existing directory that is no link.
            spec.set_boolean_field(s.isDirectory, (r.specFlags & 2) ? JNI_TRUE : JNI_FALSE);
            spec.set_boolean_field(s.exists, (r.specFlags & 1) ? JNI_TRUE : JNI_FALSE);
            spec.set_boolean_field(s.isSymbolicLink, (r.specFlags & 4) ? JNI_TRUE : JNI_FALSE);
            spec.set_int_field(s.flagsAndPermissions, r.flagsAndPermissions);
            spec.set_long_field(s.length, r.length);
            spec.set_long_field(s.modifiedTime, r.modifiedTime);
            access.delete_local_ref(name);
            if (index < n) {
                jvalue args[2];
                args[0].l = element;
                args[1].i = index;
                access.call_void_method(list, l.setElementAt, args, 0);
            } else {
                jvalue arg;
                arg.l = element;
                access.call_boolean_method(list, l.add, &arg, 0);
            }
            access.delete_local_ref(element);
        }
    }
    access.delete_local_ref(list_class);
    access.delete_local_ref(specs_class);
    access.monitor(list, false);
}

// Asks twice, first for type and size, then for the data. The outputs are cleared at the start and
// filled on full success, so a failure leaves null and 0 units.
bool readDeviceRegString(HKEY key, const wchar_t* name, std::unique_ptr<wchar_t[]>& value, uint32_t& units)
{
    value.reset();
    units = 0;
    if (!rapiLoaded)
        return false;
    DWORD type = 0, size = 0;
    if (rapiFunctions.CeRegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // Room for the size in units and a terminator of our own: the device may
    // store the text without one.
    uint32_t capacity = size / sizeof(wchar_t) + 1;
    // For a reported size of 10 bytes the capacity is 6 units: five for text and one for the
    // terminator.
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[capacity]);
    if (!buffer)
        return false;
    // The whole buffer: whatever the device writes stays inside it, and the
    // text ends at the size it reports, never at a terminator it may lack.
    DWORD got = capacity * sizeof(wchar_t);
    // The value may change on the device between the two calls, so status and type are tested
    // again.
    if (rapiFunctions.CeRegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.get()),
                                        &got) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The limit of capacity - 1 keeps the index written next inside the buffer.
    units = device_string_units(buffer.get(), got, capacity - 1);
    buffer[units] = 0;
    value = std::move(buffer);
    return true;
}
