/*
 * spin_lock.h -- a lock for sections of a few dozen instructions that any
 * thread may enter (the sysmem block set, the symbol table).
 *
 *     zep::SpinLock lock;
 *     { std::lock_guard<zep::SpinLock> hold(lock); ...short section... }
 *
 * Taking and giving back an untaken std::mutex costs about 55 instructions
 * (two calls into the thread library); this one costs an exchange and a
 * store, and the host takes such a lock several times on every request.
 * A waiting thread yields between looks, so a holder that is descheduled
 * does not have its processor taken by spinning waiters.
 */
#ifndef ZEPAPI_SRC_SPIN_LOCK_H
#define ZEPAPI_SRC_SPIN_LOCK_H

#include <atomic>
#include <thread>

// The library's own, like everything in host.h: not exported.
#pragma GCC visibility push(hidden)

namespace zep {

class SpinLock {
public:
    void lock() noexcept
    {
        while (taken_.exchange(true, std::memory_order_acquire))
            while (taken_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }

    void unlock() noexcept { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

} // namespace zep

#pragma GCC visibility pop

#endif
