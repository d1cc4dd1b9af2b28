// Reading a 64 MiB file in 64 KiB pieces through FileRandomStream against
// raw ReadFile on the same file: the stream's throughput as a share of the
// raw calls', and where a read's extra time goes, for tools/bench.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bench/bench_timing.h"
#include "core/tbuffer.h"
#include "files/file_stream.h"
#include "files/fs_calls.h"

namespace {

const int32_t piece = 64 * 1024;
const int64_t file_size = 64LL * 1024 * 1024;

bool make_file(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> block(piece);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    for (int64_t done = 0; done < file_size; done += piece) {
        DWORD n = 0;
        if (!WriteFile(h, block.data(), piece, &n, nullptr) || n != DWORD(piece)) {
            CloseHandle(h);
            return false;
        }
    }
    CloseHandle(h);
    return true;
}

} // namespace

int main()
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"nuv_files_bench.bin";
    if (!make_file(path.c_str())) {
        std::printf("cannot write %ls\n", path.c_str());
        return 1;
    }
    tutf_buffer utf8;
    utf8.append_utf16(path.c_str());
    std::vector<char> buffer(piece);

    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    auto* stream = new FileRandomStream;
    if (raw == INVALID_HANDLE_VALUE || !stream->open(utf8.text(), "r")) {
        std::printf("cannot open %ls\n", path.c_str());
        return 1;
    }
    // A pass that comes up short ends the run: the figure would compare unequal work.
    auto whole = [](int64_t total) {
        if (total != file_size) {
            std::printf("a pass read %lld bytes of %lld\n", (long long)total, (long long)file_size);
            std::exit(1);
        }
    };
    auto raw_pass = [&] {
        SetFilePointer(raw, 0, nullptr, FILE_BEGIN);
        DWORD n = 0;
        int64_t total = 0;
        while (ReadFile(raw, buffer.data(), piece, &n, nullptr) && n > 0)
            total += n;
        whole(total);
    };
    // One read of the file's first piece, for the per-read figures.
    auto raw_read = [&] {
        SetFilePointer(raw, 0, nullptr, FILE_BEGIN);
        DWORD n = 0;
        ReadFile(raw, buffer.data(), piece, &n, nullptr);
        sink = sink + n;
    };
    auto stream_pass = [&] {
        stream->setPosition(0);
        int32_t n;
        int64_t total = 0;
        while ((n = stream->read(buffer.data(), piece)) > 0)
            total += n;
        whole(total);
    };
    compare_calls({"FileRandomStream, 64 MiB in 64 KiB reads", "ReadFile loop", bench_kind::throughput, ">= 0.95"},
                  stream_pass, raw_pass);
    // Where the time of a read goes beside the raw call: the lock pair every
    // transfer takes, and the closed-flag test of checkAccess.
    compare_calls({"operation lock pair", "one 64 KiB ReadFile", bench_kind::cost, nullptr},
        [&] {
            stream->operationLock.acquire();
            stream->operationLock.release();
        },
        [&] { raw_read(); });
    compare_calls({"closed test", "one 64 KiB ReadFile", bench_kind::cost, nullptr},
        [&] { sink = stream->isClosed(); }, [&] { raw_read(); });
    stream->close();
    release(stream);
    CloseHandle(raw);
    DeleteFileW(path.c_str());
    return 0;
}
