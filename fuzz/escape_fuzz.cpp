/*
 * escape_fuzz.cpp -- velaapi_escape_separators against a plain reference:
 * any text must give exactly the reference's copy, within its one allocation.
 *
 *     build-fuzz/bin/fuzz_escape_separators -runs=1000000
 *     build-fuzz/bin/fuzz_escape_separators crash-file
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velaapi.h"

namespace {

/* "&quot;" becomes a backslash and a double quote; commas and semicolons get a backslash. */
std::string reference(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        if (in.compare(i, 6, "&quot;") == 0) {
            out += "\\\"";
            i += 5;
        } else {
            if (in[i] == ',' || in[i] == ';')
                out += '\\';
            out += in[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); /* the module sees zero-terminated text */
    long allocs = zep_ledger_allocs();
    char *copy = velaapi_escape_separators(text.c_str());
    if (!copy || reference(text) != copy)
        abort();
    sysmem_freeptr(copy);
    if (zep_ledger_allocs() != allocs)
        abort();
    return 0;
}
