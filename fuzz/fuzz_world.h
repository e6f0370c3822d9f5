/*
 * fuzz_world.h -- what the fuzz targets that run scripts share: a World
 * that says nothing (post() and error lines go nowhere, the console is not
 * echoed), and the leak checker told that the engine's own heap is not the
 * target's to free.  Include it in the one source file of a fuzz target.
 *
 *     static std::unique_ptr<zhost::World> world = fuzz_quiet_world();
 */
#ifndef VELA_FUZZ_WORLD_H
#define VELA_FUZZ_WORLD_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zhost/world.h"

/* A World serving options' model in silence; aborts when none can be made. */
inline std::unique_ptr<zhost::World> fuzz_quiet_world(zhost::WorldOptions options = {})
{
    zep_console_set_echo(0);
    options.post = [](const std::string &) {};
    options.error = [](const std::string &) {};
    std::string err;
    std::unique_ptr<zhost::World> world = zhost::World::create(options, err);
    if (!world) {
        std::fprintf(stderr, "fuzz: no World: %s\n", err.c_str());
        std::abort();
    }
    return world;
}

/* The engine that a World starts keeps its heap in memory the leak checker
 * does not scan; what a target owns is checked by the host's ledger. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libmozjs-102.so\n"; }

#endif
