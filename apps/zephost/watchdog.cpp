/*
 * watchdog.cpp -- the run's time limit: a thread that sleeps until the
 * deadline, then requests an interrupt of the script's engine every few
 * milliseconds until it is disarmed, with the host's interrupt on so that a long
 * read of JSON inside a native gives up too.  Asking again matters: a callback that
 * the interrupt stopped returns to the module, which goes on, and the script
 * that called it must be stopped too.
 */
#include "watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "zepapi.h"
#include "zhost/world.h"

namespace zephost {

Watchdog::Watchdog(double seconds, const std::atomic<bool> *stop)
    : seconds_(seconds), stop_(stop), engine_(JS185_GetInterrupter())
{
    if (!(seconds > 0 || stop) || engine_ == nullptr)
        return;
    // Within a day, the deadline's count of the clock's ticks cannot overflow.
    seconds = seconds > 0 ? std::min(seconds, kMaxTimeout) : kMaxTimeout * 2;
    JS185_SetInterruptHandler(on_interrupt, this);
    thread_ = std::thread([this, seconds] { watch(seconds); });
}

Watchdog::~Watchdog()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    JS185_SetInterruptHandler(nullptr, nullptr);
    zep_interrupt(0);
}

void Watchdog::watch(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (stop_ == nullptr) {
        if (wake_.wait_until(lock, deadline, [this] { return done_; }))
            return;
    } else {
        // A signal handler cannot wake a condition variable: the flag is looked at every few milliseconds.
        for (;;) {
            decltype(deadline) next =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            next = std::min(deadline, next);
            if (wake_.wait_until(lock, next, [this] { return done_; }))
                return;
            if (stop_->load()) {
                interrupted_.store(true);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline && seconds_ > 0)
                break;
        }
    }
    fired_.store(true);
    zep_interrupt(1); // long host work inside a native (a dictionary's JSON) stops too
    do
        JS185_RequestInterrupt(engine_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }));
}

JSBool Watchdog::on_interrupt(void *data)
{
    auto *dog = static_cast<Watchdog *>(data);
    if (!dog->fired())
        return JS_TRUE;
    if (!dog->stopped_) {
        dog->stopped_ = true;
        dog->place_ = zhost::script_location();
    }
    return JS_FALSE;
}

bool said_by_timeout(const Watchdog *watching, const std::string &line)
{
    if (watching == nullptr || !watching->fired())
        return false;
    // The syntax check, stopped, fails or cannot start: the stop is the cause.
    return line.find("the script was stopped by a call that failed without an exception") !=
               std::string::npos ||
           line.find(": warning: Script terminated by timeout") != std::string::npos ||
           line.find(": the syntax check failed") != std::string::npos ||
           line.find(": the syntax check could not start") != std::string::npos;
}

std::string Watchdog::report() const
{
    // The seconds as a user wrote them: 10, 0.5.
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds_);
    const std::string said =
        interrupted() ? std::string("interrupted") : "timeout after " + std::string(text) + "s";
    if (!stopped_)
        return said + ": the run ended before it could be stopped";
    return place_.empty() ? said + ", while no script line was running" : said + " at " + place_;
}

} // namespace zephost
