/*
 * e2e_bench.cpp -- requests and notifications end to end: script loops
 * calling a VelaAPI object of the module, served by the real device over a
 * World, each measured against the floor (floor_bench.cpp) in the same run.
 *
 *     build-perf/bin/bench_e2e                        // every benchmark, then a table
 *     build-perf/bin/bench_e2e --benchmark_filter=Get
 *
 * Counters: req_per_s (requests, or notifications reaching the callback,
 * per second of wall time) and x_floor (how many floor calls fit in the
 * time of one).  The /1 and /10000 variants run with that many live
 * VelaAPI instances, all but one observing a property nothing changes.
 * A loop whose calls do not all succeed stops its benchmark with an error.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "floor_bench.h"
#include "jsapi_extras.h"
#include "velaapi.h"
#include "zhost/device.h"
#include "zhost/world.h"

namespace {

using clock_type = std::chrono::steady_clock;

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

/* Loops the benchmarks call: each returns how many of its n calls succeeded. */
const char *const kLoops = R"JS(
var api = new VelaAPI("garden");
var heard = 0;
var obs = new VelaAPI(function (a) { heard++; }, "garden");
var crowd = [];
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
function bench_construct(n) {
    for (var i = 0; i < n; i++) new VelaAPI("garden");
    host.gc();
    return n;
}
function bench_list(n, name, len) {
    var ok = 0;
    for (var i = 0; i < n; i++) if (api.get(name).length === len) ok++;
    return ok;
}
)JS";

struct Bench {
    std::unique_ptr<zhost::World> world;
    zhost::ScriptObject *js = nullptr;
    double floor_per_s = 0;
    std::string err;
};

Bench &bench()
{
    static Bench b = [] {
        Bench n;
        zep_console_set_echo(0);
        zhost::WorldOptions options;
        options.model_json = bench_model();
        options.model_name = "bench";
        options.post = [](const std::string &) {};
        n.world = zhost::World::create(options, n.err);
        if (!n.world)
            return n;
        n.world->load_extension(ext_main);
        n.js = &n.world->add_script({"bench.js"});
        if (!velabench::floor_install(*n.js) || n.js->eval(kLoops, "bench.js") != 0) {
            n.err = "the benchmark scripts did not load";
            n.js = nullptr;
            return n;
        }
        n.floor_per_s = velabench::floor_rate(*n.js);
        if (n.floor_per_s <= 0) {
            n.err = "the floor did not run";
            n.js = nullptr;
        }
        return n;
    }();
    return b;
}

/* Runs fn('s') in the script: 0, or -1 when it threw. */
long call_str(const char *fn, const char *s)
{
    Bench &b = bench();
    std::string src = std::string(fn) + "('" + s + "')";
    return b.js->eval(src, "bench.js") == 0 ? 0 : -1;
}

/* The final rate of each benchmark, for the table printed at the end. */
std::map<std::string, std::pair<double, double>> &results()
{
    static std::map<std::string, std::pair<double, double>> r;
    return r;
}

/* Sets the two counters from ops done in seconds of wall time. */
void report(benchmark::State &state, const std::string &label, double ops, double seconds)
{
    Bench &b = bench();
    double rate = seconds > 0 ? ops / seconds : 0;
    double ratio = rate > 0 ? b.floor_per_s / rate : 0;
    state.counters["req_per_s"] = rate;
    state.counters["x_floor"] = ratio;
    results()[label] = {rate, ratio};
}

bool ready(benchmark::State &state)
{
    if (bench().js)
        return true;
    state.SkipWithError(bench().err.c_str());
    return false;
}

