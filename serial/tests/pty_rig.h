// The test's side of a pty-backed serial port (tests/pty-port-run): the
// port's name, and the other end opened as a port of its own with short
// time-outs, so every wait is bounded.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

struct pty_rig {
    std::string port_name;
    HANDLE peer = INVALID_HANDLE_VALUE;

    pty_rig()
    {
        const char* port = std::getenv("NUV_SERIAL_PORT");
        const char* peer_name = std::getenv("NUV_SERIAL_PEER");
        if (!port || !peer_name)
            return;
        port_name = port;
        peer = CreateFileA(peer_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (peer == INVALID_HANDLE_VALUE)
            return;
        COMMTIMEOUTS t = {0, 0, 20, 0, 1000};
        SetCommTimeouts(peer, &t);
    }
    ~pty_rig()
    {
        if (peer != INVALID_HANDLE_VALUE)
            CloseHandle(peer);
    }
    bool ready() const { return peer != INVALID_HANDLE_VALUE; }

    bool write(const void* bytes, size_t n)
    {
        const char* p = static_cast<const char*>(bytes);
        DWORD start = GetTickCount();
        while (n > 0 && GetTickCount() - start < 10000) {
            DWORD done = 0;
            if (!WriteFile(peer, p, static_cast<DWORD>(n), &done, nullptr))
                return false;
            p += done;
            n -= done;
        }
        return n == 0;
    }
    // Up to n bytes, reading until n arrived or timeout_ms passed.
    std::vector<unsigned char> read(size_t n, DWORD timeout_ms = 5000)
    {
        std::vector<unsigned char> got;
        std::vector<unsigned char> chunk(65536);
        DWORD start = GetTickCount();
        while (got.size() < n && GetTickCount() - start < timeout_ms) {
            DWORD done = 0;
            DWORD want = static_cast<DWORD>(std::min(n - got.size(), chunk.size()));
            if (!ReadFile(peer, chunk.data(), want, &done, nullptr))
                break;
            got.insert(got.end(), chunk.begin(), chunk.begin() + done);
        }
        return got;
    }
};
