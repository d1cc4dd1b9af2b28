// link_reader OUTPUT LINK...
// Loads each shortcut through IShellLinkW and IPersistFile::Load and writes
// to OUTPUT (UTF-8) one line per link: target, arguments, working
// directory, description and hotkey (decimal), separated by tabs; or
// "error" and the failed step's HRESULT in hex.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    // The length -1 makes the count include the terminator, so "abc" gives n = 4 and a string of 3
    // bytes. A failed conversion gives 0 and ends as an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    // This writes n bytes, one more than the string's size; the extra one is a zero that lands on
    // the string's own terminator.
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], n, nullptr, nullptr);
    return bytes;
}

std::string error(const char* step, HRESULT hr)
{
    char text[64];
    std::snprintf(text, sizeof text, "error\t%s\t%08lx", step, static_cast<unsigned long>(hr));
    return text;
}

// COM must be initialised on the calling thread, which wmain does before its loop. The interfaces
// obtained here are released on every way out.
std::string read_link(const wchar_t* path)
{
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr))
        return error("create", hr);
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(hr)) {
        link->Release();
        return error("query", hr);
    }
    hr = file->Load(path, STGM_READ);
    // Released before the result is looked at, so the failure branch has just the link left to
    // release.
    file->Release();
    if (FAILED(hr)) {
        link->Release();
        return error("load", hr);
    }
    // The results of the getters below are not checked; a getter that writes nothing leaves its
    // column empty.
    wchar_t target[1024] = L"", arguments[1024] = L"", directory[1024] = L"", description[1024] = L"";
    WORD hotkey = 0;
    // SLGP_RAWPATH gives the target as stored, with environment variables left unexpanded.
    link->GetPath(target, 1024, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, 1024);
    link->GetWorkingDirectory(directory, 1024);
    link->GetDescription(description, 1024);
    link->GetHotkey(&hotkey);
    link->Release();
    // The hotkey holds the key code in its low byte and the modifiers in its high byte: Ctrl+Alt+A
    // is 0x0641, printed as 1601.
    return utf8(target) + "\t" + utf8(arguments) + "\t" + utf8(directory) + "\t" + utf8(description) +
           "\t" + std::to_string(hotkey);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    CoInitialize(nullptr);
    std::string out;
    // A link that fails adds its error line and the loop goes on, so line k of the output belongs
    // to link k.
    for (int i = 2; i < argc; ++i)
        out += read_link(argv[i]) + "\n";
    CoUninitialize();
    HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
