// Includes the timing header and uses none of it: a helper that only some
// benchmarks need must not warn in the others.
#include "core/bench/bench_timing.h"
