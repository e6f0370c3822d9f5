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

void *Memory::allocate(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++attempts_;
        if (fail_at_ != 0 && attempts_ == fail_at_) {
            fail_at_ = 0;
            return nullptr;
        }
    }
    return std::calloc(1, size ? size : 1);
}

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
        std::free(p);
        return nullptr;
    }
    return p;
}

bool Memory::free_block(void *p)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (blocks_.erase(p) == 0)
            return false;
    }
    std::free(p);
    return true;
}

long Memory::blocks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(blocks_.size());
}

void Memory::fail_at(long n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fail_at_ = n > 0 ? attempts_ + n : 0;
}

long Memory::attempts()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
}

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
