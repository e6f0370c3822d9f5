/*
 * cli.cpp -- zephost's command line, parsed with CLI11, and its help text,
 * which also documents the script globals that zephost adds (the lines of
 * host's tools come from their table, zhost::host_tools).  Every option is
 * one block of define_options; docs/zephost.md has a row for each, and the
 * test zephost.cli_doc fails when the help and the doc list different ones.
 *
 *     zephost::Options options;
 *     if (int status = zephost::parse_command_line(argc, argv, options); status >= 0) return status;
 */
#include "cli.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "files.h"
#include "jsapi.h"
#include "vela_version.h"
#include "watchdog.h"
#include "zhost/world.h"

namespace zephost {
namespace {

const char *const kDescription =
    "zephost: a headless host for VelaAPI scripts.\n"
    "Runs each script in its own script object (its own box and box path) of one\n"
    "patcher that holds one device serving an object model.  The --script files run\n"
    "first, in order, then SCRIPT.js.  Everything after SCRIPT.js is its ARG...\n";

const char *const kArguments =
    "Arguments:\n"
    "  SCRIPT.js                   the script to run last; - reads it from standard input\n"
    "  --                          ends the options: the next word is SCRIPT.js (or a PATH)\n"
    "                              even when it starts with -\n"
    "  ARG...                      jsarguments of SCRIPT.js, after the script name\n"
    "                              (jsarguments[0] is the script's file name; numbers\n"
    "                              become numbers, other words strings)\n";

const char *const kGlobals =
    "Script globals: jsarguments, patcher, post(...), Dict, Patcher, VelaAPI (from the\n"
    "module) and host, through which a script acts as the application would:\n";

/* The rest of the help, after the host's tools. */
const char *const kNotes =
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

/* The words of each line of the help: CLI11's layout, the usage forms that
 * its prefix-command parsing hides, and each option's metavariable alone
 * (no type tag, no "..." for a repeatable one: its text says so). */
class Formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App *, std::string name) const override
    {
        return "Usage: " + name +
               " [OPTIONS] [SCRIPT.js | - | -e CODE] [ARG...]\n"
               "       " +
               name +
               " --test [OPTIONS] PATH...\n"
               "       " +
               name + " --check [--modern] FILE...\n";
    }
    std::string make_option_opts(const CLI::Option *option) const override
    {
        return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
    }
};

/* The help's lines of the host's tools, from their table: the call, then
 * its words from column 40, wrapped before column 80. */
std::string host_tool_lines()
{
    const size_t column = 40, width = 80;
    std::string lines;
    for (const zhost::HostTool &tool : zhost::host_tools()) {
        std::string line = std::string("  host.") + tool.name + "(" + tool.parameters + ")";
        std::istringstream words(tool.doc);
        std::string word;
        bool first = true;
        while (words >> word) {
            if (!first && line.size() + 1 + word.size() > width) {
                lines += line + "\n";
                line.clear();
            }
            line += std::string(line.size() < column ? column - line.size() : 1, ' ');
            line += word;
            first = false;
        }
        lines += line + "\n";
    }
    return lines;
}

/* A check of an option's word that names what is wrong in words, and adds
 * nothing to the help's metavariable. */
CLI::Validator in_words(std::function<std::string(std::string &)> problem)
{
    return CLI::Validator(std::move(problem), "");
}

/* --check FILE...: the words after the options, checked and never run; 2 for bad usage. */
int check_command_line(Options &options, const std::vector<std::string> &rest)
{
    if (options.test || options.watch || options.interactive || options.has_code ||
        !options.scripts.empty() || !options.junit.empty())
        return usage_error(
            "--check takes FILE... alone (not --test, --watch, --junit, -i, -e or --script)");
    if (rest.empty())
        return usage_error("--check needs a FILE");
    options.paths = rest;
    return -1;
}

