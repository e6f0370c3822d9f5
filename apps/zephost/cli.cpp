/*
 * cli.cpp -- zephost's command line, parsed with CLI11, and its help text,
 * which also documents the script globals that zephost adds.
 *
 *     zephost::Options options;
 *     if (int status = zephost::parse_command_line(argc, argv, options); status >= 0) return status;
 */
#include "cli.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "files.h"
#include "jsapi.h"
#include "vela_version.h"
#include "watchdog.h"

namespace zephost {
namespace {

const char* const kDescription =
    "zephost: a headless host for VelaAPI scripts.\n"
    "Runs each script in its own script object (its own box and box path) of one\n"
    "patcher that holds one device serving an object model.  The --script files run\n"
    "first, in order, then SCRIPT.js.  Everything after SCRIPT.js is its ARG...\n";

const char* const kFooter =
    "Arguments:\n"
    "  SCRIPT.js                   the script to run last; - reads it from standard input\n"
    "  --                          ends the options: the next word is SCRIPT.js (or a PATH)\n"
    "                              even when it starts with -\n"
    "  ARG...                      jsarguments of SCRIPT.js, after the script name\n"
    "                              (jsarguments[0] is the script's file name; numbers\n"
    "                              become numbers, other words strings)\n"
    "\n"
    "Script globals: jsarguments, patcher, post(...), Dict, Patcher, VelaAPI (from the\n"
    "module) and host, through which a script acts as the application would:\n"
    "  host.set(path, property, ...values)   change a property from outside; its\n"
    "                                        observers are notified before it returns\n"
    "  host.gc()                             run a full garbage collection\n"
    "  host.removeDevice()                   free the device (attached objects hear\n"
    "                                        \"notify\" with \"free\")\n"
    "  host.offMain(fn)                      call fn as if on the high-priority thread\n"
    "  host.freePatcher()                    announce that the patcher goes (\"notify\"\n"
    "                                        with \"free\"); it stays until exit\n"
    "  host.insert(path, child, index, def) insert a child object (definition as in a model\n"
    "                                        file); moved paths get \"path_curr_id\"\n"
    "  host.remove(path, child, index)       remove a child (index -1: a single child)\n"
    "\n"
    "The language is the application's by default: ES5 with its engine's additions\n"
    "(const, getters and setters, simple destructuring, the regexp flag y).  A script\n"
    "using later syntax is refused before it runs (FILE:LINE:COLUMN: not available in\n"
    "the application's engine: WHAT; status 1), and later built-ins (Map, Promise,\n"
    "Symbol, Object.assign, Array.from, ...) are absent.  --modern lifts both; there\n"
    "Promise jobs run after each script and each REPL input.  The application's own\n"
    "syntax that SpiderMonkey 102 cannot run (for each, E4X, ...) gives\n"
    "FILE:LINE:COLUMN: runs in the application's engine but not in this zephost\n"
    "(SpiderMonkey 102): WHAT, and status 3.\n"
    "\n"
    "The REPL (-i) reads input until it parses, runs it in its own script object (or\n"
    "in the last script's, after scripts) and prints its value readably; errors are\n"
    "shown and the REPL goes on.  Piped input is read line by line, without prompts.\n"
    "\n"
#ifdef VELA_ENGINE_JS185
    "This zephost runs on SpiderMonkey 1.8.5 itself, the application's language:\n"
    "nothing is checked, its own additions (for each, E4X, uneval, ...) run, and\n"
    "--modern changes nothing.\n"
    "\n"
#endif
    "post(...) writes its arguments joined by single spaces to standard output, with\n"
    "no line end of its own; console lines go to standard error.\n"
    "\n"
    "--test PATH...: runs every file given and the test files under the folders given\n"
    "(as node finds them: *.test.js, *-test.js, *_test.js, test-*.js, test.js and every\n"
    ".js under a folder named test), each in a process, host, device and model of its\n"
    "own (--jobs at a time), with --model, --module and --prelude applied to each.  A\n"
    "file's cases are its test(name, fn) calls (it() too), grouped by describe(name,\n"
    "fn), with .skip and .only (or {skip: true}, {only: true}) as in node; a file with\n"
    "no test() is one case.  load(path) runs a helper file (relative to the calling\n"
    "script) in the same global.  It prints \"ok FILE > NAME\", \"skip FILE > NAME\" or\n"
    "\"FAIL FILE > NAME: REASON\" and the stack per case, in file order (REASON: error:\n"
    "..., assertion: ..., timeout after Ns at FILE:LINE, leak: ..., ignored exception:\n"
    "..., crashed: signal N), then \"N passed, M failed\"; --junit FILE writes them as\n"
    "JUnit XML.  A case fails on an uncaught exception, a failed assertion, a run past\n"
    "--timeout (each case has its own), and with --strict an ignored exception (an\n"
    "observer callback's, for one); the file fails with --check-leaks on a leak.  Only\n"
    "under --test these globals exist, as in node (assert with node's messages):\n"
    "  assert(value, message), assert.ok     value must be truthy\n"
    "  assert.equal, notEqual                ==, !=\n"
    "  assert.strictEqual, notStrictEqual    ===, !== (NaN equals NaN)\n"
    "  assert.deepEqual(actual, expected, msg) same own enumerable properties, loosely\n"
    "  assert.deepStrictEqual, notDeepEqual, notDeepStrictEqual\n"
    "  assert.throws(fn, expected, msg)      fn throws; expected: a constructor, a\n"
    "                                        RegExp, a check function or an object\n"
    "  assert.doesNotThrow(fn), assert.match(string, regexp), assert.fail(message)\n"
    "Status under --test: 0 when every case passed, 1 when any failed, 2 when a\n"
    "path is missing, no test file was found, a test file cannot be read or a write\n"
    "failed.\n"
    "\n"
    "Files: every input (script, prelude, model, test file, standard input) is read\n"
    "up to 256 MiB; a longer one is refused with its name (status 2).  An output\n"
    "(--trace, --junit, standard output) that is one of the input files is refused\n"
    "before anything runs (status 2).  A failed write to an output is reported with\n"
    "its reason and gives status 2.\n"
    "\n"
    "A timeout line names the script's place (timeout after Ns at FILE:LINE), or\n"
    "says \"while no script line was running\" or \"the run ended before it could be\n"
    "stopped\".\n"
    "\n"
    "Console lines written while a script runs start with the FILE:LINE of the\n"
    "script call that led to them.\n"
    "\n"
    "An uncaught exception is reported as FILE:LINE: MESSAGE, then a line per frame\n"
    "of its stack (\"    at NAME (FILE:LINE:COLUMN)\").  An exception that\n"
    "code outside the script cleared (an observer callback that throws while a\n"
    "request runs, a value the module could not convert to text) is shown as\n"
    "  zephost: warning: exception ignored: FILE:LINE: MESSAGE\n"
    "and the script goes on; a warning leaves the exit status alone unless --strict.\n"
    "\n"
    "Exit status: 0 on success; 1 when a script throws an uncaught exception, fails\n"
    "to compile, uses syntax the application lacks or runs past --timeout (or, with\n"
    "--check-leaks, leaves something live; with --strict, when an exception was\n"
    "ignored); 2 for bad usage, a missing, unreadable or too long file, a bad model,\n"
    "an output that is an input, a failed write, or running out of memory; 3 when a\n"
    "script uses the application's own syntax that this zephost cannot run (and no\n"
    "script failed).\n";

/* Shows the positional arguments, which the prefix-command parsing hides. */
class Formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string name) const override {
        return "Usage: " + name + " [OPTIONS] [SCRIPT.js | - | -e CODE] [ARG...]\n"
               "       " + name + " --test [OPTIONS] PATH...\n";
    }
};

