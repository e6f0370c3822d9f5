/*
 * block_pool.h -- blocks given back to the host, kept for the next
 * allocation of their size: the host makes and frees a few small blocks on
 * every request (objects, sysmem blocks), and taking one from a shelf here
 * costs a fraction of a malloc and free pair.
 *
 *     zep::BlockPool pool;
 *     void *p = pool.take(48);                      // null: none kept, allocate one
 *     if (!pool.keep(p, 48)) ::operator delete(p);  // false: not kept, give it back
 *
 * Sizes are rounded up to a step; a shelf holds a bounded number of blocks
 * of one rounded size, so what is kept is bounded too (about 135 kB at
 * most), and blocks beyond that go back to the system.  Blocks for the pool
 * must be allocated with rounded(size) bytes.  It takes no lock: its owner
 * guards it where more than one thread may use it.  Under AddressSanitizer
 * a kept block is poisoned, so a use after it was given back is still
 * reported.  With ZEP_NO_POOL set in the environment (to anything) pools
 * keep nothing and blocks are allocated with their exact size, so that
 * valgrind's memcheck sees every block's bounds and every use after free:
 *
 *     ZEP_NO_POOL=1 valgrind --leak-check=full build/bin/zephost script.js
 */
#ifndef ZEPAPI_SRC_BLOCK_POOL_H
#define ZEPAPI_SRC_BLOCK_POOL_H

#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEP_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEP_POOL_ASAN 1
#endif
#ifdef ZEP_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The library's own, like everything in host.h: not exported.
#pragma GCC visibility push(hidden)

namespace zep {

class BlockPool {
public:
    static constexpr size_t step = 16;
    static constexpr size_t largest = 512; // larger blocks are never kept
    static constexpr size_t per_shelf = 16;

    /* The size a pooled block of `size` bytes is allocated with. */
    size_t rounded(size_t size) const
    {
        return size <= largest_kept_ ? (size + step - 1) / step * step : size;
    }

    /* A kept block of rounded(size) bytes (contents unspecified), or null. */
    void *take(size_t size)
    {
        if (size == 0 || size > largest_kept_)
            return nullptr;
        size_t k = shelf_of(size);
        if (counts_[k] == 0)
            return nullptr;
        void *p = blocks_[k][--counts_[k]];
        poison(p, size, false);
        return p;
    }

    /* Keeps p, a block of rounded(size) bytes; false when its shelf is full or p is too large. */
    bool keep(void *p, size_t size)
    {
        if (!p || size == 0 || size > largest_kept_)
            return false;
        size_t k = shelf_of(size);
        if (counts_[k] == per_shelf)
            return false;
        poison(p, size, true);
        blocks_[k][counts_[k]++] = p;
        return true;
    }

private:
    static size_t shelf_of(size_t size) { return (size - 1) / step; }

    void poison(void *p, size_t size, bool on) const
    {
#ifdef ZEP_POOL_ASAN
        if (on)
            ASAN_POISON_MEMORY_REGION(p, rounded(size));
        else
            ASAN_UNPOISON_MEMORY_REGION(p, rounded(size));
#else
        (void)p, (void)size, (void)on;
#endif
    }

    // The blocks and the counts apart, so a shelf's blocks start at a
    // multiple of a power of two and finding one takes a shift.
    static constexpr size_t shelves = largest / step;
    void *blocks_[shelves][per_shelf];
    size_t counts_[shelves] = {};
    // largest, or 0 when ZEP_NO_POOL is set: the one test take and keep
    // already make then refuses every block.
    const size_t largest_kept_ = std::getenv("ZEP_NO_POOL") ? 0 : largest;
};

} // namespace zep

#pragma GCC visibility pop

#endif
