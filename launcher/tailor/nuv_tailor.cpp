// nuv-tailor (Windows): writes an application's launch line, CONFIG, splash
// bitmaps, icon, version information and manifest into a copy of the
// launcher, lists what a copy holds and explains how it would start here.
// The command line and its checks are shared with the tool for build
// machines (tailoring.h); this one writes through Windows' resource calls.
//
//   nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]
//                    [--config TEXT] [--splash NAME BITMAP.bmp]... [--icon FILE.ico]
//                    [--version KEY=VALUE]... [--manifest FILE] [--strict]
//   nuv-tailor list FILE.exe
//   nuv-tailor explain [--json] COPY.exe [ARGS...]
//
// A write is checked before anything is written: the output file appears only
// when the whole copy was made and reads back as asked. What is allowed but
// likely a mistake (a key the launcher does not read, a cut bitmap) is
// told as a warning on standard error; --strict refuses it instead.
//
// Exit codes: 0 done, 1 refused or failed, 2 usage; explain: 0 the copy
// would start a VM, 3 it would start one but a file it needs is missing or
// a warning applies, 2 it would show a message box, 1 explain's own errors.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_io.h"
#include "explain.h"
#include "pe_file.h"
#include "pe_resources.h"
#include "shown_text.h"
#include "tailoring.h"

bool read_bytes(const std::string& path, std::string& bytes, std::string& error)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = system_error_text(GetLastError());
        return false;
    }
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.append(buffer, got);
    DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok)
        error = system_error_text(code);
    return ok;
}

bool write_bytes(const std::string& path, const std::string& bytes, std::string& error)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = system_error_text(GetLastError());
        return false;
    }
    DWORD put = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
    DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok)
        error = system_error_text(code);
    return ok;
}

std::string arguments::text(int i, const std::string& what) const
{
    const std::wstring& w = wide[size_t(i)];
    std::string out(w.size() * 4 + 1, '\0');
    int n = w.empty() ? 0
                      : WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), &out[0], int(out.size()), nullptr,
                                            nullptr);
    out.resize(size_t(n));
    // A character the code page cannot hold would come back as another.
    std::wstring back(w.size() + 1, L'\0');
    int m = out.empty() ? 0
                        : MultiByteToWideChar(CP_ACP, 0, out.data(), int(out.size()), &back[0], int(back.size()));
    back.resize(size_t(m));
    if (back != w)
        throw failure{what + " " + shown(w) + " holds a character that the ANSI code page (" +
                      std::to_string(GetACP()) + ") cannot hold"};
    return out;
}

// The file calls here are the ANSI ones.
std::string arguments::path(int i) const { return text(i, "the file name"); }

namespace {

// A type or name as read_resources gives it ("#n" for numeric ids, n at
// most 65535; the reader refuses names that start with #) in the form the
// resource calls take.
LPCSTR resource_arg(const std::string& id)
{
    if (id.size() > 1 && id.size() <= 6 && id[0] == '#' && id.find_first_not_of("0123456789", 1) == std::string::npos)
        return MAKEINTRESOURCEA(std::stoul(id.substr(1)) & 0xffff);
    return id.c_str();
}

int write(const write_request& r)
{
    std::vector<resource_item> existing;
    std::string source = open_copy(r.source, existing);
    resource_set result = plan_write(r, source, existing);

    std::string temp = r.output + ".tmp" + std::to_string(GetCurrentProcessId());
    auto discard = [&](const std::string& why) {
        DeleteFileA(temp.c_str());
        return failure{why};
    };
    // The update would keep a signature it breaks: it goes first.
    std::string bytes = source, error;
    pe_without_certificate(bytes);
    if (!write_bytes(temp, bytes, error))
        throw discard("cannot write " + temp + ": " + error);
    // The whole resource set is written anew: Wine keeps a file's resources
    // that an update deletes.
    HANDLE update = BeginUpdateResourceA(temp.c_str(), TRUE);
    if (!update)
        throw discard("cannot update " + r.output + ": " + system_error_text(GetLastError()));
    bool ok = true;
    for (const auto& item : result)
        ok = ok && UpdateResourceA(update, resource_arg(item.first.type), resource_arg(item.first.name),
                                   item.first.language, const_cast<char*>(item.second.data()),
                                   DWORD(item.second.size()));
    DWORD update_error = ok ? 0 : GetLastError();
    if (!EndUpdateResourceA(update, !ok) || !ok)
        throw discard("cannot update " + r.output + ": " + system_error_text(ok ? GetLastError() : update_error));
    // The update keeps the checksum of the file before it.
    if (!read_bytes(temp, bytes, error))
        throw discard("cannot read back " + r.output + ": " + error);
    if (pe_refresh_checksum(bytes) && !write_bytes(temp, bytes, error))
        throw discard("cannot write " + r.output + ": " + error);

    // Read the copy back, as Windows reads it: it must hold exactly that set.
    std::vector<resource_item> written;
    if (!read_resources(temp, written, error))
        throw discard("cannot read back " + r.output + ": " + error);
    if (resource_set_of(written) != result)
        throw discard("the copy does not read back as written");
    if (!MoveFileExA(temp.c_str(), r.output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        throw discard("cannot write " + r.output + ": " + system_error_text(GetLastError()));
    std::printf("wrote %s\n", r.output.c_str());
    return 0;
}

// ARGS are passed on as the copy would get them: the rest of this program's
// command line, unchanged.
int explain(const arguments& args)
{
    int at = 2;
    bool json = at < args.count() && args.wide[size_t(at)] == L"--json";
    if (json)
        ++at;
    if (at >= args.count())
        throw failure{"explain needs a launcher copy"};
    const std::wstring& copy = args.wide[size_t(at)];
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    for (int skipped = 1; skipped <= at; ++skipped)
        user_text = skip_argument(user_text);
    explanation e;
    std::string error;
    if (!explain_copy(copy, user_text, e, error))
        throw failure{"cannot read " + error};
    // To a console as its characters; to a file or pipe the UTF-8 bytes, in
    // lines as before.
    const std::string text = json ? explanation_json(e) : explanation_text(e);
    if (is_console(GetStdHandle(STD_OUTPUT_HANDLE)))
        write_text(GetStdHandle(STD_OUTPUT_HANDLE), text);
    else
        std::fputs(text.c_str(), stdout);
    return e.tool_exit_code();
}

} // namespace

// Wide arguments: --version values keep every Unicode character.
int wmain(int argc, wchar_t** argv)
{
    arguments args;
    args.wide.assign(argv, argv + argc);
    std::wstring command = argc > 1 ? argv[1] : L"";
    try {
        if (command == L"list" && argc == 3)
            return list_copy(args.path(2));
        if (command == L"write")
            return write(parse_write(args));
        if (command == L"explain")
            return explain(args);
        std::fputs(tailor_usage, stderr);
        return 2;
    } catch (const failure& f) {
        std::fprintf(stderr, "nuv-tailor: %s\n", f.text.c_str());
        return 1;
    }
}
