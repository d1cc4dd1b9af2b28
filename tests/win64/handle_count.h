// The calling process's open handles, for tests that look for leaked ones.
// Wine's GetProcessHandleCount succeeds with 0; there the system's handle
// table (NtQuerySystemInformation, SystemHandleInformation) tells.
#pragma once
#include <windows.h>

#include <vector>

namespace handle_count_detail {

struct handle_entry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

struct handle_table {
    ULONG count;
    handle_entry entries[1];
};

typedef LONG(WINAPI* query_system_information)(ULONG, PVOID, ULONG, PULONG);

inline int counted_in_system_table()
{
    auto query = reinterpret_cast<query_system_information>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    const LONG info_length_mismatch = LONG(0xC0000004);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        LONG status = query(16, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == info_length_mismatch && buffer.size() < (64u << 20)) {
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        if (status < 0)
            return -1;
        break;
    }
    auto* table = reinterpret_cast<handle_table*>(buffer.data());
    DWORD self = GetCurrentProcessId();
    int n = 0;
    for (ULONG i = 0; i < table->count; ++i) {
        if (table->entries[i].ownerPid == self)
            ++n;
    }
    return n;
}

} // namespace handle_count_detail

// -1 when the system cannot say.
inline int process_handle_count()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return int(count);
    return handle_count_detail::counted_in_system_table();
}
