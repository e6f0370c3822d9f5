/*
 * e2e_bench.cpp -- requests and notifications end to end: script loops
 * calling a VelaAPI object of the module, served by the real device over a
 * World, each timed in the same rounds as three anchors (rounds.h): the
 * floor (floor_bench.h), SpiderMonkey alone (plain_anchor.h) and the floor
 * with what every request must do.
 *
 *     build-bench/bin/bench_e2e                       // every benchmark, then the table
 *     build-bench/bin/bench_e2e --filter Get --rounds 9
 *     build-bench/bin/bench_e2e --data DIR            // also the scaling runs, for tools/bench's plots
 *     build-bench/bin/bench_e2e --profile Get/1 --ops 2000   // one run only, for callgrind
 *
 * A run whose operations do not all give the expected value stops its
 * benchmark with an error, so a broken request cannot look fast.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_world.h"
#include "floor_bench.h"
#include "jsapi_extras.h"
#include "plain_anchor.h"
#include "rounds.h"
#include "velaapi.h"
#include "zhost/device.h"
#include "zhost/world.h"

namespace {

using velabench::Figures;
using velabench::Sample;

/* The garden of the default model, with a property nobody observes
 * (humidity), a function without output (ping) and lists of 1 to 1000
 * values for the reply conversion. */
std::string bench_model()
{
    nlohmann::ordered_json props = {
        {"name", {{"type", "string"}, {"value", "Kitchen Garden"}}},
        {"temperature", {{"type", "float"}, {"value", 21.5}}},
        {"humidity", {{"type", "float"}, {"value", 40.5}}},
    };
    for (int n : {1, 10, 100, 1000}) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (int i = 0; i < n; i++) {
            if (i % 3 == 0)
                values.push_back(i);
            else if (i % 3 == 1)
                values.push_back(i + 0.5);
            else
                values.push_back("word" + std::to_string(i % 50));
        }
        props["list" + std::to_string(n)] = {{"type", "list"}, {"value", values}};
    }
    nlohmann::ordered_json garden = {
        {"type", "Garden"},
        {"properties", props},
        {"functions", {{"ping", {{"return", "pong"}}}}},
        {"children", {{"beds", {{{"type", "Bed"}}, {{"type", "Bed"}}}}}},
    };
    return nlohmann::ordered_json{{"roots", {{"garden", garden}}}}.dump();
}

/* Loops the benchmarks call: each returns how many of its n calls gave
 * what they should.  crowd: live instances observing a property nothing
 * changes; watchers: further observers of obs's property. */
const char *const kLoops = R"JS(
var api = new VelaAPI("garden");
var heard = 0;
var obs = new VelaAPI(function (a) { heard++; }, "garden");
var crowd = [], watchers = [];
function set_crowd(n) {
    if (crowd.length === n) return;
    crowd = [];
    host.gc();
    for (var i = 0; i < n; i++) {
        var c = new VelaAPI(function (a) {}, "garden");
        c.property = "name";
        crowd.push(c);
    }
}
function set_watchers(n) {
    watchers = [];
    host.gc();
    for (var i = 0; i < n; i++) {
        var w = new VelaAPI(function (a) { heard++; }, "garden");
        w.property = "temperature";
        watchers.push(w);
    }
}
function observe(p) { obs.property = p; }
function bench_get(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.get("temperature")[0] === 21.5) ok++;
    return ok;
}
function bench_set(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.set("humidity", 22) === 22) ok++;
    return ok;
}
function bench_set_observed(n) {
    var ok = 0, before = heard;
    for (var i = 0; i < n; i++) if (obs.set("temperature", 22) === 22) ok++;
    return heard - before === n ? ok : 0;
}
function bench_call(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.call("ping") === "pong") ok++;
    return ok;
}
function bench_id(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.id === "1") ok++;
    return ok;
}
function bench_path(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.path === "garden") ok++;
    return ok;
}
function bench_getcount(n) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.getcount("beds") === 2) ok++;
    return ok;
}
function make_observing(n) {
    var made = [];
    for (var i = 0; i < n; i++) {
        var c = new VelaAPI(function (a) {}, "garden");
        c.property = "name";
        made.push(c);
    }
    return made.length;
}
/* The instances are made in a frame of their own, which has ended when the
 * collection runs: nothing of the loop's can keep one alive. */
