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
#include <new>

namespace zep {

void *Memory::allocate(size_t size)
{
    long attempt = attempts_.fetch_add(1) + 1;
    long target = fail_at_.load();
    // Only one caller can clear the target, so the failure fires once.
    if (target != 0 && attempt == target && fail_at_.compare_exchange_strong(target, 0))
        return nullptr;
    if (size == 0)
        size = 1;
    // Taken from operator new and zeroed here rather than from calloc: glibc's
    // calloc bypasses its per-thread cache, and the host makes and frees a
    // few small blocks on every request.  (The compiler would turn malloc and
    // memset back into calloc.)  Every block goes back through release().
    void *p = ::operator new(size, std::nothrow);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void Memory::release(void *p) { ::operator delete(p); }

void *Memory::new_block(long size)
{
    if (size < 0)
        return nullptr;
    void *p = allocate(static_cast<size_t>(size));
    if (!p)
        return nullptr;
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.insert(p);
    } catch (...) {
        release(p);
        return nullptr;
    }
    return p;
}

bool Memory::free_block(void *p)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!blocks_.erase(p))
            return false;
    }
    release(p);
    return true;
}

long Memory::blocks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(blocks_.size());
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
