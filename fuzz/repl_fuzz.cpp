/*
 * repl_fuzz.cpp -- how zephost's REPL reads an entry: its lines are read
 * with read_line, within what is left of an entry's byte budget, and after
 * each line the entry so far is asked whether it is complete, as the REPL
 * asks; a complete entry starts the next one.  Checked: the lines read are
 * the input's lines (std::getline's), each within the budget, and a line
 * past it is the one that stops the reading; an entry taken as unfinished
 * must really be one, that is must not compile (else the REPL would sit
 * waiting for more on a statement it could run); no exception is left
 * pending and nothing crashes, however deep the nesting.
 *
 * Input: the first byte sets the entry's budget (256 bytes times one more
 * than it, or the REPL's own limit for 255); the rest is standard input.
 *
 *     build-fuzz/bin/fuzz_repl -max_total_time=60
 *     build-fuzz/bin/fuzz_repl crash-file
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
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
        std::fprintf(stderr, "fuzz_repl: %s: %zu bytes: %.200s\n", what, source.size(),
                     source.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Rig &r = rig();
    const size_t budget = data[0] == 255 ? zephost::kInputLimit : 256 * (size_t(data[0]) + 1);
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> want; // the lines as std::getline reads them
    {
        std::istringstream plain(input);
        std::string line;
        while (std::getline(plain, line))
            want.push_back(line);
    }
    std::istringstream in(input);
    std::string source, line;
    size_t read = 0;
    for (;;) {
        bool too_long = false;
        const size_t left = source.size() < budget ? budget - source.size() : 0;
        bool more = zephost::read_line(in, line, left, too_long);
        if (too_long) {
            require(read < want.size() && want[read].size() > left,
                    "a line within the budget taken as too long", source);
            return 0;
        }
        if (!more)
            break;
        require(read < want.size() && line == want[read],
                "a line read otherwise than getline reads it", line);
        ++read;
        source += line;
        source += '\n';
        r.js->enter();
        bool done = zephost::entry_complete(*r.js, source);
        require(!JS_IsExceptionPending(r.js->context()), "an exception left pending", source);
        if (!done)
            require(!compiles(*r.js, source), "an entry that compiles taken as unfinished", source);
        else
            source.clear();
    }
    require(read == want.size(), "lines left unread", input);
    return 0;
}
