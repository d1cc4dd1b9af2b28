#include "registry/registry_key.h"

#include <cwchar>
#include <new>

#include "core/tsort.h"
#include "core/utf.h"
#include "rapi/rapi_binding.h"

namespace {

// Enumeration buffers, in characters: no query for the longest name first.
constexpr DWORD sub_key_name_room = 261;
// On entry the enumeration calls take the room with the terminator counted; on return they give
// the length without it.
constexpr DWORD value_name_room = 260;

// Names and string values of a write, in a buffer of the operation's own,
// so the text handed to the registry always ends in its terminator. A name
// holding U+0000 names nothing: the device would see it cut short.
struct utf_copy {
    // A null text is no error: the buffer stays empty and ok stays true. With is_name false,
    // U+0000 is not refused, since a string value may hold it where a name may not.
    explicit utf_copy(text_view text, bool is_name = true)
    {
        if (is_name && holds_nul(text))
            ok = false;
        else if (!text.is_null())
            ok = buffer.append_text(text);
    }
    tutf_buffer buffer;
    bool ok = true;
};

// The open key of one operation, closed when it ends.
class open_key_scope {
public:
    // The scope keeps a reference to the key, so the key must outlive it. Callers must test ok()
    // before they use get().
    open_key_scope(win32_registry_key& key, bool full_access, bool create) : key_(key)
    {
        status_ = key.open_handle(full_access, create, handle_);
    }
    // Uses the flags the key was made with. For a key with createIfDoesntExist, even a count or a
    // read therefore creates the key again if it has been deleted since.
    explicit open_key_scope(win32_registry_key& key)
        : open_key_scope(key, key.fullAccess, key.createIfDoesntExist)
    {
    }
    ~open_key_scope()
    {
        // After a failed open there is no handle to close.
        if (status_ == ERROR_SUCCESS)
            key_.close_handle(handle_);
    }
    // A copy would close the same handle a second time.
    open_key_scope(const open_key_scope&) = delete;
    open_key_scope& operator=(const open_key_scope&) = delete;

