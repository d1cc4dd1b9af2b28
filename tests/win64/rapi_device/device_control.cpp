// The emulated device's link: the sandbox, control.txt, the connection
// session, the device error and the call log.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"

namespace {

// Guards session_open and keeps lines that several threads append to calls.log apart.
CRITICAL_SECTION state_lock;
bool session_open = false;
// Per thread, as the desktop's own last error is, so it needs no lock and a failure on one thread
// is not seen on another.
thread_local DWORD last_error = 0;

struct lock_setup {
    lock_setup() { InitializeCriticalSection(&state_lock); }
} setup;

class state_guard {
public:
    state_guard() { EnterCriticalSection(&state_lock); }
    ~state_guard() { LeaveCriticalSection(&state_lock); }
};

std::wstring widen(const std::string& text)
{
    std::wstring out;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

long number(const std::string& text)
{
    // Base 0 accepts decimal and 0x forms. The unsigned conversion matters for HRESULTs: long has
    // 32 bits on Windows, and strtol would clamp 0x80004005 to 0x7fffffff. Text that is no number
    // gives 0.
    return static_cast<long>(std::strtoul(text.c_str(), nullptr, 0));
}

bool session()
{
    state_guard guard;
    return session_open;
}

} // namespace

namespace device {

std::wstring sandbox()
{
    wchar_t value[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"NUV_RAPI_DEVICE", value, MAX_PATH * 2);
    // On success n leaves out the terminator; when the buffer is too small it is the size needed,
    // so the second test catches a path that did not fit.
    if (n == 0 || n >= MAX_PATH * 2)
        return std::wstring();
    std::wstring path(value, n);
    // "/tmp/dev/" becomes "Z:/tmp/dev/" here and leaves the function as "Z:\tmp\dev".
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

std::wstring files_root()
{
    std::wstring dir = sandbox();
    return dir.empty() ? dir : dir + L"\\files";
}

control read_control()
{
    control c;
    std::wstring dir = sandbox();
    if (dir.empty()) {
        c.docked = false;
        return c;
    }
    // The default registry key follows the folder's name, so sandboxes with different names get
    // different keys: "Z:\tmp\dev" gives "Software\nuv-rapi-device\dev". With no separator, npos +
    // 1 is 0 and the whole name is taken.
    std::wstring leaf = dir.substr(dir.find_last_of(L"\\:") + 1);
    c.registry = L"Software\\nuv-rapi-device\\" + leaf;
    FILE* f = _wfopen((dir + L"\\control.txt").c_str(), L"rb");
    if (!f)
        return c;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string text(line);
        // Just the end of the line is trimmed. A space before '=' stays in the key, so "docked =0"
        // matches nothing and is ignored like any unknown key. A repeated key takes its last
        // value.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = text.substr(0, eq);
        std::string value = text.substr(eq + 1);
        if (key == "docked")
            c.docked = number(value) != 0;
        else if (key == "init_result") {
            c.init_result_set = true;
            c.init_result = static_cast<HRESULT>(number(value));
        } else if (key == "init_delay_ms")
            c.init_delay_ms = static_cast<DWORD>(number(value));
        else if (key == "uninit_result") {
            c.uninit_result_set = true;
            c.uninit_result = static_cast<HRESULT>(number(value));
        } else if (key == "need_session")
            c.need_session = number(value) != 0;
        else if (key == "registry")
            c.registry = widen(value);
        else if (key == "log")
            c.log = number(value) != 0;
        else if (key == "fail") {
            size_t colon = value.find(':');
            // "CeReadFile:5" fails that entry with error 5. Without a colon, substr takes the
            // whole value as the entry name and the error is ERROR_GEN_FAILURE.
            c.fail_entry = value.substr(0, colon);
            c.fail_error = colon == std::string::npos ? ERROR_GEN_FAILURE
                                                      : static_cast<DWORD>(number(value.substr(colon + 1)));
        } else if (key == "vanish_after")
            c.vanish_after = std::strtoll(value.c_str(), nullptr, 0);
        else if (key == "read_delay_ms")
            c.read_delay_ms = static_cast<DWORD>(number(value));
        else if (key == "write_limit")
            c.write_limit = static_cast<DWORD>(number(value));
        else if (key == "process_result")
            c.process_result = static_cast<BOOL>(number(value));
        else if (key == "unterminated_texts")
            c.unterminated_texts = number(value) != 0;
    }
    std::fclose(f);
    return c;
}

void set_error(DWORD code)
{
    last_error = code;
}

void log_call(const control& c, const char* entry)
{
    if (!c.log)
        return;
    state_guard guard;
    FILE* f = _wfopen((sandbox() + L"\\calls.log").c_str(), L"ab");
    if (!f)
        return;
    std::fprintf(f, "%s\n", entry);
    std::fclose(f);
}

bool answer(const char* entry)
{
    // The call is logged before the checks, so refused calls show in calls.log too. A missing
    // connection wins over a fail= setting, and on success the thread's device error is left as it
    // was.
    control c = read_control();
    log_call(c, entry);
    if (!c.docked || (c.need_session && !session())) {
        set_error(ERROR_NOT_CONNECTED);
        return false;
    }
    if (!c.fail_entry.empty() && (c.fail_entry == "*" || c.fail_entry == entry)) {
        set_error(c.fail_error);
        return false;
    }
    return true;
}

} // namespace device

extern "C" {

HRESULT WINAPI CeRapiInit(void)
{
    device::control c = device::read_control();
    device::log_call(c, "CeRapiInit");
    // The wait holds no lock, so calls on other threads are still answered meanwhile.
    if (c.init_delay_ms)
        Sleep(c.init_delay_ms);
    // A set init_result wins over docked. With docked=0 and init_result=0 this succeeds and opens
    // the session, yet answer still refuses the calls that follow.
    HRESULT result = c.init_result_set ? c.init_result : c.docked ? S_OK : E_FAIL;
    if (result == S_OK) {
        state_guard guard;
        session_open = true;
    }
    // So that a test can wait for an attempt it stopped waiting for.
    device::log_call(c, "CeRapiInit returned");
    return result;
}

HRESULT WINAPI CeRapiUninit(void)
{
    device::control c = device::read_control();
    device::log_call(c, "CeRapiUninit");
    state_guard guard;
    // The session is a flag, not a count: after two CeRapiInit calls one CeRapiUninit closes it,
    // and a second returns E_FAIL. It closes even when uninit_result makes the call report a
    // failure.
    bool was_open = session_open;
    session_open = false;
    if (c.uninit_result_set)
        return c.uninit_result;
    return was_open ? S_OK : E_FAIL;
}

DWORD WINAPI CeGetLastError(void)
{
    // Reading does not clear the error, and this entry does not go through answer, which could
    // overwrite the value being asked for.
    return last_error;
}

}
