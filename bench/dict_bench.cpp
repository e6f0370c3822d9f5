/*
 * dict_bench.cpp -- dictionaries of 1 000, 10 000 and 100 000 keys: a
 * script's Dict.parse and Dict.stringify, and one notification of a dict
 * property that many keys large reaching a module instance's callback (the
 * device writes the value, the module reads it into a Dict and the script's
 * JSON).  `per_key` stays flat when each is linear in the keys.
 *
 *     build/bin/bench_dict                          // every row
 *     build/bin/bench_dict --benchmark_filter=Notify
 *
 * A run whose result is not the whole dictionary stops with an error, so a
 * refused or cut value cannot look fast.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "bench_world.h"

namespace {

constexpr long kSizes[] = {1000, 10000, 100000};

/* {"k0": 0, "k1": "v1", "k2": [2], ...}: ints, texts and lists in turn. */
nlohmann::ordered_json keys_dict(long n)
{
    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    for (long i = 0; i < n; ++i) {
        std::string k = "k" + std::to_string(i);
        if (i % 3 == 0)
            d[k] = i;
        else if (i % 3 == 1)
            d[k] = "v" + std::to_string(i);
        else
            d[k] = {i};
    }
    return d;
}

/* A root "g" with an int property "w" and a dict property "dN" for each size. */
std::string bench_model()
{
    nlohmann::ordered_json props = {{"w", {{"type", "int"}, {"value", 0}}}};
    for (long n : kSizes)
        props["d" + std::to_string(n)] = {{"type", "dict"}, {"value", keys_dict(n)}};
    nlohmann::ordered_json root = {{"type", "G"}, {"properties", props}};
    return nlohmann::ordered_json{{"roots", {{"g", root}}}}.dump();
}

const char *const kScript = R"JS(
var texts = {}, dicts = {};
function prepare(n) {
    var parts = [];
    for (var i = 0; i < n; i++)
        parts.push('"k' + i + '":' + (i % 3 == 0 ? i : i % 3 == 1 ? '"v' + i + '"' : '[' + i + ']'));
    texts[n] = '{' + parts.join(',') + '}';
    dicts[n] = new Dict('bench' + n).parse(texts[n]);
}
var scratch = new Dict('scratch');
function parse(n) { return scratch.parse(texts[n]) === scratch; }
function stringify(n) { return dicts[n].stringify().length === texts[n].length; }
var keys = 0;
var obs = new VelaAPI(function (a) { if (a[0] !== 'id') keys = a[1] ? Object.keys(a[1]).length : -1; }, 'g');
function notify(n) {
    obs.property = 'w';
    keys = 0;
    obs.property = 'd' + n;
    return keys === n;
}
)JS";

velabench::BenchWorld &bench()
{
    static velabench::BenchWorld b = [] {
        std::string script = kScript;
        for (long k : kSizes)
            script += "prepare(" + std::to_string(k) + ");";
        return velabench::make_bench_world(bench_model(), script);
    }();
    return b;
}

/* Runs fn(n) in the script once per iteration; an error when it gives anything but true. */
void run(benchmark::State &state, const char *fn)
{
    velabench::BenchWorld &b = bench();
    if (!b.js) {
        state.SkipWithError(b.err.c_str());
        return;
    }
    std::string call = std::string(fn) + "(" + std::to_string(state.range(0)) + ")";
    for (auto _ : state) {
        std::string result;
        if (b.js->eval(call, "bench.js", 1, &result) != 0 || result != "true") {
            state.SkipWithError((call + " gave " + result).c_str());
            return;
        }
    }
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_DictParse(benchmark::State &state) { run(state, "parse"); }
void BM_DictStringify(benchmark::State &state) { run(state, "stringify"); }
void BM_DictNotify(benchmark::State &state) { run(state, "notify"); }

BENCHMARK(BM_DictParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictStringify)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictNotify)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
