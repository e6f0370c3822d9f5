/*
 * cli.h -- zephost's command line: the options, their parsing and the help.
 *
 *     zephost::Options options;
 *     int status = zephost::parse_command_line(argc, argv, options);   // -1: go on
 */
#ifndef ZEPHOST_CLI_H
#define ZEPHOST_CLI_H

#include <string>
#include <vector>

namespace zephost {

struct Options {
    std::string model;                  /* --model FILE; empty: the embedded default */
    std::string trace;                  /* --trace FILE; empty: no trace */
    std::vector<std::string> modules;   /* --module FILE..., loaded after the default module */
    bool no_default_module = false;     /* --no-default-module: only the --module files */
    std::vector<std::string> preludes;  /* --prelude FILE..., run before every script */
    std::vector<std::string> scripts;   /* the --script files in order, then SCRIPT.js */
    std::vector<std::string> arguments; /* ARG... of SCRIPT.js (the last script) */
    bool has_main_script = false;       /* SCRIPT.js was given: arguments belong to it */
    bool check_leaks = false; /* --check-leaks: fail when teardown gave something back short */
    bool modern = false;   /* --modern: all of SpiderMonkey 102, not the application's language */
    bool has_code = false; /* -e CODE: CODE is the main script, named "-e" */
    std::string code;
    bool interactive = false; /* -i, or no script with a terminal on standard input: the REPL */
    bool strict = false;      /* --strict: fail when an exception was ignored */
    bool test = false;        /* --test: the words after the options are PATHs */
    std::vector<std::string> paths;    /* --test: the scripts and folders to run */
    std::string junit;                 /* --junit FILE: the --test results as JUnit XML */
    double timeout = 0;                /* --timeout SECONDS; 0: no limit (10 under --test) */
    std::string trace_format = "json"; /* --trace-format json|text */
    bool check = false;   /* --check: the words after the options are FILEs (paths) to check */
    bool watch = false;   /* --watch: run again whenever a file of the run changes */
    std::string coverage; /* --coverage DIR: the scripts' lcov in DIR/lcov.info; empty: none */
    std::string encoding = "utf8"; /* --encoding utf8|latin1: of every text read and written */
    std::string test_name_pattern; /* --test-name-pattern RE: the cases whose full name matches */
    unsigned jobs = 0;             /* --jobs N: test files run at once; 0: one per core */
    bool test_child = false;       /* --test-child: the process of one test file (internal) */
    bool shared_code =
        false; /* --test-shared-code: descriptor 5 holds the engine's self-hosted code */
    std::vector<std::string>
        option_words; /* the words before the PATHs, for test files' processes */
};

/*
 * Parses argv into options.  Returns -1 when zephost should go on, 0 after
 * printing the help, 2 for bad usage (the message is on standard error).
 * Everything after SCRIPT.js (or after -e CODE) belongs to the script,
 * options included.  SCRIPT.js "-" is standard input.
 */
int parse_command_line(int argc, char **argv, Options &options);

} // namespace zephost

#endif
