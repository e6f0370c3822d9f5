/*
 * world_run.h -- sources run in a World the one way every zephost mode runs
 * them (a session, a test file, the REPL): the ledger taken and the warnings
 * of ignored exceptions installed before the World is made, the module
 * loaded, the error reports passed on unless a timeout says them, each run of
 * code under a watchdog of its own, and the leak check after the teardown.
 *
 *     zephost::WorldRun run(world_options, [](const std::string& line) { show(line); });
 *     if (!run.open(modules)) return 2;                 // the message is printed
 *     zhost::ScriptObject& js = run.world().add_script({"a.js"});
 *     std::string stopped;
 *     int rc = run.watched(10, [&](const zephost::Watchdog&) { return js.eval(text, "a.js"); }, stopped);
 *     std::string left = run.close(true);               // "" when nothing leaked
 */
#ifndef ZEPHOST_WORLD_RUN_H
#define ZEPHOST_WORLD_RUN_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "watchdog.h"
#include "zhost/world.h"

namespace zephost {

/* Takes one uncaught-error report of the World ("FILE:LINE: MESSAGE", then its frames). */
using ErrorSink = std::function<void(const std::string &report)>;

/* Prints a report on standard error, as a plain run shows it. */
void print_error(const std::string &report);

class WorldRun {
public:
    /* options' error is replaced: reports go to sink, except those a fired
     * watchdog of watched() says itself. */
    WorldRun(const zhost::WorldOptions &options, ErrorSink sink = print_error);
    ~WorldRun();
    WorldRun(const WorldRun &) = delete;
    WorldRun &operator=(const WorldRun &) = delete;

    /* Makes the World and loads the modules in order; false after a "zephost: ..." line. */
    bool open(const std::vector<std::string> &modules);
    zhost::World &world() { return *world_; }

    /* Runs fn under a watchdog of seconds (0: no limit), which a set *stop also
     * fires (the REPL's Ctrl-C); fn's status.  When the watchdog fired, stopped
     * gets its report, else it is emptied. */
    int watched(double seconds, const std::function<int(const Watchdog &)> &fn,
                std::string &stopped, const std::atomic<bool> *stop = nullptr);

    /* Tears the World down (script objects, patcher, device); with check_leaks,
     * what is live now beyond what was before it was made, in words; else "". */
    std::string close(bool check_leaks);

    /* "FILE:LINE: MESSAGE" of each exception cleared outside a script so far. */
    const std::vector<std::string> &ignored() const { return warnings_.messages(); }

private:
    const Ledger before_;
    IgnoredWarnings warnings_;
    zhost::WorldOptions options_;
    const Watchdog *watching_ = nullptr;
    std::unique_ptr<zhost::World> world_;
};

} // namespace zephost

#endif
