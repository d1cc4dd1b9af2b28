// A fresh directory under the temporary folder with a non-ASCII name,
// removed with what the test made in it.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

#include "core/tbuffer.h"
#include "files/fs_calls.h"

struct temp_dir {
    explicit temp_dir(const char* name = "nuv files d\xC3\xA9j\xC3\xA0 \xC3\x9F")
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        tutf_buffer b;
        b.append_utf16(base);
        b.append_text(name);
        b.append_number(int32_t(GetCurrentProcessId()));
        path = b.text();
        fs_create_directory(path.c_str());
    }
    ~temp_dir()
    {
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            fs_delete_file(it->c_str());
        fs_remove_directory(path.c_str());
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // A path in the directory, deleted at the end.
    std::string file(const std::string& name)
    {
        files.push_back(path + "\\" + name);
        return files.back();
    }
    // A file of the given contents.
    std::string file_with(const std::string& name, const std::string& contents)
    {
        std::string f = file(name);
        HANDLE h = fs_create_file(f.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        DWORD n = 0;
        WriteFile(h, contents.data(), DWORD(contents.size()), &n, nullptr);
        CloseHandle(h);
        return f;
    }
    std::string contents(const std::string& f)
    {
        std::string s;
        HANDLE h = fs_create_file(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n)
            s.append(buf, n);
        CloseHandle(h);
        return s;
    }

    std::string path;
    std::vector<std::string> files;
};
