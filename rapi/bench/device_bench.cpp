// Reading a 16 MiB device file in 64 KiB reads: through RapiFileRandomStream
// against a bare CeReadFile loop on the emulated device, for tools/bench's
// table (a ratio of 1.00: the stream costs nothing over the raw calls).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/bench/bench_timing.h"
#include "rapi/rapi_binding.h"
#include "rapi/rapi_file_stream.h"

namespace {

// The size has to be a whole multiple of chunk, here 256 blocks, because make_sandbox writes only
// full blocks and main expects exactly this total.
const DWORD file_size = 16u << 20;
const DWORD chunk = 64u << 10;

// Directories left from an earlier run are reused: the results of CreateDirectoryW are ignored,
// and a directory that is really missing shows when the file cannot be created.
bool make_sandbox(std::wstring& sandbox)
{
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH)
        return false;
    sandbox = std::wstring(temp) + L"nuv-device-bench";
    CreateDirectoryW(sandbox.c_str(), nullptr);
    CreateDirectoryW((sandbox + L"\\files").c_str(), nullptr);
    DeleteFileW((sandbox + L"\\control.txt").c_str());
    HANDLE f = CreateFileW((sandbox + L"\\files\\bench.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    std::unique_ptr<char[]> block(new char[chunk]);
    for (DWORD i = 0; i < chunk; ++i)
        block[i] = static_cast<char>(i * 31);
    bool ok = true;
    for (DWORD done = 0; ok && done < file_size; done += chunk) {
        DWORD n = 0;
        ok = WriteFile(f, block.get(), chunk, &n, nullptr) && n == chunk;
    }
    CloseHandle(f);
    // Set only after the file is complete, and before main loads the RAPI library.
    return ok && SetEnvironmentVariableW(L"NUV_RAPI_DEVICE", sandbox.c_str());
}

// A successful read of 0 bytes marks the end of the file. A failed read ends the loop as well, so
// an error shows only as a total that is too small.
uint64_t raw_read(char* buffer)
{
    HANDLE f = rapiFunctions.CeCreateFile(L"\\bench.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    uint64_t total = 0;
    DWORD n = 0;
    while (rapiFunctions.CeReadFile(f, buffer, chunk, &n, nullptr) && n > 0)
        total += n;
    rapiFunctions.CeCloseHandle(f);
    return total;
}

// Opens, reads and closes on each pass with the same buffer and block size as raw_read, so the
// timed difference is the stream's own cost. A failed open gives 0.
uint64_t stream_read(char* buffer)
{
    tref_ptr<RapiFileRandomStream> stream(new RapiFileRandomStream());
    uint64_t total = 0;
    if (stream->open(L"\\bench.bin", "r")) {
        int32_t n;
        while ((n = stream->read(buffer, static_cast<int32_t>(chunk))) > 0)
            total += static_cast<uint64_t>(n);
        stream->close();
    }
    return total;
}

} // namespace

int main()
{
    std::wstring sandbox;
    if (!make_sandbox(sandbox)) {
        std::printf("device-bench: cannot make the sandbox file\n");
        return 1;
    }
    // The directory has to be on the search path before loadRapiLibrary runs.
    AddDllDirectory(NUV_DEVICE_DIR);
    if (!loadRapiLibrary() || rapiFunctions.CeRapiInit() != S_OK) {
        std::printf("device-bench: the emulated device does not answer\n");
        return 1;
    }
    std::unique_ptr<char[]> buffer(new char[chunk]);
    // One pass of each reader is checked before timing, because a reader that stopped early would
    // look fast; it also means that neither timed side is the first to touch the file.
    if (raw_read(buffer.get()) != file_size || stream_read(buffer.get()) != file_size) {
        std::printf("device-bench: a read came up short\n");
        return 1;
    }
    // Rounds of a second: a pass takes about 25 ms, and each call to the
    // emulated device's files is swayed by the machine's other work.
    compare_calls({"RapiFileRandomStream, 16 MiB in 64 KiB reads", "CeReadFile loop", bench_kind::throughput,
                   ">= 0.95", 1000},
                  [&] { sink = stream_read(buffer.get()); }, [&] { sink = raw_read(buffer.get()); });
    rapiFunctions.CeRapiUninit();
    // Only the large file is removed; the sandbox directories stay for the next run.
    DeleteFileW((sandbox + L"\\files\\bench.bin").c_str());
    return 0;
}
