// Figures of the core's hot paths against the plain Win32 calls they stand
// beside, for tools/bench's table.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tmonitor.h"
#include "core/tref_object.h"
#include "core/utf.h"
#include "core/bench/bench_timing.h"

namespace {

// Appends whole sentences of 56 units until there are at least 4000, which gives 72 of them and
// 4032 units.
std::wstring ascii_text()
{
    std::wstring t;
    while (t.size() < 4000)
        t += L"The quick brown fox jumps over the lazy dog. 0123456789 ";
    return t;
}

// Mixes characters of one, two and three UTF-8 bytes. Each repeat has 27 units and 41 bytes, so
// 149 repeats give 4023 units and 6109 bytes.
std::wstring mixed_text()
{
    std::wstring t;
    while (t.size() < 4000)
        t += L"Gr\u00FC\u00DFe aus K\u00F6ln, \u4E1C\u4EAC \u0645\u0631\u062D\u0628\u0627 \u20AC ";
    return t;
}

// Our modified UTF-8 conversions (sizing pass and writing pass, as the
// natives use them) against the system's converters doing the same.
void conversions(const char* name, const std::wstring& text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    // A UTF-16 unit takes at most three bytes in modified UTF-8, so this holds the output of
    // either converter.
    std::vector<char> bytes(n * 3 + 1);
    std::vector<wchar_t> units(n + 1);

    // The figure keeps only a pointer to the label's characters, so the string must stay unchanged
    // until compare_calls has printed its line.
    std::string label = std::string("UTF-16 -> UTF-8, ") + name + " (" + std::to_string(n) + " units)";
    compare_calls({label.c_str(), "WideCharToMultiByte", bench_kind::cost, "<= 1.0"},
        [&] {
            uint64_t len = modified_utf8_length(text.data(), n);
            encode_modified_utf8(text.data(), n, bytes.data());
            // Writing to the volatile sink keeps the computed length in use, so the sizing pass
            // cannot be optimised away.
            sink = sink + len;
        },
        [&] {
            int len = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(n), bytes.data(), len, nullptr, nullptr);
            sink = sink + static_cast<uint64_t>(len);
        });

    uint32_t blen = static_cast<uint32_t>(modified_utf8_length(text.data(), n));
    // Fills the input for both decoders. The texts have no NUL and no surrogate pairs, so modified
    // and standard UTF-8 are the same bytes here and the system's converter can read them.
    encode_modified_utf8(text.data(), n, bytes.data());
    label = std::string("UTF-8 -> UTF-16, ") + name + " (" + std::to_string(blen) + " bytes)";
    compare_calls({label.c_str(), "MultiByteToWideChar", bench_kind::cost, "<= 1.0"},
        [&] {
            uint32_t len = utf16_length_of(bytes.data(), blen);
            decode_modified_utf8(bytes.data(), blen, units.data());
            sink = sink + len;
        },
        [&] {
            int len = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(blen), nullptr, 0);
            MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(blen), units.data(), len);
            sink = sink + static_cast<uint64_t>(len);
        });
}

} // namespace

int main()
{
    conversions("ASCII", ascii_text());
    conversions("mixed", mixed_text());

    // The creation reference is kept until the end, so the measured pairs move the count between 1
    // and 2 and never destroy the object.
    tref_object* object = new tref_object();
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Captures by reference: the copies passed to the three comparisons use this one critical
    // section, which must not itself be copied.
    auto bare = [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    };
    compare_calls({"add_ref + release", "critical section pair", bench_kind::cost, nullptr},
        [&] {
            add_ref(object);
            release(object);
        },
        bare);

    tmonitor monitor;
    compare_calls({"tmonitor enter + exit, uncontended", "critical section pair", bench_kind::cost, nullptr},
        [&] {
            monitor.enter();
            monitor.exit();
        },
        bare);
    // Held by this thread during the whole comparison, so each enter inside is a nested one; the
    // exit afterwards balances it.
    monitor.enter();
    compare_calls({"tmonitor re-entry by the owner", "critical section pair", bench_kind::cost, nullptr},
        [&] {
            monitor.enter();
            monitor.exit();
        },
        bare);
    monitor.exit();

    DeleteCriticalSection(&cs);
    release(object);
    return 0;
}