function bench_make_collect(n) {
    var made = make_observing(n);
    host.gc();
    return made;
}
var list_name = "";
function bench_list(n) {
    var ok = 0, len = +list_name.slice(4);
    for (var i = 0; i < n; i++) if (api.get(list_name).length === len) ok++;
    return ok;
}
function heard_now() { return heard; }
)JS";

velabench::BenchWorld &bench()
{
    static velabench::BenchWorld b =
        velabench::make_bench_world(bench_model(), kLoops, velabench::floor_install);
    return b;
}

bool eval(const std::string &src) { return bench().js->eval(src, "bench.js") == 0; }

/* loop(n) in the script gave n. */
bool loop_ok(const char *loop, long n) { return velabench::loop_run(*bench().js, loop, n) == n; }

/* One benchmark: ops operations per run, what each is, the series and x of
 * the scaling plots it belongs to (if any). */
struct Case {
    std::string name, what;
    long ops = 1000;
    double target = 0;             /* × floor, 0: none */
    std::function<bool()> setup;   /* before its rounds; false: cannot run */
    std::function<bool(long)> run; /* ops operations; false: not all as they should be */
    std::function<void()> teardown;
    std::function<bool()> check; /* after its rounds; false: it left something behind */
    int rounds = 0;              /* 0: the run's */
    std::string series;
    double x = 0;
    double requests = 0; /* requests per operation, when several */
};

bool set_crowd(long live)
{
    return eval("set_crowd(" + std::to_string(live > 2 ? live - 2 : 0) + ")");
}

/* An outside change of garden temperature, n times; each must reach `per`
 * callbacks. */
bool outside_changes(long n, long per)
{
    velabench::BenchWorld &b = bench();
    static const nlohmann::ordered_json values = nlohmann::ordered_json::array({22.5});
    std::string err;
    long first = velabench::loop_run(*b.js, "heard_now", 0);
    for (long i = 0; i < n; i++)
        if (!zhost::device_set(b.world->device(), "garden", "temperature", values, err))
            return false;
    return velabench::loop_run(*b.js, "heard_now", 0) - first == n * per;
}

/* Requests the device serves for one construction and collection, counted
 * from its trace over a few (tracing is off again before anything is timed). */
double requests_per_construction()
{
    velabench::BenchWorld &b = bench();
    const int n = 10;
    long requests = 0;
    eval("host.gc()");
    zhost::device_set_trace(b.world->device(), [&](const std::string &line) {
        if (line.rfind("{\"request\"", 0) == 0)
            requests++;
    });
    bool ok = loop_ok("bench_make_collect", n);
    zhost::device_set_trace(b.world->device(), {});
    return ok ? (double)requests / n : 0;
}

void add_request(std::vector<Case> &cases, const char *name, const char *what, const char *loop,
                 long live = 1, const std::string &series = "")
{
    Case c;
    c.name = name;
    c.what = what;
    c.target = 8;
    c.setup = [live] { return set_crowd(live); };
    c.run = [loop](long n) { return loop_ok(loop, n); };
    c.series = series;
    c.x = (double)live;
    cases.push_back(c);
}

/* Outside changes of garden temperature with `live` live instances, `observers`
 * of them observing it; one operation is one notification reaching a callback.
 * A round makes at least 20 changes and 1 000 notifications: with fewer (two
 * changes of 1 000 observers each), the first change's refill of the caches
 * after the anchors, or one preemption of a few milliseconds on a loaded
 * machine, weighs on the whole round. */
