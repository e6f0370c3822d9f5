/*
 * cli_fuzz.cpp -- zephost's command line: the input, cut at zero bytes, is
 * the words after "zephost".  Parsing must end in -1 (go on), 0 (help or
 * version shown) or 2 (bad usage), never throw, and when it goes on the
 * options must be ones the run can use: a timeout that is a finite number
 * of seconds the watchdog can count in nanoseconds, a --test run with PATHs
 * and nothing that does not go with it, --check with FILEs alone, --watch
 * with files to watch, any other run with something to run.
 *
 *     build-fuzz/bin/fuzz_cli -max_total_time=60
 *     build-fuzz/bin/fuzz_cli crash-file
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_cli: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words{"zephost"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() || size == 0)
        words.push_back(word);
    if (words.size() > 256)
        return 0; // a command line is a few words; more only slows the search
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    // The help and the usage messages are not what is looked at.
    std::ostringstream sink;
    std::streambuf *out = std::cout.rdbuf(sink.rdbuf());
    std::streambuf *err = std::cerr.rdbuf(sink.rdbuf());
    zephost::Options o;
    int status = zephost::parse_command_line(static_cast<int>(words.size()), argv.data(), o);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);

    require(status == -1 || status == 0 || status == 2, "a status other than -1, 0 or 2");
    if (status == 2)
        require(!sink.str().empty(), "bad usage without a message");
    if (status != -1)
        return 0;
    require(std::isfinite(o.timeout) && o.timeout >= 0,
            "a timeout that is no finite number of seconds");
    require(o.timeout * 1e9 < 9.2e18, "a timeout past what the watchdog can count in nanoseconds");
    require(o.trace_format == "json" || o.trace_format == "text", "an unknown trace format");
    if (o.watch) {
        require(!o.check && !o.interactive, "--watch with --check or -i");
        require(o.test || !o.scripts.empty(), "--watch with nothing to watch");
        for (const std::string &script : o.scripts)
            require(script != "-", "--watch of standard input");
    }
    if (o.check) {
        require(!o.paths.empty(), "--check without a FILE");
        require(!o.test && o.scripts.empty() && !o.has_code && !o.interactive && o.junit.empty(),
                "--check with more to do");
    } else if (o.test) {
        require(!o.paths.empty(), "--test without a PATH");
        require(o.scripts.empty() && !o.has_code && !o.interactive,
                "--test with a script of its own");
        require(o.timeout > 0, "--test without its default timeout");
    } else {
        require(o.junit.empty(), "--junit without --test");
        require(!o.scripts.empty() || o.has_code || o.interactive, "nothing to run");
        require(o.arguments.empty() || o.has_main_script, "arguments without a main script");
    }
    return 0;
}