/* The rest of a --test command line: PATH..., at least one; 2 for bad usage. */
int test_command_line(Options& options, const std::vector<std::string>& rest) {
    const char* alone = !options.scripts.empty() ? "--script"
                        : options.has_code       ? "-e"
                        : options.interactive    ? "-i"
                                                 : nullptr;
    if (alone) {
        std::cerr << "zephost: " << alone << " does not go with --test (every PATH runs on its own)\n"
                     "Run with --help for more information.\n";
        return 2;
    }
    options.paths = rest;
    if (options.paths.empty()) {
        std::cerr << "zephost: --test needs a PATH (a script or a folder)\nRun with --help for more information.\n";
        return 2;
    }
    for (const std::string& path : options.paths) {
        std::error_code ec;
        if (path.size() > 1 && path[0] == '-' && !std::filesystem::exists(path, ec)) {
            std::cerr << "zephost: " << path << ": options go before the PATHs (zephost --test [OPTIONS] PATH...)\n"
                         "Run with --help for more information.\n";
            return 2;
        }
    }
    if (options.timeout <= 0)
        options.timeout = 10;
    return -1;
}

/* What is wrong with SECONDS given to --timeout, in words; empty when nothing is. */
std::string timeout_problem(std::string& text) {
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    const std::string longest = "the longest limit is " + std::to_string(static_cast<long>(kMaxTimeout)) +
                                " seconds (a day)";
    const std::string given = "\"" + text + "\"";
    if (text.empty() || end != text.c_str() + text.size() || std::isnan(seconds))
        return given + " is not a number of seconds";
    if (seconds <= 0)
        return given + " is no time; give a number of seconds above 0";
    if (std::isinf(seconds))
        return given + " is no limit; " + longest;
    if (seconds > kMaxTimeout)
        return given + " is too long; " + longest;
    return "";
}

/* The help or the version, through the checked standard output. */
int print_exit(const CLI::App& app, const CLI::Error& e) {
    std::ostringstream text;
    int status = app.exit(e, text, std::cerr);
    write_stdout(text.str());
    return status;
}

}  // namespace

