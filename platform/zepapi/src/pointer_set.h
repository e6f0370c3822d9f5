/*
 * pointer_set.h -- a set of pointers kept in one flat table (open
 * addressing, linear probing).  Adding and removing allocate nothing but
 * when the table grows, where a node-based set allocates and frees a node
 * for every pointer: the host adds and removes a few on every request.
 *
 *     zep::PointerSet set;
 *     set.insert(p);  set.contains(p);  set.erase(p);     // true: p was there
 */
#ifndef ZEPAPI_SRC_POINTER_SET_H
#define ZEPAPI_SRC_POINTER_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The library's own, like everything in host.h: not exported.
#pragma GCC visibility push(hidden)

namespace zep {

class PointerSet {
public:
    static constexpr size_t npos = SIZE_MAX;

    // The table is made with its first slots, so no look-up asks whether
    // there is one (throws std::bad_alloc).
    PointerSet() : slots_(first_size, nullptr) {}

    bool contains(const void *p) const
    {
        return p && slots_[find(p)] == p;
    }

    /* The slot p sits in, or npos when p is not there: a hint for erase(p, slot). */
    size_t slot_of(const void *p) const
    {
        if (!p)
            return npos;
        size_t i = find(p);
        return slots_[i] == p ? i : npos;
    }

    /* Adds p (not null).  Throws std::bad_alloc when the table cannot grow; p is not added then. */
    void insert(const void *p)
    {
        if (!p)
            return;
        // At most a quarter full, so a probe ends soon at an empty slot and
        // the run an erase closes up is short.
        if ((size_ + 1) * 4 > mask_ + 1)
            grow();
        size_t i = find(p);
        if (slots_[i] == p)
            return;
        slots_[i] = p;
        ++size_;
    }

    /* Removes p; false when it was not there. */
    bool erase(const void *p)
    {
        if (!p)
            return false;
        size_t hole = find(p);
        if (slots_[hole] != p)
            return false;
        erase_slot(hole);
        return true;
    }

    /*
     * The same, looking first in slot (slot_of(p) some time ago): a pointer
     * sits in one slot only, so finding p there needs no probe; when the set
     * has moved it since, it is looked up again.
     */
    bool erase(const void *p, size_t slot)
    {
        if (p && slot <= mask_ && slots_[slot] == p) {
            erase_slot(slot);
            return true;
        }
        return erase(p);
    }

    size_t size() const { return size_; }

private:
    void erase_slot(size_t hole)
    {
        const size_t mask = mask_;
        // Close the gap: move back each later entry of the run that would no
        // longer be found past the hole (its home slot is not between the
        // hole and where it sits), so every probe still ends where it should.
        for (size_t j = (hole + 1) & mask; slots_[j]; j = (j + 1) & mask) {
            size_t home = home_of(slots_[j]);
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = nullptr;
        --size_;
    }

    size_t home_of(const void *p) const
    {
        // Allocations are aligned, so the low bits say little; the multiply
        // (Fibonacci hashing) mixes every bit into the top ones, which are kept.
        uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // The slot holding p, or the empty slot where its probe ends (the table is never full).
    size_t find(const void *p) const
    {
        size_t i = home_of(p);
        while (slots_[i] && slots_[i] != p)
            i = (i + 1) & mask_;
        return i;
    }

    void grow()
    {
        std::vector<const void *> old(slots_.size() * 2, nullptr);
        old.swap(slots_);           // slots_ is the new, empty table
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1)
            --shift_;
        for (const void *p : old)
            if (p)
                slots_[find(p)] = p;
    }

    static constexpr size_t first_size = 16;
    static constexpr unsigned first_shift = 60;         // 64 - log2(first_size)
    static_assert(first_size >> (64 - first_shift) == 1, "first_shift fits first_size");

    std::vector<const void *> slots_;   // null = empty; the size is a power of two, first_size or more
    size_t size_ = 0;
    // Kept rather than worked out from slots_ on each probe: the host looks
    // up a pointer here on nearly every call it serves.
    size_t mask_ = first_size - 1;      // the table's size - 1
    unsigned shift_ = first_shift;      // 64 - log2(the table's size)
};

} // namespace zep

#pragma GCC visibility pop

#endif
