/*
 * plain_anchor.h -- an anchor below the floor: SpiderMonkey 102 alone, a
 * script loop calling a native that returns a one-element array, with no
 * engine layer and no host in between.  It runs on a thread of its own with
 * its own context (the engine allows one context per thread, and the main
 * thread's is the layer's); the caller waits while it runs.
 *
 *     velabench::PlainAnchor plain;                  // after the layer started the engine
 *     velabench::Sample s = plain.run(20000);        // seconds of one loop of 20000 calls
 */
#ifndef VELABENCH_PLAIN_ANCHOR_H
#define VELABENCH_PLAIN_ANCHOR_H

#include <memory>

#include "timing.h"

namespace velabench {

class PlainAnchor {
public:
    PlainAnchor(); /* starts the thread and its context; ok() says whether they run */
    ~PlainAnchor();
    PlainAnchor(const PlainAnchor &) = delete;
    PlainAnchor &operator=(const PlainAnchor &) = delete;
    bool ok() const;
    /* Times plain_loop(n) on the anchor's thread: its wall and thread CPU
     * time; ok false when the loop failed or did not give n. */
    Sample run(long n);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace velabench

#endif
