// Stands in for the mail client's MAPI32.DLL. MAPISendMail writes what it
// was given to "message.txt" beside the DLL and answers the number in
// "result.txt" there (0 when there is none). Each text is written as the
// hexadecimal of its bytes, or "null".
//
//   session S window W flags F reserved R
//   subject HEX
//   body HEX
//   recipients N | null
//   recipient CLASS NAME ADDRESS          (one line each)
//   files N | null
//   file POSITION PATH NAME               (one line each)
//   acp CODEPAGE
//
// Built without MAPISendMail (NUV_MAPI_NO_ENTRY), it is a MAPI32.DLL that
// lacks the entry.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HMODULE self;

} // namespace

#ifndef NUV_MAPI_NO_ENTRY
namespace {

std::string beside_me(const char* name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return name;
    std::string s(path, n);
    size_t slash = s.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : s.substr(0, slash + 1)) + name;
}

std::string hex(const char* text)
{
    if (!text)
        return "null";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out.empty() ? "-" : out;
}

} // namespace
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

#ifndef NUV_MAPI_NO_ENTRY
extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR window,
                                                           lpMapiMessage message, FLAGS flags,
                                                           ULONG reserved)
{
    std::string r = "session " + std::to_string(session) + " window " + std::to_string(window) +
                    " flags " + std::to_string(flags) + " reserved " + std::to_string(reserved) + "\n";
    if (message) {
        r += "subject " + hex(message->lpszSubject) + "\n";
        r += "body " + hex(message->lpszNoteText) + "\n";
        r += "recipients " + (message->lpRecips ? std::to_string(message->nRecipCount) : "null") + "\n";
        for (ULONG i = 0; message->lpRecips && i < message->nRecipCount; ++i) {
            const MapiRecipDesc& d = message->lpRecips[i];
            r += "recipient " + std::to_string(d.ulRecipClass) + " " + hex(d.lpszName) + " " +
                 hex(d.lpszAddress) + "\n";
        }
        if (message->nRecipCount && !message->lpRecips)
            r += "recipient count " + std::to_string(message->nRecipCount) + " without records\n";
        r += "files " + (message->lpFiles ? std::to_string(message->nFileCount) : "null") + "\n";
        for (ULONG i = 0; message->lpFiles && i < message->nFileCount; ++i) {
            const MapiFileDesc& f = message->lpFiles[i];
            r += "file " + std::to_string(f.nPosition) + " " + hex(f.lpszPathName) + " " +
                 hex(f.lpszFileName) + "\n";
        }
        if (message->nFileCount && !message->lpFiles)
            r += "file count " + std::to_string(message->nFileCount) + " without records\n";
    }
    r += "acp " + std::to_string(GetACP()) + "\n";
    if (FILE* out = std::fopen(beside_me("message.txt").c_str(), "wb")) {
        std::fwrite(r.data(), 1, r.size(), out);
        std::fclose(out);
    }
    ULONG result = 0;
    if (FILE* in = std::fopen(beside_me("result.txt").c_str(), "rb")) {
        char line[32] = {};
        if (std::fgets(line, sizeof line, in))
            result = std::strtoul(line, nullptr, 10);
        std::fclose(in);
    }
    return result;
}
#else
extern "C" __declspec(dllexport) ULONG WINAPI MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG)
{
    return 0;
}
#endif
