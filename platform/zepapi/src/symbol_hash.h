/*
 * symbol_hash.h -- the hash of the symbol table (symbols.cpp), on its own
 * so that its tests can reach it.
 */
#ifndef ZEP_SYMBOL_HASH_H
#define ZEP_SYMBOL_HASH_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zep {

// Eight bytes at a time, each word mixed in by a multiply: a byte-at-a-time
// hash costs several instructions per character, and the module interns
// names and words of 10 to 30 characters on every request and notification.
// A text's last bytes are read as one word too, overlapping the word before
// (the length is mixed in first, so texts that share those bytes still
// differ), rather than one by one.
inline uint64_t symbol_hash(std::string_view text)
{
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    const size_t n = text.size();
    const char *p = text.data();
    uint64_t h = n * k;
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * k;
        h ^= h >> 32;
    };
    uint64_t w;
    if (n >= 8) {
        const char *last = p + n - 8;
        for (; p < last; p += 8) {
            std::memcpy(&w, p, 8);
            mix(w);
        }
        std::memcpy(&w, last, 8);
        mix(w);
    } else if (n >= 4) {
        uint32_t first4, last4;
        std::memcpy(&first4, p, 4);
        std::memcpy(&last4, p + n - 4, 4);
        mix(static_cast<uint64_t>(first4) << 32 | last4);
    } else if (n > 0) {
        // One to three bytes: the first, middle and last cover them all.
        auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    // The table takes a slot from the low bits, and after the last multiply
    // those depend on little more than the low half of the last word: names
    // that differ only in their last digits ("jsvelaapi_u1234") would crowd
    // into a few slots.  A final avalanche spreads every bit into all of them.
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

} // namespace zep

#endif
