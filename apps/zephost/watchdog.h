/*
 * watchdog.h -- stops a script that runs too long.  A thread waits for the
 * deadline, then asks the engine for interrupts until the run is over; each
 * interrupt, served on the script's thread, stops what runs and notes the
 * script place it stopped at.
 *
 *     zephost::Watchdog dog(10.0);        // armed now; 0 or less: never fires
 *     int status = js.eval(text, path);
 *     if (dog.fired()) std::cerr << "zephost: " << dog.report() << "\n";
 *
 * Given a flag (the REPL's, which its SIGINT handler sets), the watchdog also
 * stops the run once the flag is set: an interrupt rather than a timeout.
 */
#ifndef ZEPHOST_WATCHDOG_H
#define ZEPHOST_WATCHDOG_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "jsapi_extras.h"

namespace zephost {

/* The longest limit --timeout takes, in seconds: a day. */
constexpr double kMaxTimeout = 86400;

class Watchdog {
public:
    /* Arms the watchdog for the engine of this thread (which must exist);
     * more than kMaxTimeout counts as kMaxTimeout, and NaN as no limit. */
    explicit Watchdog(double seconds, const std::atomic<bool> *stop = nullptr);
    /* Disarms it: the thread ends, interrupts no longer stop anything. */
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    bool fired() const { return fired_.load(); }
    /* Fired by the flag, not the time. */
    bool interrupted() const { return interrupted_.load(); }
    /* The run's one report of a stop: "timeout after SECONDSs at FILE:LINE",
     * where the script was when it was stopped; "..., while no script line was
     * running" when it was stopped in the host's own work (its syntax check);
     * "...: the run ended before it could be stopped" when the limit passed in
     * a call that returned only as the run ended.  Fired by the flag, the
     * same with "interrupted" for "timeout after SECONDSs". */
    std::string report() const;

private:
    static JSBool on_interrupt(void *data);
    void watch(double seconds);

    double seconds_;
    std::atomic<bool> fired_{false};
    std::atomic<bool> interrupted_{false};
    const std::atomic<bool> *stop_;
    std::string place_;    /* written on the script's thread only */
    bool stopped_ = false; /* an interrupt stopped something; the same */
    JS185_Interrupter *engine_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

/* True when watching (null: none) has fired and line is one that its stop
 * makes the engine and the host report: the timeout line says it once, with
 * the place. */
bool said_by_timeout(const Watchdog *watching, const std::string &line);

} // namespace zephost

#endif
