/*
 * world_run.cpp -- one run of sources in a World (see world_run.h).
 */
#include "world_run.h"

#include <cstdio>
#include <iostream>

#include "files.h"

namespace zephost {

void print_error(const std::string &report)
{
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
}

WorldRun::WorldRun(const zhost::WorldOptions &options, ErrorSink sink) : options_(options)
{
    // The World keeps this sink, and goes before the watchdog it reads does.
    options_.error = [this, sink = std::move(sink)](const std::string &report) {
        if (!said_by_timeout(watching_, report))
            sink(report);
    };
}

WorldRun::~WorldRun() { world_.reset(); }

bool WorldRun::open(const std::vector<std::string> &modules)
{
    std::string err;
    world_ = zhost::World::create(options_, err);
    if (!world_) {
        report(err); // names the model
        return false;
    }
    for (const std::string &path : modules) {
        if (!world_->load_extension_file(path, err)) {
            report(err); // names the file
            return false;
        }
    }
    return true;
}

int WorldRun::watched(double seconds, const std::function<int(const Watchdog &)> &fn,
                      std::string &stopped, const std::atomic<bool> *stop)
{
    Watchdog dog(seconds, stop);
    watching_ = &dog;
    int status = fn(dog);
    watching_ = nullptr;
    stopped = dog.fired() ? dog.report() : "";
    return status;
}

std::string WorldRun::close(bool check_leaks)
{
    world_.reset();
    std::fflush(stdout);
    return check_leaks ? Ledger{}.left_since(before_) : "";
}

} // namespace zephost
