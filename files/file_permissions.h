// The framework's permission-and-flag bits against Win32 file attributes,
// and the grant of full control to the local Users group.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <cstdint>

#include "core/text_view.h"

// Users have full access: the file's ACL grants the Users group full control.
constexpr uint32_t users_full_access_bit = 0x40000;

// One row of the mapping; attribute 0 means none on this platform.
struct permission_mapping {
    uint32_t bit;
    DWORD attribute;
};
// In the order the mapping is walked.
extern const permission_mapping permission_table[6];

// The bits of asked that map to an attribute here (op 2).
uint32_t supported_permission_bits(uint32_t asked);
// The bits of asked whose attribute is set in attributes (op 0);
// INVALID_FILE_ATTRIBUTES reports none.
uint32_t permission_bits_of(DWORD attributes, uint32_t asked);
// The attributes to store when setting flags and clearing clear_flags on a
// file whose attributes are current (op 1): the kept attributes, plus the
// set ones, less the cleared ones (clearing wins); 0 becomes
// FILE_ATTRIBUTE_NORMAL for a file.
DWORD attributes_after_set(DWORD current, uint32_t flags, uint32_t clear_flags, bool directory);

// The security calls of the grant; tests put stand-ins around them.
struct security_calls {
    // Wide first, the ANSI call with the UTF-8 bytes when the wide one is not implemented.
    DWORD (*get_named_security_info)(text_view path, SECURITY_INFORMATION what, PSID* owner,
                                     PACL* dacl, PSECURITY_DESCRIPTOR* descriptor);
    DWORD (*set_named_security_info)(text_view path, SECURITY_INFORMATION what, PACL dacl);
    BOOL (*lookup_account_sid)(PSID sid, SID_NAME_USE* use);
    DWORD (*get_explicit_entries)(PACL acl, ULONG* count, PEXPLICIT_ACCESS_W* entries);
    DWORD (*set_entries_in_acl)(ULONG count, PEXPLICIT_ACCESS_W entries, PACL old_acl, PACL* new_acl);
};
extern const security_calls system_security_calls;

// Grants the Users group (S-1-5-32-545, whatever its name in the system's
// language) full control of the file, unless its ACL already does.
// users_full_access_bit on success or when already granted, 0 otherwise;
// the two ACL-writing failures also print their line to standard output.
uint32_t grant_users_full_access(text_view path, const security_calls& calls = system_security_calls);

// Whether an entry's mask is full control of a file: GENERIC_ALL as
// granted, or FILE_ALL_ACCESS as Windows stores and reports it.
bool is_full_control(ACCESS_MASK mask);

// The trustee type for an account's name use.
TRUSTEE_TYPE trustee_type_of(SID_NAME_USE use);
