// The emulated docked device: what every part of it shares. The sandbox is
// a folder named by the environment variable NUV_RAPI_DEVICE (a Windows path,
// or a Linux path that is reached through Z:); its control.txt sets the
// device's behaviour and is read again on every call, so a test can change
// it between calls.
#pragma once
#include <windows.h>

#include <string>

#include "rapi/rapi_entries.h"

// Every entry is exported with the signature of the table that calls it: a
// definition that differs does not compile.
#define DEVICE_DECLARE(name, result, parameters)                                                   \
    extern "C" __declspec(dllexport) result WINAPI name parameters;
NUV_RAPI_ENTRIES(DEVICE_DECLARE)
#undef DEVICE_DECLARE

namespace device {

// What control.txt says; the defaults are a docked device that answers at once.
struct control {
    bool docked = true;                // docked=0: CeRapiInit fails, nothing answers
    bool init_result_set = false;
    HRESULT init_result = S_OK;        // init_result=0x80004005: CeRapiInit's answer
    DWORD init_delay_ms = 0;           // init_delay_ms=N: CeRapiInit blocks that long first
    bool uninit_result_set = false;
    HRESULT uninit_result = S_OK;      // uninit_result=N: CeRapiUninit's answer
    bool need_session = true;          // need_session=0: calls work without CeRapiInit
    std::wstring registry;             // registry=KEY: the device registry under HKCU
    bool log = false;                  // log=1: every call appends its name to calls.log
    std::string fail_entry;            // fail=ENTRY:CODE: that entry ("*": every entry but
    DWORD fail_error = 0;              //   CeGetLastError) fails with that device error
    long long vanish_after = -1;       // vanish_after=N: a transfer reaching past byte N of a file
                                       //   fails, the device gone (ERROR_NOT_CONNECTED)
    DWORD read_delay_ms = 0;           // read_delay_ms=N: CeReadFile waits that long first
    DWORD write_limit = 0;             // write_limit=N: CeWriteFile moves at most N bytes a call
    BOOL process_result = TRUE;        // process_result=N: what a successful CeCreateProcess returns
    bool unterminated_texts = false;   // unterminated_texts=1: REG_SZ values read without their terminator
};

// The sandbox folder without a trailing backslash; empty when none is named.
std::wstring sandbox();
// The device's file system: the sandbox's "files" folder.
std::wstring files_root();
control read_control();

// Notes the call in calls.log when asked, and tells whether the device
// answers it: docked, and connected unless need_session=0. When it does not,
// the device error is set and false returned.
bool answer(const char* entry);
// The error CeGetLastError gives on this thread.
void set_error(DWORD code);
// Appends the line to calls.log when the control asks for the log.
void log_call(const control& c, const char* line);
// Appends "entry|path" to paths.log: what path a call was given.
void note_path(const char* entry, LPCWSTR path);

} // namespace device
