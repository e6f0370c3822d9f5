/*
 * slab_heap.h -- blocks of the host's allocations carved from slabs, one
 * size per slab, with a free list per size and a bit per block that says
 * whether it is live (internal).
 *
 *     zep::SlabHeap heap;
 *     void *p = heap.allocate(48);        // zeroed, or null
 *     heap.live(p);                       // true: a block of this heap, not given back
 *     heap.release(p);                    // false: p was no live block
 *
 * The host must tell a live object or block from anything else it is
 * given (a freed one, a pointer into one, a stranger's), and every request
 * makes and frees a few.  Entering each into a set and taking it out again
 * cost a hash table insertion and removal per allocation; here a block's
 * slab is found from its address (slabs are aligned to their size), and
 * making or freeing a block is a pop or push on its size's free list and
 * one bit.  The only table lookup left is that of the slab, when asking
 * whether a block is live.  Slabs are kept for reuse while the heap lives;
 * blocks larger than a slab's largest size are allocated alone and kept in
 * a set.  The heap takes no lock: its owner guards it where more than one
 * thread may use it.  Under AddressSanitizer a free block is poisoned, and
 * every live block is followed by poisoned bytes, so a use after it was
 * given back and a write past its end are still reported.
 */
#ifndef ZEPAPI_SRC_SLAB_HEAP_H
#define ZEPAPI_SRC_SLAB_HEAP_H

#include "pointer_set.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEP_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEP_HEAP_ASAN 1
#endif
#ifdef ZEP_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The library's own, like everything in host.h: not exported.
#pragma GCC visibility push(hidden)

namespace zep {

class SlabHeap {
public:
    static constexpr size_t slab_bytes = 64 * 1024;     // each slab's size and alignment
    static constexpr size_t step = 16;                  // block sizes are multiples of this
    static constexpr size_t largest = 1024;             // larger blocks are allocated alone

    SlabHeap() = default;
    SlabHeap(const SlabHeap &) = delete;
    SlabHeap &operator=(const SlabHeap &) = delete;
    ~SlabHeap()
    {
        for (void *slab : slabs_list_)
            std::free(slab);
    }

    /* A zeroed block of at least size bytes (16-byte aligned), or null. */
    void *allocate(size_t size)
    {
        if (size == 0)
            size = 1;
        if (size + redzone > largest)
            return allocate_alone(size);
        size_t c = size_class(size + redzone);
        std::vector<void *> &free_list = free_[c];
        if (free_list.empty() && !add_slab(c))
            return nullptr;
        void *p = free_list.back();
        free_list.pop_back();
        Slab *s = slab_of(p);
        size_t i = index_in(s, p);
        s->bits[i / 64] |= uint64_t{1} << (i % 64);
        ++count_;
        poison(p, size, false); // the rest of the block stays poisoned: a write past size is caught
        std::memset(p, 0, size);
        return p;
    }

    /* Gives back a live block; false (nothing done) when p is none. */
    bool release(void *p)
    {
        if (!p)
            return false;
        if (Slab *s = slab_containing(p)) {
            size_t i = 0;
            if (!block_at(s, p, &i) || !(s->bits[i / 64] & (uint64_t{1} << (i % 64))))
                return false;
            // Room for every block of the slab was made when it was added.
            free_[s->size_class].push_back(p);
            s->bits[i / 64] &= ~(uint64_t{1} << (i % 64));
            --count_;
            poison(p, s->block);
            return true;
        }
        if (!alone_.erase(p))
            return false;
        --count_;
        ::operator delete(p);
        return true;
    }

    /* True when p is the start of a live block of this heap. */
    bool live(const void *p) const
    {
        if (const Slab *s = slab_containing(p)) {
            size_t i = 0;
            return block_at(s, p, &i) && (s->bits[i / 64] & (uint64_t{1} << (i % 64)));
        }
        return alone_.contains(p);
    }

    /* Live blocks. */
    long count() const { return count_; }

private:
    static constexpr size_t classes = largest / step;
#ifdef ZEP_HEAP_ASAN
    static constexpr size_t redzone = step;     // poisoned bytes after every block
#else
    static constexpr size_t redzone = 0;
#endif
    static constexpr size_t most_blocks = slab_bytes / step;

    struct Slab {
        uint32_t block;             // bytes per block
        uint32_t first;             // offset of the first block
        uint32_t blocks;            // how many
        uint32_t size_class;
        uint64_t bits[most_blocks / 64];    // live blocks
    };

    static size_t size_class(size_t size) { return (size - 1) / step; }
    static size_t first_offset() { return (sizeof(Slab) + 63) / 64 * 64; }

    static Slab *slab_of(const void *p)
    {
        return reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{slab_bytes} - 1));
    }
    Slab *slab_containing(const void *p) const
    {
        Slab *s = slab_of(p);
        return p && slabs_.contains(s) ? s : nullptr;
    }
    static size_t index_in(const Slab *s, const void *p)
    {
        return (reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s) - s->first) / s->block;
    }
    /* p is where a block of s starts; *i its index. */
    static bool block_at(const Slab *s, const void *p, size_t *i)
    {
        uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s);
        if (off < s->first || (off - s->first) % s->block != 0)
            return false;
        *i = (off - s->first) / s->block;
        return *i < s->blocks;
    }

    /* A new slab for size class c, its blocks on the free list (lowest first out). */
    bool add_slab(size_t c)
    {
        void *mem = std::aligned_alloc(slab_bytes, slab_bytes);
        if (!mem)
            return false;
        Slab *s = new (mem) Slab{};
        s->block = static_cast<uint32_t>((c + 1) * step);
        s->first = static_cast<uint32_t>(first_offset());
        s->blocks = static_cast<uint32_t>((slab_bytes - first_offset()) / s->block);
        s->size_class = static_cast<uint32_t>(c);
        try {
            slabs_list_.reserve(slabs_list_.size() + 1);
            // Room for every block of the class, so that a release never allocates.
            free_[c].reserve(total_[c] + s->blocks);
            slabs_.insert(s);
        } catch (...) {
            std::free(mem);
            return false;
        }
        slabs_list_.push_back(mem);
        total_[c] += s->blocks;
        char *base = static_cast<char *>(mem) + s->first;
        for (size_t i = s->blocks; i-- > 0;) {
            free_[c].push_back(base + i * s->block);
            poison(base + i * s->block, s->block);
        }
        return true;
    }

    void *allocate_alone(size_t size)
    {
        void *p = ::operator new(size, std::nothrow);
        if (!p)
            return nullptr;
        try {
            alone_.insert(p);
        } catch (...) {
            ::operator delete(p);
            return nullptr;
        }
        std::memset(p, 0, size);
        ++count_;
        return p;
    }

    /* Marks [p, p + size) unusable (on) or usable again, under AddressSanitizer. */
    static void poison(void *p, size_t size, bool on = true)
    {
#ifdef ZEP_HEAP_ASAN
        if (on)
            ASAN_POISON_MEMORY_REGION(p, size);
        else
            ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
        (void)p, (void)size, (void)on;
#endif
    }

    PointerSet slabs_;                      // every slab's address
    std::vector<void *> slabs_list_;        // the same, to free them with the heap
    std::vector<void *> free_[classes];     // free blocks by size class
    size_t total_[classes] = {};            // blocks of each class in all slabs
    PointerSet alone_;                      // live blocks allocated alone
    long count_ = 0;
};

} // namespace zep

#pragma GCC visibility pop

#endif
