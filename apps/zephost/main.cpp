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
#include "files.h"
#include "runner.h"
#include "session.h"

namespace {

int run(int argc, char** argv) {
    zephost::Options options;
    int status = zephost::parse_command_line(argc, argv, options);
    if (status >= 0)
        return status;
    zephost::prefix_console_lines();
    if (options.test_child)
        return zephost::run_test_file(options);
    return options.test ? zephost::run_tests(options) : zephost::run_session(options);
}

}  // namespace

int main(int argc, char** argv) {
    int status = 2;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zephost: out of memory\n", stderr);   // no allocation on the way out
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephost: internal error: %s\n", e.what());
        return 2;
    }
    std::string why;
    if (!zephost::stdout_finish(why)) {
        std::fprintf(stderr, "zephost: standard output: cannot write: %s\n", why.c_str());
        return 2;
    }
    return status;
}
