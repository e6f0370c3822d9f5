/*
 * model_load_bench.cpp -- loading an object model (reading its JSON and
 * building the device) at 1 000, 10 000 and 100 000 properties on one root,
 * and as many roots; the time per property or root stays flat when loading
 * is linear in the file's size.
 *
 *     build-bench/bin/bench_device --benchmark_filter=ModelLoad
 *     // ns per load; per_item: ns per property or root; bytes_per_second: of model text
 */
#include <benchmark/benchmark.h>

#include <string>

#include "zepapi.h"
#include "zhost/device.h"

namespace {

/* One root with n int properties. */
std::string properties_model(long n)
{
    std::string out = R"({"roots": {"g": {"type": "G", "properties": {)";
    for (long i = 0; i < n; ++i)
        out += (i ? ", \"p" : "\"p") + std::to_string(i) + R"(": {"type": "int", "value": )" +
               std::to_string(i) + "}";
    return out + "}}}}";
}

/* n roots with one property each. */
std::string roots_model(long n)
{
    std::string out = R"({"roots": {)";
    for (long i = 0; i < n; ++i)
        out += (i ? ", \"r" : "\"r") + std::to_string(i) +
               R"(": {"type": "R", "properties": {"v": {"type": "int", "value": 1}}})";
    return out + "}}";
}

void load(benchmark::State &state, const std::string &model)
{
    zep_console_set_echo(0);
    for (auto _ : state) {
        std::string err;
        t_object *dev = zhost::device_new(model, "bench.json", err);
        if (dev == nullptr) {
            state.SkipWithError(err.c_str());
            return;
        }
        object_free(dev);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(model.size()));
    state.counters["per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_ModelLoad_Properties(benchmark::State &state)
{
    load(state, properties_model(state.range(0)));
}
void BM_ModelLoad_Roots(benchmark::State &state) { load(state, roots_model(state.range(0))); }

BENCHMARK(BM_ModelLoad_Properties)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad_Roots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