/* What --watch and --coverage need of the rest of the command line; 2 for bad usage. */
int watch_coverage_usage(const Options &options)
{
#ifdef VELA_ENGINE_JS185
    if (!options.coverage.empty())
        return usage_error(
            "--coverage is not offered on SpiderMonkey 1.8.5 itself (it has no code coverage)");
#endif
    if (!options.watch)
        return -1;
    if (options.interactive)
        return usage_error("--watch does not go with -i");
    for (const std::string &script : options.scripts)
        if (script == "-")
            return usage_error("--watch cannot read standard input again: give a script file");
    if (!options.test && options.scripts.empty())
        return usage_error("--watch needs a script file to watch (SCRIPT.js or --script FILE)");
    return -1;
}

/* What is wrong with SECONDS given to --timeout, in words; empty when nothing is. */
std::string timeout_problem(std::string &text)
{
    char *end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    const std::string longest = "the longest limit is " +
                                std::to_string(static_cast<long>(kMaxTimeout)) + " seconds (a day)";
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

/* What is wrong with a --trace-format word; empty when nothing is. */
std::string trace_format_problem(std::string &text)
{
    return text == "json" || text == "text"
               ? ""
               : "\"" + text + "\" is no trace format; give json or text";
}

/* What is wrong with N given to --jobs, in words; empty when nothing is. */
std::string jobs_problem(std::string &text)
{
    char *end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size())
        return "\"" + text + "\" is not a number of test files";
    if (n < 1 || n > 1024)
        return "\"" + text + "\" is out of range; give 1 to 1024 test files at once";
    return "";
}

/* What is wrong with an --encoding word; empty when nothing is. */
std::string encoding_problem(std::string &text)
{
    return text == "utf8" || text == "latin1"
               ? ""
               : "\"" + text + "\" is no encoding; give utf8 or latin1";
}

/*
 * zephost's options, one block each: the name and metavariable, the help's
 * words, then what checks the word.  The help lists them in this order,
 * and docs/zephost.md has a row for each (a test holds the two together).
 */