void add_notify(std::vector<Case> &cases, const std::string &name, const char *what, long live,
                long observers, const std::string &series)
{
    Case c;
    c.name = name;
    c.what = what;
    c.target = 20;
    c.ops = std::max(1000L, 20 * observers);
    c.setup = [live, observers] {
        return set_crowd(live) && eval("observe('temperature')") &&
               eval("set_watchers(" + std::to_string(observers - 1) + ")");
    };
    c.run = [observers](long n) {
        return outside_changes(n / observers > 0 ? n / observers : 1, observers);
    };
    c.teardown = [] { eval("observe(''); set_watchers(0)"); };
    c.series = series;
    c.x = (double)(series == "observers" ? observers : live);
    cases.push_back(c);
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    add_request(cases, "Get/1", "`api.get(\"temperature\")`", "bench_get", 1, "live_get");
    for (long live : {100, 1000, 10000})
        add_request(cases, ("Get/" + std::to_string(live)).c_str(),
                    "the same, this many live observing instances", "bench_get", live, "live_get");
    add_request(cases, "Set", "`api.set(\"humidity\", 22)`, nobody observes", "bench_set");
    add_request(cases, "Call", "`api.call(\"ping\")`", "bench_call");
    add_request(cases, "PropId", "`api.id`", "bench_id");
    add_request(cases, "PropPath", "`api.path`", "bench_path");
    add_request(cases, "GetCount", "`api.getcount(\"beds\")`", "bench_getcount");
    {
        Case c;
        c.name = "SetObserved";
        c.what = "`obs.set(\"temperature\", 22)`, its own callback hears it";
        c.target = 28;
        c.setup = [] { return set_crowd(1) && eval("observe('temperature')"); };
        c.run = [](long n) { return loop_ok("bench_set_observed", n); };
        c.teardown = [] { eval("observe('')"); };
        cases.push_back(c);
    }
    for (long live : {1, 100, 1000, 10000})
        add_notify(cases, "Notify/" + std::to_string(live),
                   live == 1 ? "an outside change reaching the callback"
                             : "the same, this many live observing instances",
                   live, 1, "live_notify");
    for (long k : {1, 10, 100, 1000})
        add_notify(cases, "Observers/" + std::to_string(k),
                   "one notification, of an outside change this many instances observe", 1, k,
                   "observers");
    for (int n : {1, 10, 100, 1000}) {
        Case c;
        c.name = "GetList/" + std::to_string(n);
        c.what = n == 1 ? "`api.get` of a list of 1 value" : "... of this many values";
        c.ops = n >= 1000 ? 20 : n >= 100 ? 200 : 1000;
        c.setup = [n] {
            return set_crowd(1) && eval("list_name = 'list" + std::to_string(n) + "'");
        };
        c.run = [](long ops) { return loop_ok("bench_list", ops); };
        c.series = "reply";
        c.x = n;
        cases.push_back(c);
    }
    for (long n : {1000, 3000, 10000, 30000, 100000}) {
        Case c;
        c.name = "MakeCollect/" + std::to_string(n);
        c.what = "one instance of this many, made observing, then all collected";
        c.ops = n;
        c.rounds = n >= 30000 ? 3 : 0;
        // Every record of the instances must be freed again.
        static long objects = 0;
        c.setup = [] {
            return set_crowd(1) && eval("host.gc()") && (objects = zep_ledger_objects()) >= 0;
        };
        c.run = [](long ops) { return loop_ok("bench_make_collect", ops); };
        c.check = [] { return eval("host.gc()") && zep_ledger_objects() == objects; };
        c.series = "construct";
        c.x = (double)n;
        cases.push_back(c);
    }
    return cases;
}

struct Options {
    int rounds = 7;
    std::string filter, data, profile;
    long profile_ops = 0;
};

/* "12 345" */
std::string grouped(double v)
{
    std::string s = std::to_string((long long)(v + 0.5));
    for (int i = (int)s.size() - 3; i > 0; i -= 3)
        s.insert((size_t)i, " ");
    return s;
}

std::string figure(const velabench::Stat &s, bool spread)
{
    char buf[96];
    const char *f = s.median < 1 ? "%.2f" : "%.1f";
    std::snprintf(buf, sizeof buf, f, s.median);
    std::string out = buf;
    if (spread) {
        std::snprintf(buf, sizeof buf, s.low < 1 ? " (%.2f–" : " (%.1f–", s.low);
        out += buf;
        std::snprintf(buf, sizeof buf, s.high < 1 ? "%.2f)" : "%.1f)", s.high);
        out += buf;
    }
    return out;
}