int parse_command_line(int argc, char** argv, Options& options) {
    CLI::App app{kDescription, "zephost"};
    app.formatter(std::make_shared<Formatter>());
    app.footer(kFooter);
    // The engine by its own name: the layer over SpiderMonkey 102, or 1.8.5 itself.
    app.set_version_flag("--version", std::string("zephost " VELA_VERSION "\nengine: ") +
                                          JS_GetImplementationVersion(),
                         "print zephost's version and its engine's, and exit");
    app.add_option("--model", options.model, "object model (JSON) the device serves; default: the embedded one")
        ->type_name("FILE");
    app.add_option("--trace", options.trace,
                   "write the device's trace to FILE, one JSON object per line: requests (numbered,\n"
                   "with the FILE:LINE of the script call), their results and the messages the\n"
                   "device sends, in the order they happen")
        ->type_name("FILE");
    app.add_option("--module", options.module,
                   "the module to load; default: ../lib/velaapi.so beside zephost's own folder")
        ->type_name("FILE");
    app.add_option("--script", options.scripts, "a script to run in a script object of its own (repeatable)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("--prelude", options.preludes,
                   "run FILE in every script object's global before its script (repeatable)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("-e", options.code, "run CODE as the main script (named -e); words after it are its ARG...")
        ->type_name("CODE")
        ->allow_extra_args(false);
    app.add_flag("-i", options.interactive,
                 "after the scripts, read code from standard input in a REPL over the same model\n"
                 "(also the default with no script when standard input is a terminal)");
    app.add_flag("--modern", options.modern,
                 "accept all of SpiderMonkey 102's syntax and built-ins, not only the\n"
                 "application's language (ES5 with its engine's additions)");
    app.add_flag("--check-leaks", options.check_leaks,
                 "after the teardown, fail (status 1) when host objects, host allocations or\n"
                 "engine roots are still live");
    app.add_flag("--test", options.test,
                 "run the PATH... words as test scripts and folders of them (see below)");
    app.add_option("--junit", options.junit, "with --test: also write the results to FILE as JUnit XML")
        ->type_name("FILE");
    app.add_option("--timeout", options.timeout,
                   "stop a script that runs longer than SECONDS (above 0, at most\n"
                   "86400: a day) and fail (status 1); under --test the default is 10, in other\n"
                   "runs there is no limit unless given; in the REPL, each input has a limit of\n"
                   "its own")
        ->type_name("SECONDS")
        ->check(CLI::Validator(timeout_problem, ""));
    app.add_option("--trace-format", options.trace_format,
                   "json (default): one JSON object per trace line; text: one readable line per\n"
                   "record, indented by the nesting of requests")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"json", "text"}));
    app.add_flag("--strict", options.strict,
                 "fail (status 1) when any exception was ignored (each gives a warning line)");
    app.add_option("--test-name-pattern", options.test_name_pattern,
                   "with --test: run only the cases whose full name (describe names and the\n"
                   "test's, joined with \" > \") the regular expression RE matches")
        ->type_name("RE");
    app.add_option("--jobs", options.jobs, "with --test: run N test files at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u).description(""));
    app.add_flag("--test-child", options.test_child)->group("");   // the process of one test file
    app.add_flag("--test-shared-code", options.shared_code)->group("");
    // Parsing stops at the first word that is not an option: that is SCRIPT.js,
    // and every word after it is the script's, even one that looks like an option.
    app.prefix_command();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return print_exit(app, e);
    } catch (const CLI::CallForVersion& e) {
        return print_exit(app, e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "zephost: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }

    std::vector<std::string> rest = app.remaining();
    options.option_words.assign(argv + 1, argv + argc - rest.size());
    if (!rest.empty() && rest.front() == "--")
        rest.erase(rest.begin());
    else if (!rest.empty() && rest.front().size() > 1 && rest.front()[0] == '-') {
        std::cerr << "zephost: unknown option " << rest.front() << "\nRun with --help for more information.\n";
        return 2;
    }
    if (app.count("--trace-format") > 0 && options.trace.empty()) {
        std::cerr << "zephost: --trace-format needs --trace FILE\nRun with --help for more information.\n";
        return 2;
    }
    options.has_code = app.count("-e") > 0;
    if (options.test)
        return test_command_line(options, rest);
    for (const char* name : {"--junit", "--test-name-pattern", "--jobs"}) {
        if (app.count(name) > 0) {
            std::cerr << "zephost: " << name << " needs --test\nRun with --help for more information.\n";
            return 2;
        }
    }
    if (options.has_code) {
        options.arguments = rest;
        options.has_main_script = true;
    } else if (!rest.empty()) {
        options.scripts.push_back(rest.front());
        options.arguments.assign(rest.begin() + 1, rest.end());
        options.has_main_script = true;
    }
    if (options.scripts.empty() && !options.has_code && !options.interactive && isatty(STDIN_FILENO))
        options.interactive = true;
    if (options.scripts.empty() && !options.has_code && !options.interactive) {
        std::cerr << "zephost: no script given (SCRIPT.js, -, -e CODE, --script FILE or -i)\nRun with --help for more information.\n";
        return 2;
    }
    return -1;
}

}  // namespace zephost
