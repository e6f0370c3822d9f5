/*
 * main.cpp -- zephost, the command-line host: runs VelaAPI scripts against
 * an object model without the application.
 *
 *     zephost examples/demo.js
 *     zephost --model my.json --trace trace.txt --script a.js b.js 1 2
 *
 * Whatever happens, zephost ends with a line and a status: running out of
 * memory (or any other C++ exception reaching here) gives status 2, and so
 * does standard output when a write to it failed.
 */
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli.h"
#include "coverage.h"
#include "files.h"
#include "jsapi.h"
#include "runner.h"
#include "session.h"
#include "watch.h"

namespace {

/* One run as the options ask, its coverage written after it. */
int run_once(const zephost::Options &options)
{
    if (options.check)
        return zephost::run_check(options);
    int status = options.test ? zephost::run_tests(options) : zephost::run_session(options);
    return zephost::coverage_finish(options) ? status : 2;
}

int run(int argc, char **argv)
{
    zephost::Options options;
    int status = zephost::parse_command_line(argc, argv, options);
    if (status >= 0)
        return status;
    // Before the engine's runtime exists, as the engine asks; process-wide.
    if (options.encoding == "utf8")
        JS_SetCStringsAreUTF8();
    zephost::prefix_console_lines();
    if (!zephost::coverage_start(options))
        return 2;
    if (options.test_child) {
        // One test file's process: its coverage goes to a part the parent gathers.
        int status = zephost::run_test_file(options);
        return zephost::coverage_finish(options) ? status : 2;
    }
    return options.watch ? zephost::run_watching(options, run_once) : run_once(options);
}

} // namespace

int main(int argc, char **argv)
{
    int status = 2;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("zephost: out of memory\n", stderr); // no allocation on the way out
        return 2;
    } catch (const std::exception &e) {
        zephost::report(std::string("internal error: ") + e.what());
        return 2;
    }
    std::string why;
    if (!zephost::stdout_finish(why)) {
        zephost::report("standard output: cannot write: " + why);
        return 2;
    }
    return status;
}