struct Row {
    Case c;
    Figures f;
};

void print_table(const std::vector<Row> &rows)
{
    std::vector<double> floor, plain, must;
    for (const Row &r : rows) {
        floor.insert(floor.end(), r.f.floor_wall.begin(), r.f.floor_wall.end());
        plain.insert(plain.end(), r.f.plain_x_floor.begin(), r.f.plain_x_floor.end());
        must.insert(must.end(), r.f.must_x_floor.begin(), r.f.must_x_floor.end());
    }
    velabench::Stat fl = velabench::stat_of(floor), pl = velabench::stat_of(plain),
                    mu = velabench::stat_of(must);
    std::printf("\n| benchmark | one operation | µs wall | µs CPU | × floor (spread) | × floor, "
                "CPU | × plain | × must | target |\n"
                "|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| Floor | `floorcall(\"temperature\")` | %.3f | | 1.0 | 1.0 | %.1f | %.2f | |\n",
                fl.median * 1e6, 1 / (pl.median > 0 ? pl.median : 1),
                1 / (mu.median > 0 ? mu.median : 1));
    std::printf(
        "| Plain | SpiderMonkey alone: `plaincall(\"temperature\")` | %.3f | | %s | | 1.0 | | |\n",
        fl.median * pl.median * 1e6, figure(pl, true).c_str());
    std::printf("| Must | the floor, interning the name and one string object | %.3f | | %s | | | "
                "1.0 | |\n",
                fl.median * mu.median * 1e6, figure(mu, true).c_str());
    for (const Row &r : rows) {
        if (!r.f.ok) {
            std::printf("| %s | %s | error: %s | | | | | | |\n", r.c.name.c_str(), r.c.what.c_str(),
                        r.f.error);
            continue;
        }
        std::string target = r.c.target > 0 ? grouped(r.c.target) : "";
        std::printf("| %s | %s | %.3f | %.3f | %s | %s | %s | %s | %s |\n", r.c.name.c_str(),
                    r.c.what.c_str(), r.f.wall.median * 1e6, r.f.cpu.median * 1e6,
                    figure(r.f.x_floor, true).c_str(), figure(r.f.x_floor_cpu, false).c_str(),
                    figure(r.f.x_plain, false).c_str(), figure(r.f.x_must, false).c_str(),
                    target.c_str());
        if (r.c.requests > 0)
            std::printf("| … per request | the %.1f requests each makes | %.3f | %.3f | %.1f | "
                        "%.1f | %.1f | %.1f | 8 |\n",
                        r.c.requests, r.f.wall.median * 1e6 / r.c.requests,
                        r.f.cpu.median * 1e6 / r.c.requests, r.f.x_floor.median / r.c.requests,
                        r.f.x_floor_cpu.median / r.c.requests, r.f.x_plain.median / r.c.requests,
                        r.f.x_must.median / r.c.requests);
    }
    std::printf("\nfloor: %s calls/s (median of the counted rounds, %.3f–%.3f µs a call)\n",
                grouped(fl.median > 0 ? 1 / fl.median : 0).c_str(), fl.low * 1e6, fl.high * 1e6);
}

