/*
 * main.cpp -- zephost, the command-line host: runs VelaAPI scripts against
 * an object model without the application.
 *
 *     zephost examples/demo.js
 *     zephost --model my.json --trace trace.txt --script a.js b.js 1 2
 */
#include "cli.h"
#include "runner.h"
#include "session.h"

int main(int argc, char** argv) {
    zephost::Options options;
    int status = zephost::parse_command_line(argc, argv, options);
    if (status >= 0)
        return status;
    zephost::prefix_console_lines();
    return options.test ? zephost::run_tests(options) : zephost::run_session(options);
}
