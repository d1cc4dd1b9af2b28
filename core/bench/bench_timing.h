// Timing for the benchmark programs: a figure compares our code (A) with the
// plain calls it stands beside (B) in interleaved rounds, each side of a round
// doing enough calls to last a measurable time, and prints one "figure|" line
// per figure. tools/bench turns the lines into its table (ratio, median,
// spread, goal); the statistics live there, in one place.
#ifndef NUV_BENCH_TIMING_H
#define NUV_BENCH_TIMING_H

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// How the table reads a figure: cost is our time over the baseline's (lower
// is better), throughput the baseline's time over ours (higher is better).
enum class bench_kind { cost, throughput };

struct bench_figure {
    const char* name;
    const char* versus;
    bench_kind kind;
    // "<= 1.3", ">= 0.95"; null: no goal, the figure is for information.
    const char* goal;
    // A side's least time in a round; 0: NUV_BENCH_ROUND_MS (200 by default).
    double round_ms = 0;
};

inline int bench_env(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// Rounds per figure: NUV_BENCH_ROUNDS, 16 by default (an even count, so each
// side goes first equally often).
inline int bench_rounds()
{
    return bench_env("NUV_BENCH_ROUNDS", 16);
}

inline double bench_round_ns(const bench_figure& f)
{
    double ms = bench_env("NUV_BENCH_ROUND_MS", 200);
    if (f.round_ms > ms && !std::getenv("NUV_BENCH_ROUND_MS"))
        ms = f.round_ms;
    return ms * 1e6;
}

// Calls for one side's round to last at least target ns (a fifth more, so a
// machine that speeds up later still gives rounds of the least time).
// round(n) does n calls and returns the nanoseconds they took.
template <class R> long bench_calls_for(R& round, double target)
{
    long n = 1;
    for (;;) {
        double t = round(n);
        if (t >= target || n >= 1000000000L)
            return n;
        double scale = t > 0 ? target * 1.2 / t : 1000.0;
        if (scale > 1000.0)
            scale = 1000.0;
        long next = static_cast<long>(static_cast<double>(n) * scale) + 1;
        if (t * scale >= target)
            return next;
        n = next;
    }
}

// One line for tools/bench: the figure, then each round's nanoseconds per
// call of A and of B, in the order the rounds ran.
inline void print_figure(const bench_figure& f, const std::vector<double>& ours, const std::vector<double>& base)
{
    std::string line = std::string("figure|") + f.name + "|" + f.versus + "|" +
                       (f.kind == bench_kind::cost ? "cost" : "throughput") + "|" + (f.goal ? f.goal : "-") + "|";
    char pair[64];
    for (size_t i = 0; i < ours.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%s%.6g:%.6g", i ? "," : "", ours[i], base[i]);
        line += pair;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The figure of two sides: ours(n) and base(n) each do n calls and return
// the nanoseconds those took (the wall time, or what the calls measured of
// themselves). After a warm-up call of each, the call counts are set so a
// round lasts its least time on each side; then the rounds alternate which
// side goes first, so a drift of the machine weighs on both alike.
template <class A, class B> void compare_rounds(const bench_figure& f, A ours, B base)
{
    ours(1);
    base(1);
    const double target = bench_round_ns(f);
    long n_ours = bench_calls_for(ours, target);
    long n_base = bench_calls_for(base, target);
    std::vector<double> a, b;
    for (int round = 0, rounds = bench_rounds(); round < rounds; ++round) {
        double ta, tb;
        if (round % 2 == 0) {
            ta = ours(n_ours);
            tb = base(n_base);
        } else {
            tb = base(n_base);
            ta = ours(n_ours);
        }
        a.push_back(ta / static_cast<double>(n_ours));
        b.push_back(tb / static_cast<double>(n_base));
    }
    print_figure(f, a, b);
}

// n calls of f, timed as a whole.
template <class F> auto bench_timed(F f)
{
    return [f](long n) mutable {
        double start = now_ns();
        for (long i = 0; i < n; ++i)
            f();
        return now_ns() - start;
    };
}

// The usual figure: each side a call whose wall time counts.
template <class A, class B> void compare_calls(const bench_figure& f, A ours, B base)
{
    compare_rounds(f, bench_timed(ours), bench_timed(base));
}

} // namespace

#endif
