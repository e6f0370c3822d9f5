/*
 * parse_dict_fuzz.cpp -- velaapi_parse_dict on any text, raw or through the
 * escaped copy (the first byte chooses): a registered dictionary must be
 * found under its name, and after releasing it nothing may be left live.
 *
 *     build-fuzz/bin/fuzz_parse_dict -runs=1000000
 *     build-fuzz/bin/fuzz_parse_dict crash-file
 */
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "velaapi.h"
#include "zhost/world.h"

namespace {

/* The JSON reader's class is set up with the host's world. */
zhost::World *world()
{
    static std::unique_ptr<zhost::World> w = [] {
        std::string err;
        zep_console_set_echo(0);
        return zhost::World::create({}, err);
    }();
    return w.get();
}

} // namespace

/* The engine that the world starts keeps its heap in memory the leak checker
 * does not scan; what this target owns is checked by the host's ledger. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libmozjs-102.so\n"; }

/* The world is made before the first input, so that its own allocations are
 * not taken for a leak of one. */
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (!world())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool escaped = data[0] & 1;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();
    long objects = zep_ledger_objects();
    long allocs = zep_ledger_allocs();

    char *copy = escaped ? velaapi_escape_separators(text.c_str()) : nullptr;
    t_dictionary *dict = nullptr;
    t_symbol *name = nullptr;
    int64_t status = velaapi_parse_dict(escaped ? copy : text.c_str(), &dict, &name);
    sysmem_freeptr(copy);
    if (status == 0) {
        if (!dict || !name)
            abort();
        t_dictionary *found = dictobj_findregistered_retain(name);
        if (found != dict)
            abort();
        dictobj_release(found);
        dictobj_release(dict);
    } else if (status != -1 || dict || name) {
        abort();
    }
    zep_console_clear();
    if (zep_ledger_objects() != objects || zep_ledger_allocs() != allocs)
        abort();
    return 0;
}
