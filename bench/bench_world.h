/*
 * bench_world.h -- the World a benchmark of the module runs in: a quiet
 * console, the model given, the module loaded, and one script object that
 * has run the benchmark's script.
 *
 *     static velabench::BenchWorld b = velabench::make_bench_world(model, kScript);
 *     if (!b.js) state.SkipWithError(b.err.c_str());
 */
#ifndef VELA_BENCH_WORLD_H
#define VELA_BENCH_WORLD_H

#include <functional>
#include <memory>
#include <string>

#include "velaapi.h"
#include "zepapi.h"
#include "zhost/world.h"

namespace velabench {

struct BenchWorld {
    std::unique_ptr<zhost::World> world;
    zhost::ScriptObject *js = nullptr; /* null when a step failed, err saying which */
    std::string err;
};

/* before runs in the script object ahead of script (false: the world cannot be used). */
inline BenchWorld make_bench_world(const std::string &model_json, const std::string &script,
                                   const std::function<bool(zhost::ScriptObject &)> &before = {})
{
    BenchWorld n;
    zep_console_set_echo(0);
    zhost::WorldOptions options;
    options.model_json = model_json;
    options.model_name = "bench";
    options.post = [](const std::string &) {};
    n.world = zhost::World::create(options, n.err);
    if (!n.world)
        return n;
    n.world->load_extension(ext_main);
    n.js = &n.world->add_script({"bench.js"});
    if ((before && !before(*n.js)) || n.js->eval(script, "bench.js") != 0) {
        n.err = "the benchmark scripts did not load";
        n.js = nullptr;
    }
    return n;
}

} // namespace velabench

#endif
