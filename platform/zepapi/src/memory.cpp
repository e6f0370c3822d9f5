/*
 * memory.cpp -- host allocations: sysmem blocks, the leak ledger and the
 * switch that fails the N-th allocation (sysmem blocks and objects alike).
 *
 *     char *p = (char *)sysmem_newptr(16);    // zeroed, or null
 *     sysmem_freeptr(p);
 *
 * Running out of memory is a status (null, ZEP_ERR_NOMEM) that the caller
 * reports; the host posts nothing for it, so a failure gives one line.
 */
#include "host.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace zep {

bool Memory::attempt_fails()
{
    long attempt = attempts_.fetch_add(1) + 1;
    long target = fail_at_.load();
    // Only one caller can clear the target, so the failure fires once.
    return target != 0 && attempt == target && fail_at_.compare_exchange_strong(target, 0);
}

namespace {

// A block that was not kept in a pool: from operator new, zeroed here
// rather than from calloc, as glibc's calloc bypasses its per-thread cache.
// (The compiler would turn malloc and memset back into calloc.)
void *new_zeroed(const BlockPool &pool, size_t size)
{
    void *p = ::operator new(pool.rounded(size), std::nothrow);
    if (p)
        std::memset(p, 0, size);
    return p;
}

// A sysmem block's size lives just before what its caller holds, so a free
// can give the block back to its pool by size; the caller's pointer keeps
// the alignment of any type.
constexpr size_t block_header = aligned_size(sizeof(size_t));

char *block_base(void *p) { return static_cast<char *>(p) - block_header; }

} // namespace

// Blocks given back are kept for reuse by size (see BlockPool): every
// request makes and frees a few objects and sysmem blocks, and a kept block
// costs a fraction of a malloc and free pair.

void *Memory::allocate(size_t size)
{
    if (attempt_fails())
        return nullptr;
    if (size == 0)
        size = 1;
    if (void *p = object_pool_.take(size))
        return p;
    return ::operator new(object_pool_.rounded(size), std::nothrow);
}

void Memory::release(void *p, size_t size)
{
    if (!object_pool_.keep(p, size == 0 ? 1 : size))
        ::operator delete(p);
}

void *Memory::new_block(long size)
{
    if (size < 0 || static_cast<unsigned long>(size) > SIZE_MAX - block_header)
        return nullptr;
    if (attempt_fails())
        return nullptr;
    size_t bytes = block_header + static_cast<size_t>(size);
    // Writes the header and makes the block live (lock_ held); false when the set cannot grow.
    auto track = [this, bytes](char *base) {
        *reinterpret_cast<size_t *>(base) = bytes;
        try {
            blocks_.insert(base + block_header);
        } catch (...) {
            return false;
        }
        return true;
    };
    {
        std::lock_guard<SpinLock> lock(lock_);
        if (char *base = static_cast<char *>(block_pool_.take(bytes))) {
            std::memset(base, 0, bytes);
            if (track(base))
                return base + block_header;
            block_pool_.keep(base, bytes); // there is room: it came from there
            return nullptr;
        }
    }
    // None kept: a new one, made outside the lock.
    char *base = static_cast<char *>(new_zeroed(block_pool_, bytes));
    if (!base)
        return nullptr;
    std::lock_guard<SpinLock> lock(lock_);
    if (track(base))
        return base + block_header;
    ::operator delete(base);
    return nullptr;
}

bool Memory::free_block(void *p)
{
    char *base = nullptr;
    {
        std::lock_guard<SpinLock> lock(lock_);
        if (!blocks_.erase(p))
            return false;
        // p was live, so its header is ours to read.
        base = block_base(p);
        if (block_pool_.keep(base, *reinterpret_cast<size_t *>(base)))
            return true;
    }
    ::operator delete(base);
    return true;
}

long Memory::blocks()
{
    std::lock_guard<SpinLock> lock(lock_);
    return static_cast<long>(blocks_.size());
}

void Memory::fail_at(long n) { fail_at_.store(n > 0 ? attempts_.load() + n : 0); }

long Memory::attempts() { return attempts_.load(); }

} // namespace zep

using zep::host;

extern "C" {

void *sysmem_newptr(long size) { return host().memory.new_block(size); }

void sysmem_freeptr(void *ptr)
{
    if (!ptr)
        return;
    if (!host().memory.free_block(ptr))
        host().report("sysmem_freeptr: %p is not a live block", ptr);
}

void sysmem_copyptr(const void *src, void *dst, long bytes)
{
    if (!src || !dst || bytes <= 0)
        return;
    std::memmove(dst, src, static_cast<size_t>(bytes));
}

long zep_ledger_objects(void) { return host().memory.objects(); }
long zep_ledger_allocs(void) { return host().memory.blocks(); }
void zep_fail_alloc_at(long n) { host().memory.fail_at(n); }
long zep_alloc_count(void) { return host().memory.attempts(); }

} // extern "C"
