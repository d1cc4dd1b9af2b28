// Reading a 64 MiB file in 64 KiB pieces through FileRandomStream against
// raw ReadFile on the same file, in one run. Prints the time per pass and
// the throughput of the stream as a share of the raw calls'.
#include <windows.h>

#include <cstdio>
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
    int64_t raw_total = 0, stream_total = 0;
    auto raw_pass = [&] {
        SetFilePointer(raw, 0, nullptr, FILE_BEGIN);
        DWORD n = 0;
        while (ReadFile(raw, buffer.data(), piece, &n, nullptr) && n > 0)
            raw_total += n;
    };
    auto stream_pass = [&] {
        stream->setPosition(0);
        int32_t n;
        while ((n = stream->read(buffer.data(), piece)) > 0)
            stream_total += n;
    };
    // Warm the cache, then alternate so both see the same machine.
    raw_pass();
    stream_pass();
    double raw_ns = 1e300, stream_ns = 1e300;
    for (int round = 0; round < 8; ++round) {
        double r = per_call(1, raw_pass);
        double s = per_call(1, stream_pass);
        raw_ns = r < raw_ns ? r : raw_ns;
        stream_ns = s < stream_ns ? s : stream_ns;
    }
    if (raw_total != stream_total || raw_total % file_size != 0) {
        std::printf("passes read different amounts: %lld %lld\n", (long long)raw_total, (long long)stream_total);
        return 1;
    }
    report("64 MiB pass in 64 KiB reads (time)", stream_ns, raw_ns);
    std::printf("%-44s %5.3f of raw throughput (goal >= 0.95)\n", "FileRandomStream read throughput",
                raw_ns / stream_ns);
    // Where the time of a read goes: the lock pair every transfer takes, and
    // the closed-flag test of checkAccess.
    double lock_ns = per_call(20000, [&] {
        stream->operationLock.acquire();
        stream->operationLock.release();
    });
    double flag_ns = per_call(20000, [&] { sink = stream->isClosed(); });
    double read_ns = raw_ns / double(file_size / piece);
    std::printf("per 64 KiB read: raw ReadFile %.0f ns, operation lock pair %.0f ns, closed test %.0f ns\n",
                read_ns, lock_ns, flag_ns);
    stream->close();
    release(stream);
    CloseHandle(raw);
    DeleteFileW(path.c_str());
    return 0;
}
