/*
 * model_load_fuzz.cpp -- arbitrary bytes as a model file: the device is
 * made or refused with "NAME: PLACE: REASON", never a crash, and a refused
 * model leaves no host object or allocation behind.
 *
 *     build-fuzz/bin/fuzz_model_load -runs=100000
 *     build-fuzz/bin/fuzz_model_load crash-file
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zepapi.h"
#include "zhost/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = [] {
        zep_console_set_echo(0);
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char *>(data), size);
    long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();
    std::string err;
    t_object *dev = zhost::device_new(text, "fuzz.json", err);
    if (dev) {
        object_free(dev);
    } else if (err.rfind("fuzz.json: ", 0) != 0) {
        abort(); // a refusal always names the file
    }
    if (zep_ledger_objects() != objects || zep_ledger_allocs() != allocs)
        abort();
    zep_console_clear();
    return 0;
}