void define_options(CLI::App &app, Options &options)
{
    // A flag takes no value: "--strict=no" is refused, not read as off.
    app.option_defaults()->disable_flag_override();
    app.formatter(std::make_shared<Formatter>());
    app.set_help_flag("-h,--help", "print this help and exit");
    // The engine by its own name: the layer over SpiderMonkey 102, or 1.8.5 itself.
    app.set_version_flag("--version",
                         std::string("zephost " VELA_VERSION "\nengine: ") +
                             JS_GetImplementationVersion(),
                         "print zephost's version and its engine's, and exit");
    app.add_option("--model", options.model,
                   "object model (JSON) the device serves; default: the embedded one")
        ->type_name("FILE");
    app.add_option(
           "--trace", options.trace,
           "write the device's trace to FILE, one JSON object per line: requests (numbered,\n"
           "with the FILE:LINE of the script call), their results and the messages the\n"
           "device sends, in the order they happen, and host.* actions as their causes;\n"
           "- writes it to standard output, each record a line among the script's output")
        ->type_name("FILE");
    app.add_option("--trace-format", options.trace_format,
                   "json (default): one JSON object per trace line; text: one readable line per\n"
                   "record, indented by the nesting of requests")
        ->type_name("FORMAT")
        ->check(in_words(trace_format_problem));
    app.add_option("--module", options.modules,
                   "also load the extension FILE (repeatable; in order, after the default module)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_flag("--no-default-module", options.no_default_module,
                 "do not load the default module, ../lib/velaapi.so beside zephost's own folder\n"
                 "(VelaAPI), only the --module files");
    app.add_option("--script", options.scripts,
                   "a script to run in a script object of its own (repeatable)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("--prelude", options.preludes,
                   "run FILE in every script object's global before its script (repeatable)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("-e", options.code,
                   "run CODE as the main script (named -e); words after it are its ARG...")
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
    app.add_flag("--strict", options.strict,
                 "fail (status 1) when any exception was ignored (each gives a warning line)");
    app.add_option("--timeout", options.timeout,
                   "stop a script that runs longer than SECONDS (above 0, at most\n"
                   "86400: a day) and fail (status 1); under --test the default is 10, in other\n"
                   "runs there is no limit unless given; in the REPL, each input has a limit of\n"
                   "its own")
        ->type_name("SECONDS")
        ->check(in_words(timeout_problem));
    app.add_flag("--test", options.test,
                 "run the PATH... words as test scripts and folders of them (see below)");
    app.add_option("--junit", options.junit,
                   "with --test: also write the results to FILE as JUnit XML")
        ->type_name("FILE");
    app.add_option("--test-name-pattern", options.test_name_pattern,
                   "with --test: run only the cases whose full name (describe names and the\n"
                   "test's, joined with \" > \") the regular expression RE matches")
        ->type_name("RE");
    app.add_option("--jobs", options.jobs,
                   "with --test: run N test files at once (default: one per core)")
        ->type_name("N")
        ->check(in_words(jobs_problem));
    app.add_flag("--test-child", options.test_child)->group(""); // the process of one test file
    app.add_flag("--test-shared-code", options.shared_code)->group("");
    app.add_flag("--check", options.check,
                 "check the FILE... words (after the options) as a run would before it runs them:\n"
                 "the application's language and the syntax; nothing runs (status as a run's)");
    app.add_flag("--watch", options.watch,
                 "run again whenever a file of the run changes (with --test, the test files\n"
                 "that changed, or all of them when another file under their folders did);\n"
                 "Ctrl-C ends it");
    app.add_option("--coverage", options.coverage,
                   "write the scripts' line and function coverage to DIR/lcov.info (lcov; genhtml\n"
                   "draws it); not on SpiderMonkey 1.8.5 itself")
        ->type_name("DIR");
    app.add_option(
           "--encoding", options.encoding,
           "utf8 (default): scripts, preludes, -e, standard input and models are UTF-8\n"
           "(bytes that are not are refused with their place), and so is what zephost writes;\n"
           "latin1: all of it is Latin-1, one byte per character")
        ->type_name("ENCODING")
        ->check(in_words(encoding_problem));
    app.footer(std::string(kArguments) + "\n" + kGlobals + host_tool_lines() + "\n" + kNotes);
    // Parsing stops at the first word that is not an option: that is SCRIPT.js,
    // and every word after it is the script's, even one that looks like an option.
    app.prefix_command();
}

/* The option a CLI11 message is about: one whose name the message holds
 * ("--model: ..."), or starts with without its dashes ("strict was given ..."). */
const CLI::Option *option_named_in(const CLI::App &app, const std::string &message)
{
    auto names = [&message](const std::vector<std::string> &names, const std::string &dashes) {
        for (const std::string &name : names) {
            if (message.rfind(dashes + name + ":", 0) == 0 ||
                message.rfind(dashes + name + " ", 0) == 0 || message.rfind(name + " ", 0) == 0 ||
                message.find(" " + dashes + name) != std::string::npos)
                return true;
        }
        return false;
    };
    for (const CLI::Option *option : app.get_options()) {
        if (names(option->get_lnames(), "--") || names(option->get_snames(), "-"))
            return option;
    }
    return nullptr;
}

/* A parse error in words: a missing value or a value given to a flag says
 * so; the checks' own words (ours) stand as they are. */
std::string parse_problem(const CLI::App &app, const CLI::ParseError &e)
{
    const CLI::Option *option = option_named_in(app, e.what());
    if (option && dynamic_cast<const CLI::ArgumentMismatch *>(&e)) {
        const std::string name = option->get_name(false, true);
        if (option->get_type_name().empty()) // a flag, which has no metavariable
            return name + " takes no value";
        return name + " needs a value: " + name + " " + option->get_type_name();
    }
    return e.what();
}

/* The help or the version, through the checked standard output. */
int print_exit(const CLI::App &app, const CLI::Error &e)
{
    std::ostringstream text;
    int status = app.exit(e, text, std::cerr);
    write_stdout(text.str());
    return status;
}

