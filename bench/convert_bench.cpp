/*
 * convert_bench.cpp -- what request text and reply conversion cost: the
 * request text of one short string and of five mixed arguments (and of the
 * four of them that are no plain object), and reply
 * atoms to a script array for 1, 10 and 1000 atoms (linear in the count).
 *
 *     build-dir/bin/bench_convert
 *     build-dir/bin/bench_convert --benchmark_filter=AtomsToJsval
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "velaapi.h"
#include "zhost/world.h"

namespace {

/* One world and one script object for every benchmark. */
struct Bench {
    std::unique_ptr<zhost::World> world;
    zhost::ScriptObject *js = nullptr;
    JSContext *cx = nullptr;
    JSObject *global = nullptr;
};

Bench &bench()
{
    static Bench b = [] {
        Bench n;
        std::string err;
        zhost::WorldOptions options;
        options.post = [](const std::string &) {};
        n.world = zhost::World::create(options, err);
        if (n.world) {
            n.js = &n.world->add_script({"bench.js"});
            n.js->enter();
            n.cx = n.js->context();
            n.global = n.js->global();
        }
        return n;
    }();
    return b;
}

/* Evaluates src in the global; the value is kept as global property `name`. */
jsval keep(const char *name, const std::string &src)
{
    Bench &b = bench();
    std::string code = std::string(name) + " = (" + src + ");";
    jsval v = JSVAL_VOID;
    JS_AddValueRoot(b.cx, &v);
    JS_EvaluateScript(b.cx, b.global, code.c_str(), (uintN)code.size(), "bench.js", 1, &v);
    JS_RemoveValueRoot(b.cx, &v);
    return v;
}

/* One request's text, inside its own request bracket as a native would run it. */
void run_args(benchmark::State &state, std::vector<jsval> &args)
{
    Bench &b = bench();
    for (auto _ : state) {
        JS_BeginRequest(b.cx);
        JSString *text = nullptr;
        JS_AddStringRoot(b.cx, &text);
        velaapi_args_to_string(nullptr, b.cx, (uintN)args.size(), args.data(), &text);
        benchmark::DoNotOptimize(text);
        JS_RemoveStringRoot(b.cx, &text);
        JS_EndRequest(b.cx);
    }
}

void BM_ArgsOneShortString(benchmark::State &state)
{
    if (!bench().cx) {
        state.SkipWithError("no world");
        return;
    }
    std::vector<jsval> args = {keep("one", "'temperature'")};
    run_args(state, args);
}
BENCHMARK(BM_ArgsOneShortString);

void BM_ArgsFiveMixed(benchmark::State &state)
{
    if (!bench().cx) {
        state.SkipWithError("no world");
        return;
    }
    std::vector<jsval> args = {keep("m0", "'set'"), keep("m1", "'a b'"), keep("m2", "5"),
                               keep("m3", "[1, 'x y']"), keep("m4", "({k: 'v w'})")};
    run_args(state, args);
}
BENCHMARK(BM_ArgsFiveMixed);

/* The same without the object: what the object's conversion script costs. */
void BM_ArgsFourWithoutObject(benchmark::State &state)
{
    if (!bench().cx) {
        state.SkipWithError("no world");
        return;
    }
    std::vector<jsval> args = {keep("n0", "'set'"), keep("n1", "'a b'"), keep("n2", "5"),
                               keep("n3", "[1, 'x y']")};
    run_args(state, args);
}
BENCHMARK(BM_ArgsFourWithoutObject);

/* A reply of n atoms (integers, floats and symbols in turn) to a script array. */
void BM_AtomsToJsval(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.cx) {
        state.SkipWithError("no world");
        return;
    }
    const int n = (int)state.range(0);
    std::vector<t_atom> atoms(n);
    for (int i = 0; i < n; i++) {
        if (i % 3 == 0)
            atom_setlong(&atoms[i], i);
        else if (i % 3 == 1)
            atom_setfloat(&atoms[i], i + 0.5);
        else
            atom_setsym(&atoms[i], gensym(("word" + std::to_string(i % 50)).c_str()));
    }
    for (auto _ : state) {
        JS_BeginRequest(b.cx);
        jsval out = JSVAL_NULL;
        JS_AddValueRoot(b.cx, &out);
        velaapi_atoms_to_jsval(nullptr, b.cx, n, atoms.data(), &out, CONV_ARRAY);
        benchmark::DoNotOptimize(out);
        JS_RemoveValueRoot(b.cx, &out);
        JS_EndRequest(b.cx);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AtomsToJsval)->Arg(1)->Arg(10)->Arg(1000)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
