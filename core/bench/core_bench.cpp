// Figures of the core's hot paths against the plain Win32 calls they stand
// beside, measured in one run and printed as ratios (ours / baseline).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tmonitor.h"
#include "core/tref_object.h"
#include "core/utf.h"
#include "core/bench/bench_timing.h"

namespace {

std::wstring ascii_text()
{
    std::wstring t;
    while (t.size() < 4000)
        t += L"The quick brown fox jumps over the lazy dog. 0123456789 ";
    return t;
}

std::wstring mixed_text()
{
    std::wstring t;
    while (t.size() < 4000)
        t += L"Gr\u00FC\u00DFe aus K\u00F6ln, \u4E1C\u4EAC \u0645\u0631\u062D\u0628\u0627 \u20AC ";
    return t;
}

void conversions(const char* name, const std::wstring& text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::vector<char> bytes(n * 3 + 1);
    std::vector<wchar_t> units(n + 1);
    const int iterations = 2000;

    double ours_enc = per_call(iterations, [&] {
        uint64_t len = modified_utf8_length(text.data(), n);
        encode_modified_utf8(text.data(), n, bytes.data());
        sink = sink + len;
    });
    double win_enc = per_call(iterations, [&] {
        int len = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(n), bytes.data(), len, nullptr, nullptr);
        sink = sink + static_cast<uint64_t>(len);
    });
    std::string label = std::string("UTF-16 -> UTF-8, ") + name + " (" + std::to_string(n) + " units)";
    report(label.c_str(), ours_enc, win_enc);

    uint32_t blen = static_cast<uint32_t>(modified_utf8_length(text.data(), n));
    encode_modified_utf8(text.data(), n, bytes.data());
    double ours_dec = per_call(iterations, [&] {
        uint32_t len = utf16_length_of(bytes.data(), blen);
        decode_modified_utf8(bytes.data(), blen, units.data());
        sink = sink + len;
    });
    double win_dec = per_call(iterations, [&] {
        int len = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(blen), nullptr, 0);
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(blen), units.data(), len);
        sink = sink + static_cast<uint64_t>(len);
    });
    label = std::string("UTF-8 -> UTF-16, ") + name + " (" + std::to_string(blen) + " bytes)";
    report(label.c_str(), ours_dec, win_dec);
}

} // namespace

int main()
{
    std::printf("core benchmarks (ratio < 1: ours is faster)\n");
    conversions("ASCII", ascii_text());
    conversions("mixed", mixed_text());

    const int n = 2000000;
    tref_object* object = new tref_object();
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    double pair = per_call(n, [&] {
        add_ref(object);
        release(object);
    });
    double bare = per_call(n, [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    });
    report("add_ref + release", pair, bare);

    tmonitor monitor;
    double monitor_pair = per_call(n / 4, [&] {
        monitor.enter();
        monitor.exit();
    });
    report("tmonitor enter + exit, uncontended", monitor_pair, bare);
    monitor.enter();
    double reentry = per_call(n, [&] {
        monitor.enter();
        monitor.exit();
    });
    monitor.exit();
    report("tmonitor re-entry by the owner", reentry, bare);

    DeleteCriticalSection(&cs);
    release(object);
    return 0;
}
