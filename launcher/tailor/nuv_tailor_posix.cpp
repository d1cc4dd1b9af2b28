// nuv-tailor for build machines (Linux): the Windows tool's write and list,
// with its command line, checks and messages (tailoring.h), writing the
// resource section of the copy itself (pe_file.h). explain reads a Windows
// machine's registry and files, so it stays with nuv-tailor.exe.
//
// Arguments are UTF-8; the launch line and CONFIG are stored in code page
// 1252, the ANSI code page the launcher reads them in on Western Windows.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pe_file.h"
#include "shown_text.h"
#include "tailoring.h"

namespace {

const unsigned ansi_code_page = 1252;

// Code page 1252's characters at 0x80-0x9f; the five it leaves free stand
// for themselves, as in Windows' own table.
const char16_t cp1252_high[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

// UTF-8 as UTF-16 units; a byte that is no UTF-8 becomes U+FFFD.
std::wstring utf16(const std::string& s)
{
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = uint8_t(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t code = more == 0 ? c : more == 1 ? c & 0x1f : more == 2 ? c & 0x0f : c & 0x07;
        bool ok = more >= 0 && i + size_t(more) < s.size() + (more == 0);
        for (int k = 1; ok && k <= more; ++k) {
            unsigned char d = uint8_t(s[i + size_t(k)]);
            ok = (d >> 6) == 2;
            code = code << 6 | (d & 0x3f);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || code < least[more] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) {
            out += wchar_t(0xfffd);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out += wchar_t(0xd800 + ((code - 0x10000) >> 10));
            out += wchar_t(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            out += wchar_t(code);
        }
        i += size_t(more) + 1;
    }
    return out;
}

std::string errno_text(int code) { return std::strerror(code); }

// The file a path names, its symbolic links followed: a copy written over a
// link goes to the file the link names, and the link stays. A link whose
// target is missing names where the copy goes.
std::string link_target(std::string path, const std::string& output)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char buffer[4096];
        ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
        if (n <= 0 || size_t(n) == sizeof buffer)
            throw failure{"cannot write " + output + ": " + errno_text(n < 0 ? errno : ENAMETOOLONG)};
        std::string target(buffer, size_t(n));
        size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos)
            target = path.substr(0, slash + 1) + target;
        path = target;
    }
    throw failure{"cannot write " + output + ": " + errno_text(ELOOP)};
}

int write(const write_request& r)
{
    std::vector<resource_item> existing;
    std::string source = open_copy(r.source, existing);
    resource_set result = plan_write(r, source, existing);
    std::vector<resource_item> items;
    for (const auto& [id, bytes] : result)
        items.push_back({id.type, id.name, id.language, bytes});
    std::string copy;
    std::string error = write_pe_resources(source, items, copy);
    if (!error.empty())
        throw failure{"cannot update " + r.output + ": " + error};
    std::vector<resource_item> written;
    error = read_pe_resources(copy, written);
    if (!error.empty() || resource_set_of(written) != result)
        throw failure{"the copy does not read back as written"};

    // Made beside the output and renamed over it: never half a copy.
    std::string target = link_target(r.output, r.output);
    std::string temp = target + ".tmp" + std::to_string(getpid());
    if (!write_bytes(temp, copy, error)) {
        unlink(temp.c_str());
        throw failure{"cannot write " + temp + ": " + error};
    }
    struct stat info;
    // The source's mode, executable wherever it is readable: the copy is a
    // program, whatever the source was unpacked or fetched as.
    mode_t mode = stat(r.source.c_str(), &info) == 0 ? info.st_mode & 0777 : 0755;
    mode |= (mode & 0444) >> 2;
    if (chmod(temp.c_str(), mode) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
        int code = errno;
        unlink(temp.c_str());
        throw failure{"cannot write " + r.output + ": " + errno_text(code)};
    }
    std::printf("wrote %s\n", r.output.c_str());
    return 0;
}

} // namespace

bool read_bytes(const std::string& path, std::string& bytes, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat info;
    if (file && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
        errno = EISDIR;
    }
    if (!file) {
        error = errno_text(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    int code = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (code)
        error = errno_text(code);
    return code == 0;
}

bool write_bytes(const std::string& path, const std::string& bytes, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = errno_text(errno);
        return false;
    }
    // On the disk before it is renamed into place: a crash then leaves the
    // old file or the new one, never an empty one.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
              fsync(fileno(file)) == 0;
    int code = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        error = errno_text(code ? code : errno);
    return ok;
}

std::string arguments::text(int i, const std::string& what) const
{
    std::string out;
    for (wchar_t c : wide[size_t(i)]) {
        int byte = -1;
        if (c < 0x80 || (c >= 0xa0 && c < 0x100))
            byte = int(c);
        for (int k = 0; k < 32 && byte < 0; ++k)
            if (cp1252_high[k] == char16_t(c))
                byte = 0x80 + k;
        if (byte < 0)
            throw failure{what + " " + shown(wide[size_t(i)]) + " holds a character that the ANSI code page (" +
                          std::to_string(ansi_code_page) + ") cannot hold"};
        out += char(byte);
    }
    return out;
}

// File names are the system's bytes, as given.
std::string arguments::path(int i) const { return bytes[size_t(i)]; }

int main(int argc, char** argv)
{
    arguments args;
    for (int i = 0; i < argc; ++i) {
        args.bytes.push_back(argv[i]);
        args.wide.push_back(utf16(argv[i]));
    }
    std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "list" && argc == 3)
            return list_copy(args.path(2));
        if (command == "write")
            return write(parse_write(args));
        if (command == "explain")
            throw failure{"explain reads the Windows registry and files of the machine the copy runs on: run "
                          "nuv-tailor.exe explain there (this nuv-tailor writes and lists copies)"};
        std::fputs(tailor_usage, stderr);
        return 2;
    } catch (const failure& f) {
        std::fprintf(stderr, "nuv-tailor: %s\n", f.text.c_str());
        return 1;
    }
}
