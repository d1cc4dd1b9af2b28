/*
 * Maps framework permission bits to Windows file attributes and back, and gives the built-in Users
 * group full control of a path. The mapping functions share permission_table, so a changed row
 * affects the supported set, reading and setting together. grant_users_full_access reads the
 * path's access list, looks for a matching entry and, if there is none, merges one in and writes
 * the list back. It reads and writes that list through a security_calls table, so a caller can
 * pass other functions than the system ones.
 */
#include "files/file_permissions.h"

#include "core/tbuffer.h"
#include "core/unique_win32.h"
#include "core/utf.h"

// A row with attribute 0 names a bit without a Windows attribute: it is not reported as supported
// or read as set, and setting or clearing it changes nothing.
const permission_mapping permission_table[6] = {
    {0x1000, FILE_ATTRIBUTE_HIDDEN},
    {0x2000, FILE_ATTRIBUTE_SYSTEM},
    {0x4000, FILE_ATTRIBUTE_ARCHIVE},
    {0x8000, FILE_ATTRIBUTE_READONLY},
    {0x10000, 0},
    {0x20000, 0},
};

uint32_t supported_permission_bits(uint32_t asked)
{
    uint32_t bits = 0;
    for (const permission_mapping& m : permission_table)
        if (m.attribute)
            bits |= m.bit;
    return bits & asked;
}

uint32_t permission_bits_of(DWORD attributes, uint32_t asked)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, so without this test each mapped bit asked for
    // would read as set.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    uint32_t bits = 0;
    // A hidden, read-only file asked for 0xF000 gives 0x1000 | 0x8000 = 0x9000.
    for (const permission_mapping& m : permission_table)
        if ((asked & m.bit) && m.attribute && (attributes & m.attribute))
            bits |= m.bit;
    return bits;
}