/* DIR/SERIES.dat: x, µs wall, µs CPU, × floor (median, low, high), × floor of CPU per line. */
void write_data(const std::vector<Row> &rows, const std::string &dir)
{
    std::map<std::string, FILE *> files;
    for (const Row &r : rows) {
        if (r.c.series.empty() || !r.f.ok)
            continue;
        FILE *&f = files[r.c.series];
        if (!f) {
            f = std::fopen((dir + "/" + r.c.series + ".dat").c_str(), "w");
            if (!f) {
                std::fprintf(stderr, "bench_e2e: cannot write %s/%s.dat\n", dir.c_str(),
                             r.c.series.c_str());
                continue;
            }
            std::fprintf(f, "# x us_wall us_cpu x_floor x_floor_low x_floor_high x_floor_cpu\n");
        }
        std::fprintf(f, "%g %.4f %.4f %.3f %.3f %.3f %.3f\n", r.c.x, r.f.wall.median * 1e6,
                     r.f.cpu.median * 1e6, r.f.x_floor.median, r.f.x_floor.low, r.f.x_floor.high,
                     r.f.x_floor_cpu.median);
    }
    for (auto &[name, f] : files)
        if (f)
            std::fclose(f);
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--rounds" && next)
            o.rounds = std::atoi(argv[++i]);
        else if (a == "--filter" && next)
            o.filter = argv[++i];
        else if (a == "--data" && next)
            o.data = argv[++i];
        else if (a == "--profile" && next)
            o.profile = argv[++i];
        else if (a == "--ops" && next)
            o.profile_ops = std::atol(argv[++i]);
        else
            return false;
    }
    return o.rounds > 0;
}

/* Runs one benchmark (or anchor) once, set up as for its rounds; 0 when it did what it should. */
int profile(const Options &o, std::vector<Case> &cases)
{
    long ops = o.profile_ops > 0 ? o.profile_ops : 1000;
    if (o.profile == "Floor" || o.profile == "Must")
        return loop_ok(o.profile == "Floor" ? "floor_loop" : "must_loop", ops) ? 0 : 1;
    if (o.profile == "Plain") {
        velabench::PlainAnchor plain;
        return plain.run(ops).ok ? 0 : 1;
    }
    for (Case &c : cases) {
        if (c.name != o.profile)
            continue;
        bool ok = (!c.setup || c.setup()) && c.run(ops);
        if (c.teardown)
            c.teardown();
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "bench_e2e: no benchmark %s\n", o.profile.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_e2e [--rounds N] [--filter TEXT] [--data DIR] "
                             "[--profile NAME [--ops N]]\n");
        return 2;
    }
    velabench::BenchWorld &b = bench();
    if (!b.js) {
        std::fprintf(stderr, "bench_e2e: %s\n", b.err.c_str());
        return 1;
    }
    std::vector<Case> cases = all_cases();
    if (!o.profile.empty())
        return profile(o, cases);

    auto plain = std::make_unique<velabench::PlainAnchor>();
    if (!plain->ok())
        std::fprintf(stderr, "bench_e2e: the plain engine anchor did not start\n");
    velabench::Anchors anchors;
    anchors.floor = {
        20000, [&](long n) { return velabench::timed([&] { return loop_ok("floor_loop", n); }); }};
    anchors.must = {
        20000, [&](long n) { return velabench::timed([&] { return loop_ok("must_loop", n); }); }};
    if (plain->ok())
        anchors.plain = {20000, [&](long n) { return plain->run(n); }};

    std::vector<Row> rows;
    for (Case &c : cases) {
        if (!o.filter.empty() && c.name.find(o.filter) == std::string::npos)
            continue;
        if (!o.data.empty() || c.series != "construct" || c.x == 1000 || c.x == 10000 ||
            c.x == 100000) {
            Row r{c, {}};
            if (c.setup && !c.setup()) {
                r.f.error = "its setup failed";
            } else {
                if (c.name.rfind("MakeCollect", 0) == 0)
                    r.c.requests = requests_per_construction();
                r.f = velabench::measure(anchors, c.rounds > 0 ? c.rounds : o.rounds, c.ops,
                                         [&] { return c.run(c.ops); });
                if (r.f.ok && c.check && !c.check()) {
                    r.f.ok = false;
                    r.f.error = "it left host objects behind";
                }
            }
            if (c.teardown)
                c.teardown();
            std::fprintf(stderr, "%-20s %s\n", c.name.c_str(),
                         r.f.ok ? figure(r.f.x_floor, true).c_str() : r.f.error);
            rows.push_back(r);
        }
    }
    print_table(rows);
    if (!o.data.empty())
        write_data(rows, o.data);
    plain.reset(); // its context goes before the engine shuts down
    return 0;
}