/* Runs a script loop of `batch` calls per iteration; every call must succeed. */
void run_loop(benchmark::State &state, const std::string &label, const char *fn, long batch,
              std::initializer_list<jsval> extra = {})
{
    if (!ready(state))
        return;
    double ops = 0;
    auto start = clock_type::now();
    for (auto _ : state) {
        jsval args[4] = {INT_TO_JSVAL((int32_t)batch)};
        uintN argc = 1;
        for (jsval v : extra)
            args[argc++] = v;
        Bench &b = bench();
        JSContext *cx = b.js->context();
        jsval rval = JSVAL_VOID;
        JS_BeginRequest(cx);
        JSBool ok = JS_CallFunctionName(cx, b.js->global(), fn, argc, args, &rval);
        JS_EndRequest(cx);
        if (!ok || !JSVAL_IS_INT(rval) || JSVAL_TO_INT(rval) != batch) {
            state.SkipWithError((std::string(fn) + ": not every call succeeded").c_str());
            return;
        }
        ops += batch;
    }
    report(state, label, ops, std::chrono::duration<double>(clock_type::now() - start).count());
}

/* Makes the live instance count `live` (the benchmark's api and obs included). */
bool set_live(benchmark::State &state, long live)
{
    long extra = live > 2 ? live - 2 : 0;
    if (bench().js->eval("set_crowd(" + std::to_string(extra) + ")", "bench.js") != 0) {
        state.SkipWithError("set_crowd failed");
        return false;
    }
    state.counters["live"] = (double)(extra + 2);
    return true;
}

void BM_Floor(benchmark::State &state)
{
    run_loop(state, "Floor", "floor_loop", 1000);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

void BM_Get(benchmark::State &state)
{
    if (ready(state) && set_live(state, state.range(0)))
        run_loop(state, "Get/" + std::to_string(state.range(0)), "bench_get", 1000);
}
BENCHMARK(BM_Get)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Set(benchmark::State &state)
{
    if (ready(state) && set_live(state, 1))
        run_loop(state, "Set", "bench_set", 1000);
}
BENCHMARK(BM_Set)->Unit(benchmark::kMicrosecond);

/* The set notifies the instance's own observer, whose callback reads `property`. */
void BM_SetObserved(benchmark::State &state)
{
    if (!ready(state) || !set_live(state, 1) || call_str("observe", "temperature") != 0)
        return;
    run_loop(state, "SetObserved", "bench_set_observed", 1000);
    call_str("observe", "");
}
BENCHMARK(BM_SetObserved)->Unit(benchmark::kMicrosecond);

void BM_Call(benchmark::State &state)
{
    if (ready(state) && set_live(state, 1))
        run_loop(state, "Call", "bench_call", 1000);
}
BENCHMARK(BM_Call)->Unit(benchmark::kMicrosecond);

void BM_PropId(benchmark::State &state)
{
    if (ready(state) && set_live(state, 1))
        run_loop(state, "PropId", "bench_id", 1000);
}
BENCHMARK(BM_PropId)->Unit(benchmark::kMicrosecond);

void BM_PropPath(benchmark::State &state)
{
    if (ready(state) && set_live(state, 1))
        run_loop(state, "PropPath", "bench_path", 1000);
}
BENCHMARK(BM_PropPath)->Unit(benchmark::kMicrosecond);

void BM_GetCount(benchmark::State &state)
{
    if (ready(state) && set_live(state, 1))
        run_loop(state, "GetCount", "bench_getcount", 1000);
}
BENCHMARK(BM_GetCount)->Unit(benchmark::kMicrosecond);

/* How many requests the device serves for one construction and collection,
 * counted from its trace over a few constructions (tracing is off again
 * before anything is timed). */
double requests_per_construction()
{
    Bench &b = bench();
    const int n = 10;
    long requests = 0;
    b.js->eval("host.gc()", "bench.js");
    zhost::device_set_trace(b.world->device(), [&](const std::string &line) {
        if (line.rfind("{\"request\"", 0) == 0)
            requests++;
    });
    long ok = b.js->eval("bench_construct(" + std::to_string(n) + ")", "bench.js");
    zhost::device_set_trace(b.world->device(), {});
    return ok == 0 ? (double)requests / n : 0;
}

/* Construction and collection: a batch of new objects, then one full collection;
 * every record must be freed again. */
void BM_ConstructCollect(benchmark::State &state)
{
    if (!ready(state) || !set_live(state, 1))
        return;
    long objects = zep_ledger_objects();
    double requests = requests_per_construction();
    run_loop(state, "ConstructCollect", "bench_construct", 200);
    bench().world->gc();
    if (zep_ledger_objects() != objects) {
        state.SkipWithError("instances outlived their collection");
        return;
    }
    /* One construction and collection is several requests (and the
     * notifications they bring): the same time per request, for the table. */
    auto it = results().find("ConstructCollect");
    if (requests > 0 && it != results().end()) {
        state.counters["requests"] = requests;
        state.counters["x_floor_per_request"] = it->second.second / requests;
        results()["ConstructCollect, per request"] = {it->second.first * requests,
                                                      it->second.second / requests};
    }
}
BENCHMARK(BM_ConstructCollect)->Unit(benchmark::kMicrosecond);

/* Reply conversion: get of a list of n values; x_floor per request, ns per atom. */
void BM_GetList(benchmark::State &state)
{
    if (!ready(state) || !set_live(state, 1))
        return;
    const int n = (int)state.range(0);
    std::string name = "list" + std::to_string(n);
    Bench &b = bench();
    JSContext *cx = b.js->context();
    JS_BeginRequest(cx);
    JSString *s = JS_NewStringCopyZ(cx, name.c_str());
    jsval namev = STRING_TO_JSVAL(s);
    JS_AddValueRoot(cx, &namev);
    JS_EndRequest(cx);
    run_loop(state, "GetList/" + std::to_string(n), "bench_list", n >= 1000 ? 20 : 200,
             {namev, INT_TO_JSVAL(n)});
    JS_RemoveValueRoot(cx, &namev);
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * (n >= 1000 ? 20 : 200) * n);
}
BENCHMARK(BM_GetList)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

