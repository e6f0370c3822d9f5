/*
 * runner.h -- zephost --test: runs every test script given or found under
 * the folders given, each in a World of its own, and says which passed.
 *
 *     zephost --test tests/ extra.js        # "ok FILE" / "FAIL FILE: REASON" lines
 *     return zephost::run_tests(options);   // 0 all passed, 1 some failed, 2 bad paths
 */
#ifndef ZEPHOST_RUNNER_H
#define ZEPHOST_RUNNER_H

#include <string>
#include <vector>

#include "cli.h"

namespace zephost {

/* What one test script did. */
struct TestResult {
    std::string file;                    /* as given or found, joined with '/' */
    std::vector<std::string> failures;   /* "error: ...", "assertion: ...", "timeout ...", "leak: ..." */
    std::vector<std::string> ignored;    /* messages of exceptions cleared outside the script */
    double seconds = 0;
    bool unreadable = false;             /* the file could not be read: the run's status is 2 */
    /* The reason it failed (the first), or empty when it passed; with strict,
     * an ignored exception fails it too. */
    std::string reason(bool strict) const;
};

/* The test scripts the paths name, in bytewise order of their full paths;
 * false after a message when a path is missing or no script is found. */
bool collect_tests(const std::vector<std::string>& paths, std::vector<std::string>& files);

/* The whole run: 0 when every script passed, 1 when any failed, 2 for bad
 * paths, an unreadable file, a bad model, a module that does not load, an
 * output that is an input or a write to an output that failed. */
int run_tests(const Options& options);

/* The text of the global `assert` and the file name its frames carry (assert_js.cpp). */
extern const char* const kAssertSource;
extern const char* const kAssertFile;

}  // namespace zephost

#endif
