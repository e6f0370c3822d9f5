/*
 * floor_bench.h -- the floor the end-to-end benchmarks are measured
 * against: a script native that sends one message to a device that does
 * nothing and returns its one value in a one-element array.  No bridge of
 * this shape (script call, argument text, one host message, a script
 * array back) can cost less.
 *
 *     velabench::floor_install(cx, global);          // defines floorcall(text)
 *     double per_s = velabench::floor_rate(js);      // calls per second, measured now
 */
#ifndef VELABENCH_FLOOR_BENCH_H
#define VELABENCH_FLOOR_BENCH_H

#include "jsapi.h"
#include "zhost/world.h"

namespace velabench {

/* Defines floorcall(text) -> [0] and the loop floor_loop(n) -> calls that gave [0]. */
bool floor_install(zhost::ScriptObject &js);

/* Runs floor_loop(n) once inside a request bracket; its result, or -1 when the call failed. */
long floor_run(zhost::ScriptObject &js, long n);

/* Calls per second of the floor: the best of several short timed runs. */
double floor_rate(zhost::ScriptObject &js);

}  // namespace velabench

#endif
