// Throughput of 1 MiB through a serial port's stream against raw ReadFile
// and WriteFile loops on the same device handle, both ways, on a pty pair
// (run through serial/tests/pty-port-run: NUV_SERIAL_PORT is the port,
// NUV_SERIAL_PEER the other end), for tools/bench.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/bench/bench_timing.h"
#include "serial/serial_port.h"
#include "serial/sp_stream.h"

namespace {

constexpr DWORD total = 1 << 20;
constexpr DWORD chunk = 64 * 1024;

HANDLE peer;

// The other end takes everything sent, or sends the whole block.
void drain_peer()
{
    std::vector<char> buffer(chunk);
    DWORD got = 0;
    while (got < total) {
        DWORD n = 0;
        if (!ReadFile(peer, buffer.data(), chunk, &n, nullptr))
            return;
        got += n;
    }
}

void feed_peer(const std::vector<char>& data)
{
    DWORD sent = 0;
    while (sent < total) {
        DWORD n = 0;
        if (!WriteFile(peer, data.data() + sent, total - sent, &n, nullptr))
            return;
        sent += n;
    }
}

// One transfer of the whole block: the peer takes (or gives) it on a thread
// of its own while transfer moves it through the port.
template <class F> void run_once(bool writing, const std::vector<char>& data, F& transfer)
{
    std::thread other(writing ? std::thread(drain_peer) : std::thread(feed_peer, std::cref(data)));
    transfer();
    other.join();
}

// A pass lasts 20 to 200 ms and swings with the scheduling of the two
// threads and the tty's small buffer: rounds of a second average that out.
template <class R, class S>
void compare(const char* what, const char* versus, bool writing, const std::vector<char>& data, R raw, S stream)
{
    bench_figure f{what, versus, bench_kind::throughput, ">= 0.9", 1000};
    compare_calls(f, [&] { run_once(writing, data, stream); }, [&] { run_once(writing, data, raw); });
}

} // namespace

int main()
{
    const char* port_name = std::getenv("NUV_SERIAL_PORT");
    const char* peer_name = std::getenv("NUV_SERIAL_PEER");
    if (!port_name || !peer_name) {
        std::fprintf(stderr, "run through serial/tests/pty-port-run\n");
        return 2;
    }
    peer = CreateFileA(peer_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    COMMTIMEOUTS t = {0, 0, 10, 0, 1};
    SetCommTimeouts(peer, &t);
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings settings;
    settings.portName.append_text(port_name);
    settings.baudRate = 115200;
    if (peer == INVALID_HANDLE_VALUE || !port->open(settings)) {
        std::fprintf(stderr, "cannot open the pty pair\n");
        return 1;
    }
    tref_ptr<spStream> stream(port->getStream());
    HANDLE device = port->portHandle;
    std::vector<char> data(total);
    for (DWORD i = 0; i < total; ++i)
        data[i] = static_cast<char>(i * 131 + 7);
    std::vector<char> into(chunk);

    compare("spStream write, 1 MiB", "WriteFile loop", true, data,
        [&] {
            DWORD sent = 0;
            while (sent < total) {
                DWORD n = 0;
                if (!WriteFile(device, data.data() + sent, total - sent, &n, nullptr))
                    std::exit(1);
                sent += n;
            }
        },
        [&] {
            if (!stream->write(data.data(), static_cast<int32_t>(total)))
                std::exit(1);
        });
    compare("spStream read, 1 MiB", "ReadFile loop", false, data,
        [&] {
            DWORD got = 0;
            while (got < total) {
                DWORD n = 0;
                if (!ReadFile(device, into.data(), chunk, &n, nullptr))
                    std::exit(1);
                got += n;
            }
        },
        [&] {
            DWORD got = 0;
            while (got < total) {
                int32_t n = stream->read(into.data(), static_cast<int32_t>(chunk));
                if (n <= 0)
                    std::exit(1);
                got += static_cast<DWORD>(n);
            }
        });
    port->closePort();
    CloseHandle(peer);
    return 0;
}
