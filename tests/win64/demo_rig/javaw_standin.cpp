// Stands in for a Java runtime's javaw.exe in the demo: the launcher starts it
// as it would start javaw.exe, and it runs the application on this machine's
// JVM instead. It writes what it was started with to "<its own path>.log"
// (its own path, then GetCommandLineA), turns each class path entry into its
// Linux path (still joined by ';': Wine's paths hold colons, "dosdevices/c:";
// the runner resolves them), and runs the Linux program named by NUV_JAVAW_RUNNER
// with a status file and the JVM's arguments. Wine starts Linux programs
// without a handle that tracks them, so the runner writes the JVM's exit code
// into the status file and this program waits for it, then exits with it.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using unix_name_fn = char* (*)(const wchar_t*);

unix_name_fn unix_name()
{
    static unix_name_fn fn = reinterpret_cast<unix_name_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return fn;
}

std::string to_unix(const std::wstring& path)
{
    unix_name_fn fn = unix_name();
    char* name = fn ? fn(path.c_str()) : nullptr;
    if (!name)
        return std::string();
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// One class path entry; a trailing "\*" stays a wildcard of the folder.
std::string entry_to_unix(std::wstring entry)
{
    bool wildcard = entry.size() >= 2 && entry.compare(entry.size() - 2, 2, L"\\*") == 0;
    if (wildcard)
        entry.resize(entry.size() - 2);
    std::string unix = to_unix(entry);
    if (unix.empty())
        return unix;
    return wildcard ? unix + "/*" : unix;
}

std::wstring widen(const std::string& text)
{
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], int(out.size()));
    return out;
}

// A command-line argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 90;
    std::wstring log_path = std::wstring(self) + L".log";
    if (FILE* log = _wfopen(log_path.c_str(), L"wb")) {
        char narrow_self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, narrow_self, MAX_PATH);
        std::fprintf(log, "%s\n%s", narrow_self, GetCommandLineA());
        std::fclose(log);
    }

    wchar_t runner[1024];
    DWORD runner_length = GetEnvironmentVariableW(L"NUV_JAVAW_RUNNER", runner, 1024);
    if (runner_length == 0 || runner_length >= 1024 || !unix_name())
        return 91;

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 92;
    std::wstring status = log_path.substr(0, log_path.size() - 4) + L".status";
    DeleteFileW(status.c_str());
    std::wstring line = quoted(runner) + L" " + quoted(widen(to_unix(status)));
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if ((arg == L"-cp" || arg == L"-classpath") && i + 1 < argc) {
            std::string unix_path;
            std::wstring rest = argv[++i];
            for (size_t from = 0; from <= rest.size();) {
                size_t to = rest.find(L';', from);
                if (to == std::wstring::npos)
                    to = rest.size();
                std::string entry = entry_to_unix(rest.substr(from, to - from));
                if (!entry.empty())
                    unix_path += (unix_path.empty() ? "" : ";") + entry;
                from = to + 1;
            }
            line += L" " + arg + L" " + quoted(widen(unix_path));
        } else {
            line += L" " + quoted(arg);
        }
    }
    LocalFree(argv);

    // The runner's DOS name: Z: is the Linux root.
    std::wstring program = L"Z:" + std::wstring(runner);
    for (auto& c : program)
        if (c == L'/')
            c = L'\\';
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return 93;
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);

    // The runner always writes a status; ten minutes is far beyond any demo.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 600000; Sleep(20)) {
        FILE* in = _wfopen(status.c_str(), L"rb");
        if (!in)
            continue;
        int code = 0;
        int got = std::fscanf(in, "%d", &code);
        std::fclose(in);
        if (got == 1)
            return code;
    }
    return 94;
}
