/*
 * host_script_fuzz.cpp -- scripts that drive the default model through the
 * host's tools and VelaAPI objects in an order the input chooses: host.set,
 * host.insert and host.remove (values and children up to far past the
 * model's depth limit, long strings, dictionaries), host.gc, host.offMain,
 * host.removeDevice and host.freePatcher, between objects made, observing,
 * re-pointed, asked, dropped, whose callbacks act again (two levels deep).
 * Every statement runs in its own try, so a refused call only throws.
 * Each input runs in a World of its own; nothing may crash, no exception may
 * be left pending, and once the World is gone the host's ledger and the
 * engine's roots must be back where they began.
 *
 *     build-fuzz/bin/fuzz_host_script -max_total_time=60
 *     build-fuzz/bin/fuzz_host_script crash-file
 *     FUZZ_HOST_SCRIPT_SHOW=1 build-fuzz/bin/fuzz_host_script crash-file   # prints the script
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_world.h"
#include "jsapi_extras.h"
#include "velaapi.h"
#include "zhost/world.h"

namespace {

/* The input's bytes, one choice at a time (0 once they run out). */
class Choices {
public:
    Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }
    template <size_t N>
    const char *pick(const char *const (&options)[N])
    {
        return options[next() % N];
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

const char *const kPaths[] = {"'garden'",  "'garden beds 0'", "'garden beds 1'", "'garden shed'",
                              "'weather'", "'garden beds 7'", "'nowhere'",       "''"};
const char *const kProperties[] = {"'name'",      "'temperature'", "'watering'", "'plants'",
                                   "'favourite'", "'settings'",    "'crop'",     "'moisture'",
                                   "'tools'",     "'locked'",      "'nope'",     "''"};
const char *const kChildren[] = {"'beds'", "'shed'", "'nothing'"};
const char *const kIndexes[] = {"0", "1", "-1", "5", "2147483647", "undefined"};
const char *const kFunctions[] = {"'water'", "'ping'", "'reset'", "'sow'", "'nothing'"};
/* Depths around the model's limit of 256 and far past it. */
const char *const kDepths[] = {"1", "255", "256", "257", "1000", "70000"};
const char *const kModes[] = {"0", "1", "2", "256"};

std::string value(Choices &c)
{
    switch (c.next() % 12) {
    case 0:
        return "0";
    case 1:
        return "-1";
    case 2:
        return "2.5";
    case 3:
        return "'text'";
    case 4:
        return "'a b'";
    case 5:
        return "''";
    case 6:
        return "[1, 'x', 2.5]";
    case 7:
        return "{a: 1, b: [1, 2]}";
    case 8:
        return std::string("deep(") + c.pick(kDepths) + ")";
    case 9:
        return std::string("dict(") + c.pick(kDepths) + ")";
    case 10:
        return "long";
    default:
        return "true";
    }
}

std::string child_definition(Choices &c)
{
    switch (c.next() % 5) {
    case 0:
        return "{type: 'Bed'}";
    case 1:
        return "{type: 'Bed', properties: {crop: {type: 'string', value: 'x'}}}";
    case 2:
        return std::string("deepchild(") + c.pick(kDepths) + ")";
    case 3:
        return "{type: 'Bed', properties: {settings: {type: 'dict', value: deep(300)}}}";
    default:
        return "'no definition'";
    }
}

std::string object_ref(Choices &c) { return "o[" + std::to_string(c.next() % 4) + "]"; }

/* One statement the input chooses. */
std::string statement(Choices &c)
{
    switch (c.next() % 16) {
    case 0:
        return std::string("host.set(") + c.pick(kPaths) + ", " + c.pick(kProperties) + ", " +
               value(c) + ")";
    case 1:
        return std::string("host.set(") + c.pick(kPaths) + ", " + c.pick(kProperties) + ", " +
               value(c) + ", " + value(c) + ")";
    case 2:
        return std::string("host.insert(") + c.pick(kPaths) + ", " + c.pick(kChildren) + ", " +
               c.pick(kIndexes) + ", " + child_definition(c) + ")";
    case 3:
        return std::string("host.remove(") + c.pick(kPaths) + ", " + c.pick(kChildren) + ", " +
               c.pick(kIndexes) + ")";
    case 4:
        return "host.gc()";
    case 5:
        return "host.removeDevice()";
    case 6:
        return "host.freePatcher()";
    case 7:
        return "host.offMain(function () { " + object_ref(c) + ".get(" + c.pick(kProperties) +
               "); })";
    case 8:
        return object_ref(c) + " = new VelaAPI(" + c.pick(kModes) + ", cb, " + c.pick(kPaths) + ")";
    case 9:
        return object_ref(c) + ".property = " + c.pick(kProperties);
    case 10:
        return object_ref(c) + ".set(" + c.pick(kProperties) + ", " + value(c) + ")";
    case 11:
        return object_ref(c) + ".get(" + c.pick(kProperties) + ")";
    case 12:
        return object_ref(c) + ".call(" + c.pick(kFunctions) + ")";
    case 13:
        return object_ref(c) + " = null";
    case 14:
        return object_ref(c) + ".getcount(" + c.pick(kChildren) + ") + " + object_ref(c) +
               ".children";
    default: {
        std::string o = object_ref(c);
        switch (c.next() % 4) {
        case 0:
            return o + ".path = " + c.pick(kPaths);
        case 1:
            return o + ".id = " + c.pick(kIndexes);
        case 2:
            return o + ".mode = " + c.pick(kModes);
        default:
            return o + ".goto(" + c.pick(kChildren) + ")";
        }
    }
    }
}

const char kPrelude[] =
    "var o = [null, null, null, null], log = [], depth = 0;\n"
    "var long = new Array(40001).join('x');\n"
    "function deep(n) { var d = {}; for (var i = 0; i < n; i++) d = {a: d}; return d; }\n"
    "function dict(n) { var s = '', i; for (i = 0; i < n; i++) s += '{\"a\":'; s += '0';\n"
    "  for (i = 0; i < n; i++) s += '}'; var d = new Dict(); d.parse('{\"a\":' + s + '}'); return "
    "d; }\n"
    "function deepchild(n) { var c = {type: 'X'};\n"
    "  for (var i = 0; i < n; i++) c = {type: 'X', children: {c: c}}; return c; }\n";

std::string script_of(const uint8_t *data, size_t size)
{
    Choices c(data, size);
    std::string script = kPrelude;
    // What a callback does after keeping what it heard.
    script += "function cb(a) { log.push(a); if (depth > 1) return; depth++;\n"
              "  try { " +
              statement(c) + "; } catch (e) {}\n  depth--; }\n";
    for (int n = 0; c.more() && n < 64; n++)
        script += "try { " + statement(c) + "; } catch (e) {}\n";
    return script;
}

void fail(const char *what, const std::string &script)
{
    std::fprintf(stderr, "fuzz_host_script: %s, in:\n%s\n", what, script.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zep_console_set_echo(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string script = script_of(data, size);
    if (std::getenv("FUZZ_HOST_SCRIPT_SHOW"))
        std::fprintf(stderr, "%s\n", script.c_str());
    long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();
    size_t roots = JS185_RootCount();
    {
        std::unique_ptr<zhost::World> world = fuzz_quiet_world();
        world->load_extension(ext_main);
        zhost::ScriptObject &js = world->add_script({"fuzz.js"});
        js.eval(script, "fuzz.js");
        if (JS_IsExceptionPending(js.context()))
            fail("an exception left pending", script);
    }
    zep_console_clear();
    if (zep_ledger_objects() != objects || zep_ledger_allocs() != allocs ||
        JS185_RootCount() != roots) {
        std::fprintf(
            stderr,
            "fuzz_host_script: ledger %ld objects %ld allocs %zu roots, began %ld %ld %zu\n",
            zep_ledger_objects(), zep_ledger_allocs(), JS185_RootCount(), objects, allocs, roots);
        fail("something left live", script);
    }
    return 0;
}
