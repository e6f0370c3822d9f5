/*
 * rounds.cpp -- the anchors and a benchmark timed in turn, round by round,
 * and the median and spread of each figure over the rounds.
 */
#include "rounds.h"

#include <algorithm>

namespace velabench {

// Takes its values by copy, since sorting reorders them. No values give all zeros.
Stat stat_of(std::vector<double> values)
{
    Stat s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

namespace {

/* Seconds per call of one anchor run (wall and CPU), zero when it failed. */
Sample per_call(const Anchor &a)
{
    Sample s;
    if (a.run && a.ops > 0)
        s = a.run(a.ops);
    // A failed run may still carry times, so they are dropped; zero is what measure takes as "did
    // not run".
    if (!s.ok)
        return Sample{};
    s.wall /= (double)a.ops;
    s.cpu /= (double)a.ops;
    return s;
}

} // namespace

Figures measure(const Anchors &anchors, int rounds, long ops, const std::function<bool()> &run)
{
    Figures f;
    std::vector<double> wall, cpu, x_floor, x_floor_cpu, x_plain, x_must;
    // Runs rounds + 1 passes: with rounds = 7, passes 0 to 7, of which pass 0 is left out.
    for (int round = 0; round <= rounds; round++) {
        Sample floor_call = per_call(anchors.floor);
        double floor = floor_call.wall;
        double plain = per_call(anchors.plain).wall;
        double must = per_call(anchors.must).wall;
        Sample s = timed(run);
        // Checked in the warm-up too. A failure ends the measurement with ok still false and the
        // Stats unfilled.
        if (!s.ok) {
            f.error = "not every operation did what it should";
            return f;
        }
        if (floor <= 0) {
            f.error = "the floor did not run";
            return f;
        }
        if (round == 0)
            continue; // warm-up
        double op = s.wall / (double)ops;
        wall.push_back(op);
        cpu.push_back(s.cpu / (double)ops);
        // Divided within the round, so a slowdown that hits both cancels out: 2 us per operation
        // over a 0.5 us floor gives 4.
        x_floor.push_back(op / floor);
        if (floor_call.cpu > 0)
            x_floor_cpu.push_back(s.cpu / (double)ops / floor_call.cpu);
        // Unlike the floor, a failed plain or must anchor only skips its ratios for this round, so
        // those vectors can be shorter than floor_wall.
        if (plain > 0) {
            x_plain.push_back(op / plain);
            f.plain_x_floor.push_back(plain / floor);
        }
        if (must > 0) {
            x_must.push_back(op / must);
            f.must_x_floor.push_back(must / floor);
        }
        f.floor_wall.push_back(floor);
    }
    f.wall = stat_of(wall);
    f.cpu = stat_of(cpu);
    f.x_floor = stat_of(x_floor);
    f.x_floor_cpu = stat_of(x_floor_cpu);
    f.x_plain = stat_of(x_plain);
    f.x_must = stat_of(x_must);
    f.ok = true;
    return f;
}

} // namespace velabench
