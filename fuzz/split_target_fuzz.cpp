/*
 * split_target_fuzz.cpp -- velaapi_split_target on any text, into a heap
 * buffer of exactly 2048 bytes so that a write past it shows: the token must
 * be the text's first token (cut at 2047 bytes) and the rest lie inside the text.
 *
 *     build-fuzz/bin/fuzz_split_target -runs=1000000
 *     build-fuzz/bin/fuzz_split_target crash-file
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "velaapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    const char *s = text.c_str();
    std::unique_ptr<char[]> dest(new char[2048]());
    const char *rest = velaapi_split_target(s, dest.get());

    bool quoted = s[0] == '"';
    const char *start = quoted ? s + 1 : s;
    const char *end = quoted ? strchr(start, '"') : strchr(s, ' ');
    if (!end) {
        if (rest)
            abort();
        for (int i = 0; i < 2048; i++)
            if (dest[i])
                abort();
        return 0;
    }
    if (!rest || rest <= end || rest > s + text.size())
        abort();
    std::string token(start, (size_t)(end - start));
    if (token.size() > 2047)
        token.resize(2047);
    if (token != dest.get())
        abort();
    for (const char *p = end + 1; p < rest; p++)
        if (!charset_isspace((unsigned char)*p))
            abort();
    if (*rest && charset_isspace((unsigned char)*rest))
        abort();
    return 0;
}