/* Parses the options in argv into app's variables: -1 to go on, 0 after the
 * help or the version, 2 after a usage message. */
int parse_options(CLI::App &app, int argc, char **argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return print_exit(app, e);
    } catch (const CLI::CallForVersion &e) {
        return print_exit(app, e);
    } catch (const CLI::ParseError &e) {
        return usage_error(parse_problem(app, e));
    }
    return -1;
}

/* The words after the options (the script and its ARG..., or PATH...), with
 * a leading "--" dropped: -1, or 2 after a message when the first is an unknown option. */
int take_rest(const CLI::App &app, std::vector<std::string> &rest)
{
    rest = app.remaining();
    if (!rest.empty() && rest.front() == "--")
        rest.erase(rest.begin());
    else if (!rest.empty() && rest.front().size() > 1 && rest.front()[0] == '-')
        return usage_error("unknown option " + rest.front());
    return -1;
}

/* The option of the other kind of run that was given, or null. */
const char *script_of_its_own(const Options &options)
{
    return !options.scripts.empty() ? "--script"
           : options.has_code       ? "-e"
           : options.interactive    ? "-i"
                                    : nullptr;
}

/* A --test run: PATH..., at least one, before which every option stands. */
int test_command_line(Options &options, const std::vector<std::string> &rest)
{
    if (const char *alone = script_of_its_own(options))
        return usage_error(std::string(alone) +
                           " does not go with --test (every PATH runs on its own)");
    if (rest.empty())
        return usage_error("--test needs a PATH (a script or a folder)");
    for (const std::string &path : rest) {
        std::error_code ec;
        if (path.size() > 1 && path[0] == '-' && !std::filesystem::exists(path, ec))
            return usage_error(path +
                               ": options go before the PATHs (zephost --test [OPTIONS] PATH...)");
    }
    options.paths = rest;
    if (options.timeout <= 0)
        options.timeout = 10;
    return -1;
}

/* Any other run: the main script (-e CODE, or the first word) and its ARG...,
 * or the REPL; something to run. */
int script_command_line(Options &options, const std::vector<std::string> &rest)
{
    for (auto [given, name] : {std::pair{!options.junit.empty(), "--junit"},
                               std::pair{!options.test_name_pattern.empty(), "--test-name-pattern"},
                               std::pair{options.jobs != 0, "--jobs"}}) {
        if (given)
            return usage_error(std::string(name) + " needs --test");
    }
    if (options.has_code) {
        options.arguments = rest;
        options.has_main_script = true;
    } else if (!rest.empty()) {
        options.scripts.push_back(rest.front());
        options.arguments.assign(rest.begin() + 1, rest.end());
        options.has_main_script = true;
    }
    const bool nothing = options.scripts.empty() && !options.has_code;
    if (nothing && !options.interactive && isatty(STDIN_FILENO))
        options.interactive = true;
    if (nothing && !options.interactive)
        return usage_error("no script given (SCRIPT.js, -, -e CODE, --script FILE or -i)");
    return watch_coverage_usage(options);
}

} // namespace

int parse_command_line(int argc, char **argv, Options &options)
{
    CLI::App app{kDescription, "zephost"};
    define_options(app, options);
    std::vector<std::string> rest;
    if (int status = parse_options(app, argc, argv); status >= 0)
        return status;
    if (int status = take_rest(app, rest); status >= 0)
        return status;
    // The words before the PATHs, which each test file's process is given again.
    options.option_words.assign(argv + 1, argv + argc - app.remaining().size());
    if (app.count("--trace-format") > 0 && options.trace.empty())
        return usage_error("--trace-format needs --trace FILE");
    options.has_code = app.count("-e") > 0;
    if (options.check)
        return check_command_line(options, rest);
    if (options.test) {
        int status = test_command_line(options, rest);
        return status >= 0 ? status : watch_coverage_usage(options);
    }
    return script_command_line(options, rest);
}

} // namespace zephost
