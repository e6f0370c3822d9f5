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

#include <cstring>

namespace zep {

bool Memory::attempt_fails()
{
    long attempt = attempts_.fetch_add(1) + 1;
    long target = fail_at_.load();
    // Only one caller can clear the target, so the failure fires once.
    return target != 0 && attempt == target && fail_at_.compare_exchange_strong(target, 0);
}

// Objects and sysmem blocks come from slab heaps (see SlabHeap): every
// request makes and frees a few of each, and the heap tells a live one from
// anything else without a set entered and left on every allocation.

void *Memory::allocate(size_t size)
{
    if (attempt_fails())
        return nullptr;
    return objects_heap_.allocate(size);
}

void Memory::release(void *p, size_t)
{
    objects_heap_.release(p);
}

void *Memory::new_block(long size)
{
    if (size < 0)
        return nullptr;
    if (attempt_fails())
        return nullptr;
    std::lock_guard<SpinLock> lock(lock_);
    return blocks_heap_.allocate(static_cast<size_t>(size));
}

bool Memory::free_block(void *p)
{
    std::lock_guard<SpinLock> lock(lock_);
    return blocks_heap_.release(p);
}

long Memory::blocks()
{
    std::lock_guard<SpinLock> lock(lock_);
    return blocks_heap_.count();
}

void Memory::fail_at(long n)
{
    fail_at_.store(n > 0 ? attempts_.load() + n : 0);
}

long Memory::attempts() { return attempts_.load(); }

} // namespace zep

using zep::host;

extern "C" {

void *sysmem_newptr(long size)
{
    return host().memory.new_block(size);
}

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
