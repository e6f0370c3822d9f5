/*
 * runner.h -- zephost --test: runs every test file given or found under the
 * folders given, each in a process and a World of its own (--jobs at a
 * time), and says, in file order, which of their cases passed.
 *
 *     zephost --test tests/ extra.js        # "ok FILE > NAME" / "FAIL FILE > NAME: REASON" lines
 *     return zephost::run_tests(options);   // 0 all passed, 1 some failed, 2 bad paths
 */
#ifndef ZEPHOST_RUNNER_H
#define ZEPHOST_RUNNER_H

#include <string>
#include <vector>

#include "cli.h"

namespace zephost {

/* What one case did: a test() of a file, or the file itself (name empty)
 * when it has no test() or failed outside its cases. */
struct CaseResult {
    enum class Status { passed, failed, skipped };
    std::string file; /* as given or found, joined with '/' */
    std::string name; /* describe() and test() names joined with " > "; "" for the file */
    Status status = Status::passed;
    /* failed: the reason's kind, "assertion", "ignored" or "leak" (a JUnit
     * failure), "error", "timeout" or "crash" (a JUnit error) */
    std::string kind;
    std::string reason; /* failed: one line, "assertion: FILE:LINE: ..."; skipped: why, or "" */
    std::string body;   /* failed: the rest of the message and the stack, each line with its end */
    std::string out, err; /* what it wrote to standard output and standard error */
    double seconds = 0;
    bool unreadable = false; /* the file could not be read: the run's status is 2 */

    /* "FILE > NAME", or FILE for the file itself. */
    std::string shown() const { return name.empty() ? file : file + " > " + name; }
    /* Counted under JUnit's errors rather than its failures. */
    bool is_error() const { return kind == "error" || kind == "timeout" || kind == "crash"; }
};

/* The test files the paths name, in bytewise order of their full paths: a
 * file named is taken as it is; under a folder, as node finds them,
 * *.test.js, *-test.js, *_test.js, test-*.js, test.js and every .js under a
 * folder named test (node_modules left out).  False after a message when a
 * path is missing or no test file is found. */
bool collect_tests(const std::vector<std::string> &paths, std::vector<std::string> &files);

/* The whole run: 0 when every case passed, 1 when any failed, 2 for bad
 * paths, an unreadable file, a bad model, a module that does not load, an
 * output that is an input or a write to an output that failed. */
int run_tests(const Options &options);

/* The same for the files given (as collect_tests gives them), each run
 * anew: what a run that watches the files calls after each change. */
int run_test_files(const Options &options, const std::vector<std::string> &files);

/* Whether each test file's process writes its trace to memory for the run
 * to gather: a trace to a file does; one to standard output ("-") goes with
 * the file's own output. */
inline bool trace_in_memory(const Options &options)
{
    return !options.trace.empty() && options.trace != "-";
}

/* One test file, in the process the run started for it (--test-child): its
 * cases' records go to descriptor 3, its trace to descriptor 4. */
int run_test_file(const Options &options);

/* The texts of the globals `assert` (assert_js.cpp) and test, it, describe
 * (cases_js.cpp), and the file names their frames carry. */
extern const char *const kAssertSource;
extern const char *const kAssertFile;
extern const char *const kCasesSource;
extern const char *const kCasesFile;

} // namespace zephost

#endif
