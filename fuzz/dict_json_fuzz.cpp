/*
 * dict_json_fuzz.cpp -- the host's dictionaries read from JSON text and
 * written back (what Dict.parse and Dict.stringify do), at sizes far past
 * what mutation alone grows to: besides text as it comes, the input can ask
 * for an object nested N deep, an object of N keys or a string of N bytes.
 * Text that is read must be written as JSON that reads back to the same
 * text; text that is refused must be refused, never crash; either way
 * nothing may be left live.
 *
 * Input: the first byte chooses (mod 4) the text as it comes (the rest),
 * nesting, keys or a long string; for the last three the next three bytes
 * give N (below 2^24, cut to 400 000 nesting levels or keys) and the rest
 * is the innermost value or each key's value (0 when empty).
 *
 *     build-fuzz/bin/fuzz_dict_json -max_total_time=60
 *     build-fuzz/bin/fuzz_dict_json crash-file
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zepapi.h"

namespace {

void fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "fuzz_dict_json: %s: %zu bytes: %.200s\n", what, text.size(),
                 text.c_str());
    std::abort();
}

/* The text the input asks for. */
std::string text_of(const uint8_t *data, size_t size)
{
    int mode = data[0] % 4;
    if (mode == 0 || size < 4)
        return std::string(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t n = (size_t)data[1] << 16 | (size_t)data[2] << 8 | data[3];
    std::string value(reinterpret_cast<const char *>(data + 4), size - 4);
    if (value.empty())
        value = "0";
    std::string text;
    switch (mode) {
    case 1: { // nested objects and arrays, the low bit of each level's count choosing
        n %= 400000;
        text.reserve(n * 6 + value.size() + 8);
        text = "{\"a\":";
        for (size_t i = 0; i < n; i++)
            text += (i & 1) ? "[" : "{\"a\":";
        text += value;
        for (size_t i = n; i-- > 0;)
            text += (i & 1) ? "]" : "}";
        return text + "}";
    }
    case 2: // keys
        n %= 400000;
        text = "{";
        for (size_t i = 0; i < n; i++)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
        return text + "}";
    default: // a long string
        return "{\"s\":\"" + std::string(n, 'x') + value + "\"}";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    zep_console_set_echo(0);
    std::string text = text_of(data, size);
    if (text.find('\0') != std::string::npos)
        text.resize(text.find('\0')); // the host reads zero-terminated text
    long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();

    t_dictionary *d = dictionary_new();
    if (dictionary_setjson(d, text.c_str()) == ZEP_ERR_NONE) {
        char *json = dictionary_getjson(d);
        if (!json)
            fail("read, but not written", text);
        std::string first = json;
        sysmem_freeptr(json);
        t_dictionary *again = dictionary_new();
        if (dictionary_setjson(again, first.c_str()) != ZEP_ERR_NONE)
            fail("written as JSON it does not read back", first);
        json = dictionary_getjson(again);
        if (!json || first != json)
            fail("read back, it writes otherwise", first);
        sysmem_freeptr(json);
        object_free(again);
    }
    object_free(d);
    zep_console_clear();
    if (zep_ledger_objects() != objects || zep_ledger_allocs() != allocs)
        fail("something left live", text);
    return 0;
}
