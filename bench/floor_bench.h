/*
 * floor_bench.h -- the floor the end-to-end benchmarks are measured
 * against: a script native that sends one message to a device that does
 * nothing and returns its one value in a one-element array.  No bridge of
 * this shape (script call, argument text, one host message, a script
 * array back) can cost less.
 *
 * A second floor, floormust(text), adds what every request must do besides
 * (intern the request's name, make one string object).
 *
 *     velabench::floor_install(js);                           // floorcall, floormust, their loops
 *     long ok = velabench::loop_run(js, "floor_loop", 20000); // 20000 when all gave [0]
 */
#ifndef VELABENCH_FLOOR_BENCH_H
#define VELABENCH_FLOOR_BENCH_H

#include "jsapi.h"
#include "zhost/world.h"

namespace velabench {

/* Defines floorcall(text) -> [0], floormust(text) -> [0] and their loops
 * floor_loop(n) and must_loop(n) -> the calls that gave [0]. */
bool floor_install(zhost::ScriptObject &js);

/* Runs the script function loop(n) once inside a request bracket; its
 * result, or -1 when the call failed or gave no integer. */
long loop_run(zhost::ScriptObject &js, const char *loop, long n);

} // namespace velabench

#endif