DWORD attributes_after_set(DWORD current, uint32_t flags, uint32_t clear_flags, bool directory)
{
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;
    DWORD attributes = current & kept;
    for (const permission_mapping& m : permission_table)
        if (flags & m.bit)
            attributes |= m.attribute;
    // Clearing runs after setting, so a bit in both masks ends up cleared. Read-only plus archive
    // (0x21) with flags 0x1000 and clear_flags 0x8000 becomes 0x23, then 0x22.
    for (const permission_mapping& m : permission_table)
        if (clear_flags & m.bit)
            attributes &= ~m.attribute;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is used just when nothing else is
    // left; a directory keeps 0.
    if (attributes == 0 && !directory)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

// All bits of FILE_ALL_ACCESS must be present; read and write rights alone do not count.
bool is_full_control(ACCESS_MASK mask)
{
    // A stored entry holds GENERIC_ALL mapped to the file's rights.
    return (mask & GENERIC_ALL) || (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
}

TRUSTEE_TYPE trustee_type_of(SID_NAME_USE use)
{
    switch (use) {
    case SidTypeUser:
        return TRUSTEE_IS_USER;
    case SidTypeGroup:
        return TRUSTEE_IS_GROUP;
    case SidTypeAlias:
        return TRUSTEE_IS_ALIAS;
    default:
        return TRUSTEE_IS_UNKNOWN;
    }
}

namespace {

// The ANSI path: the UTF-8 bytes, an empty path as null.
char* ansi_path(tutf_buffer& copy, text_view path)
{
    copy.append_text(path);
    // The pointer leads into copy, which must outlive the call that uses it.
    return copy.length() ? static_cast<char*>(copy.data) : nullptr;
}

// On success owner and dacl point into the descriptor, which the caller must free with LocalFree.
DWORD system_get_named(text_view path, SECURITY_INFORMATION what, PSID* owner, PACL* dacl,
                       PSECURITY_DESCRIPTOR* descriptor)
{
    tunicode_buffer wide(path);
    DWORD r = GetNamedSecurityInfoW(wide.length() ? wide.units() : nullptr, SE_FILE_OBJECT, what, owner,
                                    nullptr, dacl, nullptr, descriptor);
    // Only a wide function that is not implemented leads to the ANSI one; any other result, errors
    // included, is final.
    if (r != ERROR_CALL_NOT_IMPLEMENTED)
        return r;
    tutf_buffer copy;
    return GetNamedSecurityInfoA(ansi_path(copy, path), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr,
                                 descriptor);
}

DWORD system_set_named(text_view path, SECURITY_INFORMATION what, PACL dacl)
{
    tunicode_buffer wide(path);
    DWORD r = SetNamedSecurityInfoW(wide.length() ? wide.units() : nullptr, SE_FILE_OBJECT, what, nullptr,
                                    nullptr, dacl, nullptr);
    if (r != ERROR_CALL_NOT_IMPLEMENTED)
        return r;
    tutf_buffer copy;
    return SetNamedSecurityInfoA(ansi_path(copy, path), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
}

BOOL system_lookup_sid(PSID sid, SID_NAME_USE* use)
{
    DWORD name_size = 0, domain_size = 0;
    // The first call, without buffers, is there to learn the sizes. The names fetched by the
    // second are dropped, as only the kind of account is wanted.
    LookupAccountSidW(nullptr, sid, nullptr, &name_size, nullptr, &domain_size, use);
    if (name_size == 0 || domain_size == 0)
        return FALSE;
    twchar_buffer name, domain;
    if (!name.ensure(name_size) || !domain.ensure(domain_size))
        return FALSE;
    return LookupAccountSidW(nullptr, sid, name.units(), &name_size, domain.units(), &domain_size, use);
}

DWORD system_get_entries(PACL acl, ULONG* count, PEXPLICIT_ACCESS_W* entries)
{
    return GetExplicitEntriesFromAclW(acl, count, entries);
}

DWORD system_set_entries(ULONG count, PEXPLICIT_ACCESS_W entries, PACL old_acl, PACL* new_acl)
{
    return SetEntriesInAclW(count, entries, old_acl, new_acl);
}

void write_console_line(const char* line)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(out, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
}

} // namespace

// The functions are matched by position, so their order must follow the members of security_calls.
const security_calls system_security_calls = {system_get_named, system_set_named, system_lookup_sid,
                                              system_get_entries, system_set_entries};

uint32_t grant_users_full_access(text_view path, const security_calls& calls)
{
    // The security calls would see the path cut short at the NUL.
    if (holds_nul(path))
        return 0;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    unique_local descriptor;
    PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
    DWORD r = calls.get_named_security_info(path, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                            &owner, &dacl, &raw_descriptor);
    // dacl points into this memory, so it must be held until set_entries_in_acl has read the old
    // list.
    descriptor.reset(raw_descriptor);
    // A null list means that access is not restricted at all. Merging into it would make a list
    // with the Users entry alone and shut out everyone else.
    if (r != ERROR_SUCCESS || !dacl)
        return 0;

    // By its well-known SID: the group's name is translated on localized systems.
    BYTE sid_storage[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid_storage;
    PSID users = sid_storage;
    if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &sid_size))
        return 0;
    SID_NAME_USE use = SidTypeUnknown;
    if (!calls.lookup_account_sid(users, &use))
        return 0;

    EXPLICIT_ACCESS_W grant = {};
    grant.grfAccessPermissions = GENERIC_ALL;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = trustee_type_of(use);
    // With TRUSTEE_IS_SID this field carries a SID pointer despite its string type.
    grant.Trustee.ptstrName = static_cast<LPWSTR>(users);

    ULONG count = 0;
    PEXPLICIT_ACCESS_W raw_entries = nullptr;
    unique_local entries;
    // If the entries cannot be read, the grant is still tried below.
    if (calls.get_explicit_entries(dacl, &count, &raw_entries) == ERROR_SUCCESS) {
        entries.reset(raw_entries);
        for (ULONG i = 0; i < count; ++i) {
            const EXPLICIT_ACCESS_W& e = raw_entries[i];
            // The form is tested first, because ptstrName may be handed to EqualSid only when it
            // holds a SID.
            if (e.Trustee.TrusteeForm == grant.Trustee.TrusteeForm && e.Trustee.ptstrName &&
                EqualSid(static_cast<PSID>(e.Trustee.ptstrName), users) &&
                e.grfAccessMode == grant.grfAccessMode && is_full_control(e.grfAccessPermissions))
                return users_full_access_bit;
        }
    }

    PACL raw_acl = nullptr;
    // Makes a new list from the old entries plus the grant and leaves the old one unchanged;
    // new_acl frees it on each later return.
    if (calls.set_entries_in_acl(1, &grant, dacl, &raw_acl) != ERROR_SUCCESS) {
        write_console_line("SetEntriesInAcl Error.\n");
        return 0;
    }
    unique_local new_acl(raw_acl);
    // Only the DACL is named, so the owner read earlier is not written back.
    if (calls.set_named_security_info(path, DACL_SECURITY_INFORMATION, raw_acl) != ERROR_SUCCESS) {
        write_console_line("SetNamedSecuirtyInfo Error.\n");
        return 0;
    }
    return users_full_access_bit;
}
