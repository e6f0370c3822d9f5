/*
 * timing.h -- one timed run of a benchmark loop: wall time and the calling
 * thread's CPU time (they differ where the engine's helper threads work for
 * the main thread, as in a collection).
 *
 *     velabench::Sample s = velabench::timed([&] { return loop(n) == n; });
 *     if (s.ok) per_call = s.wall / n;
 */
#ifndef VELABENCH_TIMING_H
#define VELABENCH_TIMING_H

#include <chrono>
#include <ctime>

namespace velabench {

struct Sample {
    double wall = 0; /* seconds */
    double cpu = 0;  /* seconds of the calling thread */
    bool ok = false;
};

inline double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* Runs fn() (true: it did what it should) and times it. */
template <class F>
Sample timed(F fn)
{
    Sample s;
    double cpu0 = thread_cpu_seconds();
    auto wall0 = std::chrono::steady_clock::now();
    s.ok = fn();
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    s.cpu = thread_cpu_seconds() - cpu0;
    return s;
}

} // namespace velabench

#endif
