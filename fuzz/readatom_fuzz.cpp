/*
 * readatom_fuzz.cpp -- feeds arbitrary bytes to the atom reader, with a
 * scratch buffer of exactly its documented size, and traps on any broken
 * promise: a read position that does not move forward or leaves the text,
 * a symbol longer than the bytes read for it, an unknown atom type, or a
 * second reading that differs from the first.
 *
 *     readatom_fuzz -runs=1000000 corpus/
 *     readatom_fuzz crash-<hash>           # replays one input
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zepapi.h"

namespace {

struct Read {
    short type;
    int64_t integer;
    uint64_t bits; // a float's bits, so NaN compares too
    t_symbol *sym;
    int32_t pos;
};

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

std::vector<Read> read_all(const char *text, int32_t e)
{
    // Heap-allocated at its exact size, so any write past it is caught.
    auto scratch = std::make_unique<char[]>(ZEP_READATOM_SCRATCH);
    std::vector<Read> out;
    int32_t pos = 0;
    t_atom a;
    for (;;) {
        int32_t before = pos;
        short got = readatom_flags(scratch.get(), &text, &pos, e, &a, 11);
        check(pos >= before && pos <= e);
        if (!got)
            break;
        check(pos > before);
        Read r{static_cast<short>(atom_gettype(&a)), 0, 0, nullptr, pos};
        switch (r.type) {
        case ZEP_ATOM_LONG:
            r.integer = atom_getlong(&a);
            break;
        case ZEP_ATOM_FLOAT: {
            double f = atom_getfloat(&a);
            check(f == f && f - f == 0); // floats are finite
            std::memcpy(&r.bits, &f, sizeof f);
            break;
        }
        case ZEP_ATOM_SYM:
            r.sym = atom_getsym(&a);
            // Its text is the atom's bytes less quotes and escapes, however long.
            check(std::strlen(r.sym->s_name) <= static_cast<size_t>(pos - before));
            break;
        default:
            check(false);
        }
        out.push_back(r);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    zep_console_set_echo(0);
    // The text is exactly the input: no terminating zero, so reading past e is caught.
    std::vector<char> text(data, data + size);
    const int32_t e = static_cast<int32_t>(size);
    std::vector<Read> first = read_all(text.data(), e);
    std::vector<Read> second = read_all(text.data(), e);
    check(first.size() == second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        const Read &a = first[i], &b = second[i];
        check(a.type == b.type && a.integer == b.integer && a.bits == b.bits && a.sym == b.sym &&
              a.pos == b.pos);
    }
    return 0;
}
