/*
 * rounds.h -- measuring a benchmark against its anchors in the same rounds.
 * Each round times the floor, the plain engine, the floor with what every
 * request must do, then the benchmark, one after the other; a round's ratio
 * is the benchmark's time per operation over that round's anchor.  The
 * first round warms up and is not counted; the figures are the median and
 * the spread (lowest, highest) over the counted rounds.
 *
 *     velabench::Anchors anchors{floor, plain, must};
 *     velabench::Figures f = velabench::measure(anchors, 7, ops, [&] { return loop(ops) == ops; });
 *     double x = f.x_floor.median;
 */
#ifndef VELABENCH_ROUNDS_H
#define VELABENCH_ROUNDS_H

#include <functional>
#include <vector>

#include "timing.h"

namespace velabench {

/* The median and the spread of one figure over the counted rounds. */
struct Stat {
    double median = 0, low = 0, high = 0;
};
Stat stat_of(std::vector<double> values);

/* One anchor: a run of `ops` calls; its Sample. */
struct Anchor {
    long ops = 0;
    std::function<Sample(long)> run;
};

struct Anchors {
    Anchor floor, plain, must;
};

/* A benchmark's figures; ok false when a run failed (error says which). */
struct Figures {
    bool ok = false;
    const char *error = "";
    Stat wall, cpu;                 /* seconds per operation */
    Stat x_floor, x_plain, x_must;  /* the benchmark's time over each anchor's, per call */
    Stat x_floor_cpu;               /* the same of the main thread's CPU time, over the floor's */
    std::vector<double> floor_wall; /* each counted round's floor, seconds per call */
    std::vector<double> plain_x_floor; /* each counted round's plain over floor */
    std::vector<double> must_x_floor;  /* each counted round's must over floor */
};

/* Runs `rounds` counted rounds (and one warm-up) of the anchors and of run,
 * which does ops operations and says whether each did what it should. */
Figures measure(const Anchors &anchors, int rounds, long ops, const std::function<bool()> &run);

} // namespace velabench

#endif
