/*
 * language_check_fuzz.cpp -- the check of the application's syntax that
 * runs before every script and prelude, on any source text.  It must pass
 * the source or refuse it with "fuzz.js:LINE:COLUMN: not available in the
 * application's engine: WHAT", LINE a line of the source, and never fail in
 * itself ("the syntax check failed" would refuse a script for no reason a
 * user can act on), however deep the nesting.
 *
 *     build-fuzz/bin/fuzz_language_check -max_total_time=60
 *     build-fuzz/bin/fuzz_language_check crash-file
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_world.h"
#include "world_impl.h"

namespace {

/* A World for the engine, and the check's own state beside it: the check
 * needs only a context of the World's runtime and the slot of its own. */
struct Rig {
    std::unique_ptr<zhost::World> world;
    zhost::World::Impl check;
};

Rig &rig()
{
    static Rig *r = [] {
        Rig *n = new Rig;
        n->world = fuzz_quiet_world();
        n->check.host_cx = JS_NewContext(n->world->runtime(), 8192);
        if (!n->check.host_cx)
            std::abort();
        return n;
    }();
    return *r;
}

/* Lines of source as the check counts them (\r\n, \n, \r, U+2028, U+2029 end one). */
size_t line_count(const std::string &s)
{
    size_t lines = 1;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            i++;
        if (s[i] == '\n' || s[i] == '\r' ||
            (s.compare(i, 2, "\xE2\x80") == 0 && i + 2 < s.size() &&
             ((unsigned char)s[i + 2] == 0xA8 || (unsigned char)s[i + 2] == 0xA9)))
            lines++;
    }
    return lines;
}

void fail(const char *what, const std::string &refusal)
{
    std::fprintf(stderr, "fuzz_language_check: %s: %s\n", what, refusal.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    std::string source(reinterpret_cast<const char *>(data), size), refusal;
    std::string what;
    zhost::Language verdict = zhost::language_judge(r.check, source, "fuzz.js", 1, refusal, &what);
    if (verdict == zhost::Language::ok)
        return 0;
    if (verdict == zhost::Language::undecided) {
        // A check that cannot decide refuses the whole script, with no place.
        if (refusal.rfind("fuzz.js: the syntax check ", 0) != 0)
            fail("an undecided check that says nothing", refusal);
        return 0;
    }
    // Refused, or the application's own syntax: "fuzz.js:LINE:COLUMN: ... WHAT".
    if (refusal.rfind("fuzz.js:", 0) != 0 || what.empty() ||
        refusal.find(what) == std::string::npos)
        fail("a refusal that names no construct", refusal);
    const char *p = refusal.c_str() + 8;
    char *end = nullptr;
    unsigned long line = std::strtoul(p, &end, 10);
    if (end == p || *end != ':' || line < 1 || line > line_count(source))
        fail("a refusal at no line of the source", refusal);
    const char *col = end + 1;
    std::strtoul(col, &end, 10);
    if (end == col || *end != ':')
        fail("a refusal at no column", refusal);
    return 0;
}
