/*
 * repl_fuzz.cpp -- how zephost's REPL decides that the lines read so far
 * make a whole entry.  The input is read as the REPL reads standard input,
 * a line at a time; after each line the entry so far is asked whether it is
 * complete, as the REPL asks, and starts again when it is.  An entry taken
 * as unfinished must really be one: it must not compile (else the REPL would
 * sit waiting for more on a statement it could run).  No exception may be
 * left pending and nothing may crash, however deep the nesting.
 *
 *     build-fuzz/bin/fuzz_repl -max_total_time=60
 *     build-fuzz/bin/fuzz_repl crash-file
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_world.h"
#include "repl.h"

namespace {

struct Rig {
    std::unique_ptr<zhost::World> world;
    zhost::ScriptObject *js = nullptr;
};

Rig &rig()
{
    static Rig r = [] {
        Rig n;
        n.world = fuzz_quiet_world();
        n.js = &n.world->add_script({"repl"});
        return n;
    }();
    return r;
}

/* True when source compiles as a script in js's global. */
bool compiles(zhost::ScriptObject &js, const std::string &source)
{
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    bool ok = JS_CompileScript(cx, js.global(), source.data(), source.size(), "repl", 1) != nullptr;
    if (JS_IsExceptionPending(cx))
        JS_ClearPendingException(cx);
    JS_EndRequest(cx);
    return ok;
}

void require(bool ok, const char *what, const std::string &source)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_repl: %s: %zu bytes: %.200s\n", what, source.size(), source.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    std::string input(reinterpret_cast<const char *>(data), size), source;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        source.append(input, at, end - at);
        source += '\n';
        at = end + 1;
        r.js->enter();
        bool done = zephost::entry_complete(*r.js, source);
        require(!JS_IsExceptionPending(r.js->context()), "an exception left pending", source);
        if (!done)
            require(!compiles(*r.js, source), "an entry that compiles taken as unfinished", source);
        else
            source.clear();
    }
    return 0;
}