/* Outside changes reaching the callback: device_set of an observed property;
 * the callback reads `property`, a nested request, for each. */
void BM_Notify(benchmark::State &state)
{
    if (!ready(state) || !set_live(state, state.range(0)) || call_str("observe", "temperature") != 0)
        return;
    Bench &b = bench();
    JSContext *cx = b.js->context();
    nlohmann::ordered_json values = nlohmann::ordered_json::array({22.5});
    std::string err;
    jsval heard = JSVAL_VOID;
    auto heard_now = [&] {
        JS_BeginRequest(cx);
        JS_GetProperty(cx, b.js->global(), "heard", &heard);
        JS_EndRequest(cx);
        return JSVAL_IS_INT(heard) ? JSVAL_TO_INT(heard) : -1;
    };
    const int batch = 1000;
    double ops = 0;
    long first = heard_now();
    auto start = clock_type::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; i++) {
            if (!zhost::device_set(b.world->device(), "garden", "temperature", values, err)) {
                state.SkipWithError(err.c_str());
                return;
            }
        }
        ops += batch;
    }
    double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    if (heard_now() - first != (long)ops)
        state.SkipWithError("not every change reached the callback");
    else
        report(state, "Notify/" + std::to_string(state.range(0)), ops, seconds);
    call_str("observe", "");
}
BENCHMARK(BM_Notify)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench();    // the World, the scripts and the floor, before any benchmark runs
    benchmark::RunSpecifiedBenchmarks();
    if (!results().empty()) {
        std::printf("\n| benchmark | requests/s | x floor |\n|---|---:|---:|\n");
        for (const auto &[name, r] : results())
            std::printf("| %s | %.0f | %.1f |\n", name.c_str(), r.first, r.second);
        std::printf("\nfloor: %.0f calls/s (best of 7 runs of 20000)\n", bench().floor_per_s);
    }
    benchmark::Shutdown();
    return 0;
}
