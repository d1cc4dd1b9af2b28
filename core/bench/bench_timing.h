// Timing for the benchmark programs: best-of-five nanoseconds per call and
// one line per figure with its ratio to a baseline measured in the same run.
#ifndef NUV_BENCH_TIMING_H
#define NUV_BENCH_TIMING_H

#include <windows.h>

#include <cstdint>
#include <cstdio>

// Inline: a program that uses only some of these gets no unused warning.
namespace {

volatile uint64_t sink;

inline double now_ns()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1e9 / static_cast<double>(freq.QuadPart);
}

// Nanoseconds per call of f, best of five rounds of n calls.
template <class F> double per_call(int n, F f)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        double start = now_ns();
        for (int i = 0; i < n; ++i)
            f();
        double t = (now_ns() - start) / n;
        if (t < best)
            best = t;
    }
    return best;
}

inline void report(const char* what, double ours, double baseline)
{
    std::printf("%-44s ours %9.1f ns  baseline %9.1f ns  ratio %5.2f\n", what, ours, baseline,
                ours / baseline);
}

} // namespace

#endif
