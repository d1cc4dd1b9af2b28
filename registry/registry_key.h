// The registry key model: a key object describes a key of the desktop
// registry or of the docked device's (root, path, flags) and holds no open
// handle; every operation opens the key, does one thing and closes it.
// Operations never throw: they give false, 0 or null.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/tbuffer.h"
#include "core/tconstant_string.h"
#include "core/text_view.h"

// One value as read: kind 0 none, 1 string, 2 integer, 3 binary, 4
// expanding string (the same codes select the kind of a write).
struct registry_value {
    enum : int32_t { none = 0, string = 1, integer = 2, binary = 3, expanding_string = 4 };

    int32_t kind = none;
    int32_t intValue = 0;
    tutf_buffer name;
    tutf_buffer text;
    tbyte_buffer data;
};

class tregistry_key {
public:
    tregistry_key(bool is_remote, int32_t root, text_view normalised_path, bool full_access,
                  bool create_if_doesnt_exist);
    tregistry_key(const tregistry_key&) = delete;
    tregistry_key& operator=(const tregistry_key&) = delete;

    virtual bool can_open() = 0;
    // A new key of the same registry and root at path (not relative to this
    // key's path), made by the factory; null when it cannot be opened.
    virtual tregistry_key* open_key(text_view path, bool full_access, bool create_if_doesnt_exist) = 0;
    // Enumerates from index 0 to the first failure; names may be null.
    virtual int32_t list_sub_keys(tptr_buffer* names) = 0;
    // The value of that name (empty: the default value).
    virtual bool get_named_value(text_view name, registry_value& value) = 0;
    virtual int32_t list_value_names(tptr_buffer* names) = 0;
    virtual bool get_indexed_value(int32_t index, registry_value& value) = 0;
    // Appends the name of the sub-key at the index.
    virtual bool get_sub_key_name(int32_t index, tutf_buffer& name) = 0;
    virtual int32_t get_value_count() = 0;
    virtual int32_t get_sub_key_count() = 0;
    virtual bool delete_value(text_view name) = 0;
    // Deletes the direct sub-key of that name.
    virtual bool delete_sub_key(text_view name) = 0;
    virtual bool set_binary_value(text_view name, const void* bytes, int32_t length) = 0;
    virtual bool set_int_value(text_view name, int32_t value) = 0;
    virtual bool set_string_value(text_view name, text_view value, bool expanding) = 0;
    // After the operations, so that they keep their slots.
    virtual ~tregistry_key() = default;

    // The permutation of the sub-key indexes that orders their names
    // (compareStrings over the system locale, stable), appended to out; with
    // unsorted, 0 .. count-1. The number of indexes.
    int32_t sorted_sub_key_indexes(tint_buffer& out, bool ignore_case, bool descending, bool unsorted);
    // The sub-key names in the order sorted_sub_key_indexes gives, appended
    // to out as new tconstant_strings (the caller releases them), all from
    // one enumeration: one state of the key, one round trip per name. The
    // number appended.
    int32_t sorted_sub_key_names(tptr_buffer& out, bool ignore_case, bool descending, bool unsorted);
    // Deletes the key itself through its parent; false for a root.
    bool delete_this_key();

    bool isRemote;
    int32_t root;
    tconstant_string path;
    bool fullAccess;
    bool createIfDoesntExist;
    bool valid = false;
};

class win32_registry_key : public tregistry_key {
public:
    using tregistry_key::tregistry_key;

    bool can_open() override;
    tregistry_key* open_key(text_view path, bool full_access, bool create_if_doesnt_exist) override;
    int32_t list_sub_keys(tptr_buffer* names) override;
    bool get_named_value(text_view name, registry_value& value) override;
    int32_t list_value_names(tptr_buffer* names) override;
    bool get_indexed_value(int32_t index, registry_value& value) override;
    bool get_sub_key_name(int32_t index, tutf_buffer& name) override;
    int32_t get_value_count() override;
    int32_t get_sub_key_count() override;
    bool delete_value(text_view name) override;
    bool delete_sub_key(text_view name) override;
    bool set_binary_value(text_view name, const void* bytes, int32_t length) override;
    bool set_int_value(text_view name, int32_t value) override;
    bool set_string_value(text_view name, text_view value, bool expanding) override;

    // Opens the key with these flags: the status (0 on success) and the
    // handle. Never asks the device while rapi.dll is not loaded (-1).
    LONG open_handle(bool full_access, bool create_if_doesnt_exist, HKEY& handle);
    void close_handle(HKEY handle);

private:
    bool read_value(HKEY handle, text_view name, registry_value& value);
    bool enumerate_sub_key(HKEY handle, int32_t index, tutf_buffer& name);
    bool enumerate_value_name(HKEY handle, int32_t index, tutf_buffer& name);
    int32_t list_names(tptr_buffer* names, bool values);
    int32_t query_count(bool values);
    bool set_value(text_view name, DWORD type, const void* data, DWORD size);
};

// The key factories: null for a root code out of 1..6 or a key that cannot
// be opened (or, when asked, created) now. The owner deletes the key.
tregistry_key* create_local_key(int32_t root, text_view path, bool full_access, bool create_if_doesnt_exist);
tregistry_key* create_remote_key(int32_t root, text_view path, bool full_access, bool create_if_doesnt_exist);

// The predefined key of a root code, null for codes out of 1..6.
HKEY registry_root_handle(int32_t root);
// The path without its leading and trailing backslashes (a view into it).
text_view normalise_registry_path(text_view path);