    bool ok() const { return status_ == ERROR_SUCCESS; }
    HKEY get() const { return handle_; }

private:
    win32_registry_key& key_;
    HKEY handle_ = nullptr;
    LONG status_ = -1;
};

// Both factories: normalise, make, test once.
tregistry_key* create_key(bool remote, int32_t root, text_view path, bool full_access, bool create)
{
    // A path holding U+0000 names no key (the device would see it cut short).
    if (root == 0 || holds_nul(path))
        return nullptr;
    auto* key = new (std::nothrow)
        win32_registry_key(remote, root, normalise_registry_path(path), full_access, create);
    if (!key)
        return nullptr;
    HKEY handle = nullptr;
    // The root is tested first, so a code outside the table ends in the delete below. The handle
    // serves only as proof and is closed at once; valid is set only after that proof.
    if (registry_root_handle(root) && key->open_handle(full_access, create, handle) == ERROR_SUCCESS) {
        key->close_handle(handle);
        key->valid = true;
        return key;
    }
    delete key;
    return nullptr;
}

// Turns the byte order round: 0x12345678 gives 0x12 + 0x3400 + 0x560000 + 0x78000000, which is
// 0x78563412.
uint32_t reversed_bytes(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace

// Codes run from 1 to 6 in the order of the table, so 2 is HKEY_CURRENT_USER; other codes give
// null. These are predefined handles, which are not opened or closed here.
HKEY registry_root_handle(int32_t root)
{
    static const HKEY rootTable[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,   HKEY_LOCAL_MACHINE,
                                     HKEY_USERS,        HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
    if (root < 1 || root > 6)
        return nullptr;
    return rootTable[root - 1];
}

text_view normalise_registry_path(text_view path)
{
    if (path.is_null())
        return text_view("", 0);
    const char* begin = path.text;
    const char* end = begin + path.size();
    while (begin < end && *begin == '\\')
        ++begin;
    while (end > begin && end[-1] == '\\')
        --end;
    return text_view(begin, static_cast<int32_t>(end - begin));
}

tregistry_key* create_local_key(int32_t root, text_view path, bool full_access, bool create_if_doesnt_exist)
{
    return create_key(false, root, path, full_access, create_if_doesnt_exist);
}

tregistry_key* create_remote_key(int32_t root, text_view path, bool full_access, bool create_if_doesnt_exist)
{
    return create_key(true, root, path, full_access, create_if_doesnt_exist);
}

tregistry_key::tregistry_key(bool is_remote, int32_t root_code, text_view normalised_path,
                             bool full_access, bool create_if_doesnt_exist)
    : isRemote(is_remote), root(root_code), path(normalised_path), fullAccess(full_access),
      createIfDoesntExist(create_if_doesnt_exist)
{
}

// Appends sub-key indexes to out and returns how many were appended. The indexes are positions in
// the registry's enumeration, so they mean the same keys only until sub-keys are added or removed.
int32_t tregistry_key::sorted_sub_key_indexes(tint_buffer& out, bool ignore_case, bool descending,
                                              bool unsorted)
{
    // Without sorting no name is read: the indexes are simply 0 to n - 1. If out cannot grow, the
    // result is the number that did fit.
    if (unsorted) {
        int32_t n = get_sub_key_count();
        for (int32_t i = 0; i < n; ++i)
            if (!out.append(&i, 1))
                return i;
        return n;
    }
    // The names are listed in enumeration order, so a name's place in this list is its index in
    // the registry. For b, A, c, sorted ignoring case, the result is 1, 0, 2.
    tptr_buffer names;
    list_sub_keys(&names);
    auto n = static_cast<int32_t>(names.count);
    compareStrings comparator(system_locale(), ignore_case ? compare_ignore_case : 0);
    tindex_sorter sorter;
    sorter.keep_index = true;
    // The names themselves must stay in enumeration order; the result is taken from the sorter's
    // index.
    sorter.index_only = true;
    int32_t appended = 0;
    if (sorter.sort(&comparator, names.items(), n, descending) &&
        out.append(sorter.index, static_cast<uint32_t>(n)))
        appended = n;
    // Runs after a failed sort or append as well, because the list holds a reference to each name.
    for (int32_t i = 0; i < n; ++i)
        release(static_cast<tconstant_string*>(names.items()[i]));
    return appended;
}

int32_t tregistry_key::sorted_sub_key_names(tptr_buffer& out, bool ignore_case, bool descending,
                                            bool unsorted)
{
    tptr_buffer names;
    list_sub_keys(&names);
    auto n = static_cast<int32_t>(names.count);
    bool ordered = unsorted;
    if (!unsorted) {
        compareStrings comparator(system_locale(), ignore_case ? compare_ignore_case : 0);
        tindex_sorter sorter;
        ordered = sorter.sort(&comparator, names.items(), n, descending);
    }
    int32_t appended = 0;
    if (ordered && out.append(names.items(), static_cast<uint32_t>(n)))
        appended = n;
    else
        for (int32_t i = 0; i < n; ++i)
            release(static_cast<tconstant_string*>(names.items()[i]));
    return appended;
}

// A key is deleted through its parent, which is opened for this and deleted again as an object.
// The root has an empty path and is refused.
bool tregistry_key::delete_this_key()
{
    const char* text = path.utf8_text();
    int32_t length = path.utf8_length();
    if (length == 0)
        return false;
    // Finds the last backslash. For Software\nuv\test split is 12, the parent is the first 12
    // characters and the child is test. Without a backslash split ends at -1, so the parent is the
    // root and the child is the whole path. The factory has stripped trailing backslashes, so the
    // child is not empty.
    int32_t split = length - 1;
    while (split >= 0 && text[split] != '\\')
        --split;
    text_view parent(text, split < 0 ? 0 : split);
    text_view child(text + split + 1, length - split - 1);
    // Full access, as the parent is about to be changed, but no create: a missing parent means
    // there is nothing to delete.
    tregistry_key* parent_key = open_key(parent, true, false);
    if (!parent_key)
        return false;
    bool deleted = parent_key->delete_sub_key(child);
    delete parent_key;
    return deleted;
}

// Gives ERROR_SUCCESS and a handle that the caller closes with close_handle, or another status.
// Callers compare with ERROR_SUCCESS only, so the exact failure code does not matter to them.
LONG win32_registry_key::open_handle(bool full_access, bool create, HKEY& handle)
{
    handle = nullptr;
    HKEY root_key = registry_root_handle(root);
    if (!root_key)
        return ERROR_INVALID_HANDLE;
    REGSAM mask = full_access ? KEY_ALL_ACCESS : KEY_READ;
    if (!isRemote) {
        const char* sub_key = path.utf8_text();
        auto attempt = [&](REGSAM access) {
            if (!create)
                return RegOpenKeyExA(root_key, sub_key, 0, access, &handle);
            DWORD disposition = 0;
            return RegCreateKeyExA(root_key, sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                   nullptr, &handle, &disposition);
        };
        LONG status = attempt(mask);
        // A user without write rights still gets the key for reading, so a full-access key can
        // open successfully and then have its writes refused. With create set, the second attempt
        // goes through RegCreateKeyExA again. The remote branch makes one attempt only.
        if (status != ERROR_SUCCESS && full_access)
            status = attempt(KEY_READ);
        return status;
    }
    // The function table may be called only after the library has been loaded. This test also
    // covers the other operations, which call the table only after a successful open.
    if (!rapiLoaded)
        return -1;
    const wchar_t* sub_key = path.utf16_text();
    if (!sub_key)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!create)
        return rapiFunctions.CeRegOpenKeyEx(root_key, sub_key, 0, mask, &handle);
    DWORD disposition = 0;
    return rapiFunctions.CeRegCreateKeyEx(root_key, sub_key, 0, nullptr, 0, mask, nullptr, &handle,
                                          &disposition);
}

// A handle must go back to the registry it came from, so this branches as open_handle does.
void win32_registry_key::close_handle(HKEY handle)
{
    if (!isRemote)
        RegCloseKey(handle);
    else if (rapiLoaded)
        rapiFunctions.CeRegCloseKey(handle);
}

bool win32_registry_key::can_open()
{
    open_key_scope key(*this);
    return key.ok();
}

// Stays in the same registry and under the same root; new_path counts from that root, not from
// this key's path.
tregistry_key* win32_registry_key::open_key(text_view new_path, bool full_access, bool create)
{
    return create_key(isRemote, root, new_path, full_access, create);
}

// Appends to name, so callers pass an empty buffer. An index past the last sub-key gives false,
// which is how list_names finds the end.
bool win32_registry_key::enumerate_sub_key(HKEY handle, int32_t index, tutf_buffer& name)
{
    FILETIME written;
    if (!isRemote) {
        char text[sub_key_name_room];
        DWORD length = sub_key_name_room;
        if (RegEnumKeyExA(handle, static_cast<DWORD>(index), text, &length, nullptr, nullptr,
                          nullptr, &written) != ERROR_SUCCESS)
            return false;
        return name.append_text(text_view(text, static_cast<int32_t>(length)));
    }
    wchar_t text[sub_key_name_room];
    DWORD length = sub_key_name_room;
    // The length comes back from the device and decides how much of text is read, so a length
    // beyond the array is refused.
    if (rapiFunctions.CeRegEnumKeyEx(handle, static_cast<DWORD>(index), text, &length, nullptr,
                                     nullptr, nullptr, &written) != ERROR_SUCCESS ||
        length > sub_key_name_room)
        return false;
    return name.append_utf16(text, length);
}

bool win32_registry_key::enumerate_value_name(HKEY handle, int32_t index, tutf_buffer& name)
{
    if (!isRemote) {
        char text[value_name_room];
        DWORD length = value_name_room;
        if (RegEnumValueA(handle, static_cast<DWORD>(index), text, &length, nullptr, nullptr,
                          nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        return name.append_text(text_view(text, static_cast<int32_t>(length)));
    }
    wchar_t text[value_name_room];
    DWORD length = value_name_room;
    if (rapiFunctions.CeRegEnumValue(handle, static_cast<DWORD>(index), text, &length, nullptr,
                                     nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        length > value_name_room)
        return false;
    return name.append_utf16(text, length);
}

// Walks the indexes from 0 until one fails. With names null it only counts; otherwise each string
// appended carries a reference that the caller must release.
int32_t win32_registry_key::list_names(tptr_buffer* names, bool values)
{
    open_key_scope key(*this);
    if (!key.ok())
        return 0;
    int32_t found = 0;
    for (int32_t index = 0;; ++index) {
        tutf_buffer name;
        bool ok = values ? enumerate_value_name(key.get(), index, name)
                         : enumerate_sub_key(key.get(), index, name);
        if (!ok)
            break;
        ++found;
        if (names) {
            auto* text = new (std::nothrow)
                tconstant_string(text_view(name.text(), static_cast<int32_t>(name.length())));
            if (!text)
                break;
            // A string that did not get into the list has no other owner, so it is released here.
            if (!names->append_pointer(text)) {
                release(text);
                break;
            }
        }
    }
    return found;
}

int32_t win32_registry_key::list_sub_keys(tptr_buffer* names)
{
    return list_names(names, false);
}

int32_t win32_registry_key::list_value_names(tptr_buffer* names)
{
    return list_names(names, true);
}

bool win32_registry_key::get_sub_key_name(int32_t index, tutf_buffer& name)
{
    // The index is cast to an unsigned DWORD later, where -1 would become 4294967295.
    if (index < 0)
        return false;
    open_key_scope key(*this);
    return key.ok() && enumerate_sub_key(key.get(), index, name);
}

// One query yields both counts and the flag picks one. A key that cannot be opened or queried
// gives 0, just like an empty one.
int32_t win32_registry_key::query_count(bool values)
{
    open_key_scope key(*this);
    if (!key.ok())
        return 0;
    DWORD sub_keys = 0;
    DWORD value_count = 0;
    FILETIME written;
    LONG status = isRemote ? rapiFunctions.CeRegQueryInfoKey(key.get(), nullptr, nullptr, nullptr,
                                                             &sub_keys, nullptr, nullptr, &value_count,
                                                             nullptr, nullptr, nullptr, &written)
                           : RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &sub_keys,
                                              nullptr, nullptr, &value_count, nullptr, nullptr,
                                              nullptr, &written);
    if (status != ERROR_SUCCESS)
        return 0;
    return static_cast<int32_t>(values ? value_count : sub_keys);
}

int32_t win32_registry_key::get_value_count()
{
    return query_count(true);
}

int32_t win32_registry_key::get_sub_key_count()
{
    return query_count(false);
}

// Works in two steps: a query without data for type and size, then a query for the data by type.
// False means a bad name or a missing value. True with kind none means that the value exists but
// its type is not read.
bool win32_registry_key::read_value(HKEY handle, text_view name, registry_value& value)
{
    // Set before anything can fail, so a kind from an earlier read is not mistaken for this one.
    value.kind = registry_value::none;
    utf_copy local_name(name);
    tunicode_buffer wide_name;
    if (!local_name.ok || (isRemote && !wide_name.append_utf8(name)))
        return false;
    // One query of type and size, the same with or without data.
    auto query = [&](DWORD* type, void* data, DWORD* size) {
        if (isRemote)
            return rapiFunctions.CeRegQueryValueEx(handle, wide_name.text(), nullptr, type,
                                                   static_cast<LPBYTE>(data), size);
        return RegQueryValueExA(handle, local_name.buffer.text(), nullptr, type,
                                static_cast<LPBYTE>(data), size);
    };
    DWORD type = 0;
    DWORD size = 0;
    if (query(&type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The name is kept for every type, so that a value of a kind not read
    // still names itself.
    value.name.reset_text();
    value.name.append_text(name);
    // The range covers types 1 to 5: string, expandable string, binary and the two DWORD orders.
    // Others, such as REG_MULTI_SZ (7), leave with only the name filled in.
    if (type < REG_SZ || type > REG_DWORD_BIG_ENDIAN)
        return true;
    value.text.reset_text();
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // Set before the data is read: if that read fails, the result is still true, with this
        // kind and an empty text.
        value.kind = type == REG_SZ ? registry_value::string : registry_value::expanding_string;
        DWORD again = 0;
        if (query(nullptr, nullptr, &again) != ERROR_SUCCESS)
            break;
        // One element more than the data, and the text ends at the size
        // returned: a string stored without its terminator is not read past
        // its data.
        DWORD element = isRemote ? 2 : 1;
        // Rounds up to whole elements and adds one. Remote data of 8 bytes, abc with its
        // terminator, gives (8 + 1) / 2 + 1 = 5 units; an odd size of 7 gives 5 as well.
        DWORD elements = (again + element - 1) / element + 1;
        tbyte_buffer room;
        void* data = room.ensure(elements * element);
        // The value may have changed since its size was asked for, so an answer larger than that
        // size is dropped.
        DWORD got = again;
        if (!data || query(nullptr, data, &got) != ERROR_SUCCESS || got > again)
            break;
        if (isRemote) {
            auto* units = static_cast<wchar_t*>(data);
            // For 8 bytes this is unit 4, the spare one; an odd last byte is cut off. The length
            // is then taken up to the first zero unit, so a stored terminator does not become part
            // of the text.
            units[got / 2] = 0;
            value.text.append_utf16(units, static_cast<uint32_t>(std::wcslen(units)));
        } else {
            auto* bytes = static_cast<char*>(data);
            bytes[got] = 0;
            value.text.append_text(text_view(bytes));
        }
        break;
    }
    case REG_BINARY: {
        value.kind = registry_value::binary;
        if (size == 0)
            break;
        // The bytes go after those already in value.data, so pass an empty buffer to get this
        // value alone. The count grows only after a successful read.
        void* at = value.data.reserve_at_end(static_cast<int32_t>(size));
        DWORD got = size;
        if (at && query(nullptr, at, &got) == ERROR_SUCCESS && got <= size)
            value.data.count += got;
        break;
    }
    default: {
        value.kind = registry_value::integer;
        // Starts from the present intValue, which is replaced only when the query succeeds. Data
        // longer than four bytes makes the query fail and leaves it as it was.
        DWORD number = static_cast<DWORD>(value.intValue);
        DWORD got = sizeof number;
        if (query(nullptr, &number, &got) == ERROR_SUCCESS)
            value.intValue =
                static_cast<int32_t>(type == REG_DWORD_BIG_ENDIAN ? reversed_bytes(number) : number);
        break;
    }
    }
    return true;
}

bool win32_registry_key::get_named_value(text_view name, registry_value& value)
{
    open_key_scope key(*this);
    if (!key.ok()) {
        // read_value is not reached here, so the kind is cleared by hand.
        value.kind = registry_value::none;
        return false;
    }
    return read_value(key.get(), name, value);
}

bool win32_registry_key::get_indexed_value(int32_t index, registry_value& value)
{
    if (index < 0)
        return false;
    open_key_scope key(*this);
    if (!key.ok())
        return false;
    tutf_buffer name;
    // The index only finds the name; the data is then read by that name, through the same handle.
    if (!enumerate_value_name(key.get(), index, name))
        return false;
    return read_value(key.get(), text_view(name.text(), static_cast<int32_t>(name.length())), value);
}

// Takes size in bytes; for strings it includes the terminator. The names are prepared before the
// key is opened, so a refused name cannot create the key as a side effect.
bool win32_registry_key::set_value(text_view name, DWORD type, const void* data, DWORD size)
{
    utf_copy local_name(name);
    tunicode_buffer wide_name;
    if (!local_name.ok || (isRemote && !wide_name.append_utf8(local_name.buffer.text())))
        return false;
    open_key_scope key(*this);
    if (!key.ok())
        return false;
    auto* bytes = static_cast<const BYTE*>(data);
    LONG status = isRemote
        ? rapiFunctions.CeRegSetValueEx(key.get(), wide_name.text(), 0, type, bytes, size)
        : RegSetValueExA(key.get(), local_name.buffer.text(), 0, type, bytes, size);
    return status == ERROR_SUCCESS;
}

bool win32_registry_key::set_string_value(text_view name, text_view text, bool expanding)
{
    DWORD type = expanding ? REG_EXPAND_SZ : REG_SZ;
    utf_copy value(text, false);
    if (!value.ok)
        return false;
    // The terminator is stored too: abc takes 3 + 1 = 4 bytes here and 3 * 2 + 2 = 8 bytes on the
    // device.
    if (!isRemote)
        return set_value(name, type, value.buffer.text(), value.buffer.length() + 1);
    tunicode_buffer wide;
    if (!wide.append_utf8(value.buffer.text()))
        return false;
    return set_value(name, type, wide.text(), wide.length() * 2 + 2);
}

bool win32_registry_key::set_int_value(text_view name, int32_t number)
{
    // Little-endian, as the registry stores a DWORD on this machine.
    DWORD data = static_cast<DWORD>(number);
    return set_value(name, REG_DWORD, &data, sizeof data);
}

bool win32_registry_key::set_binary_value(text_view name, const void* bytes, int32_t length)
{
    if (length < 0 || (length > 0 && !bytes))
        return false;
    // Gives an empty value a real address to pass on, with a size of 0, so that bytes may be null
    // when length is 0.
    static const BYTE nothing = 0;
    return set_value(name, REG_BINARY, length ? bytes : &nothing, static_cast<DWORD>(length));
}

bool win32_registry_key::delete_value(text_view name)
{
    utf_copy local_name(name);
    tunicode_buffer wide_name;
    if (!local_name.ok || (isRemote && !wide_name.append_utf8(local_name.buffer.text())))
        return false;
    open_key_scope key(*this);
    if (!key.ok())
        return false;
    LONG status = isRemote ? rapiFunctions.CeRegDeleteValue(key.get(), wide_name.text())
                           : RegDeleteValueA(key.get(), local_name.buffer.text());
    return status == ERROR_SUCCESS;
}

// The name is relative to this key. The local RegDeleteKeyA refuses a key that still has sub-keys,
// so those must be deleted first.
bool win32_registry_key::delete_sub_key(text_view name)
{
    utf_copy local_name(name);
    tunicode_buffer wide_name;
    if (!local_name.ok || (isRemote && !wide_name.append_utf8(local_name.buffer.text())))
        return false;
    open_key_scope key(*this);
    if (!key.ok())
        return false;
    LONG status = isRemote ? rapiFunctions.CeRegDeleteKey(key.get(), wide_name.text())
                           : RegDeleteKeyA(key.get(), local_name.buffer.text());
    return status == ERROR_SUCCESS;
}
