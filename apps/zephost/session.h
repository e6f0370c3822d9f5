/*
 * session.h -- one zephost run: reads every file it was given, builds one
 * World, loads the module, runs the scripts in order and tears it all down.
 *
 *     zephost::Options options;  // from parse_command_line
 *     return zephost::run_session(options);   // the exit status
 */
#ifndef ZEPHOST_SESSION_H
#define ZEPHOST_SESSION_H

#include <string>
#include <vector>

#include "cli.h"
#include "files.h"
#include "jsapi_extras.h"
#include "zhost/world.h"

namespace zephost {

struct Source {
    std::string path; /* as given: error reports name it so */
    std::string text;
};

/* Reads every path into sources; false after reporting the first that fails. */
bool read_all(const std::vector<std::string> &paths, const char *what,
              std::vector<Source> &sources);
/* Reads --model into world_options (nothing without it); false after a message. */
bool read_model(const Options &options, zhost::WorldOptions &world_options);
/* The modules to load, in order: the default one (unless --no-default-module),
 * which must exist, then each --module, a file given twice once; false after a message. */
bool find_modules(const Options &options, std::vector<std::string> &paths);
/* What every run shares: --modern, the model read and the modules found, no output
 * that is an input (scripts: the script or test files of the run), and the
 * trace opened into trace (which must outlive the World); false after a message. */
bool prepare_world(const Options &options, const std::vector<std::string> &scripts,
                   zhost::WorldOptions &world_options, std::vector<std::string> &modules,
                   OutputFile &trace);
/* Closes the trace; false after a message naming it when a write to it failed. */
bool finish_trace(const Options &options, OutputFile &trace);

/* Warns, on standard error, of each exception that code outside the script
 * cleared ("zephost: warning: exception ignored: FILE:LINE: MESSAGE") and
 * keeps "FILE:LINE: MESSAGE" of each; installed while it lives. */
class IgnoredWarnings {
public:
    IgnoredWarnings();
    ~IgnoredWarnings();
    IgnoredWarnings(const IgnoredWarnings &) = delete;
    IgnoredWarnings &operator=(const IgnoredWarnings &) = delete;
    const std::vector<std::string> &messages() const { return messages_; }

private:
    static void warn(JSContext *, const char *file, unsigned line, const char *message, void *data);
    std::vector<std::string> messages_;
};

/* Standard output for what scripts post(). */
struct ScriptOutput {
    /* Writes text as it is (flushed; a failure is kept for stdout_finish). */
    void post(const std::string &text);
    /* Writes text as a line of its own, after ending an unfinished one. */
    void line(const std::string &text);
};

/* Runs the preludes, then the script, in one script object; 0 or 1. */
int run_sources(zhost::ScriptObject &js, const std::vector<Source> &preludes, const Source &script);
/* Makes every console line start with "FILE:LINE: " of the script call that led to it. */
void prefix_console_lines();

/* What the host and the engine hold live: the leak ledger and the engine roots. */
struct Ledger {
    Ledger();
    /* What is live now beyond `before`, as words; empty when nothing is. */
    std::string left_since(const Ledger &before) const;
    long objects;
    long allocs;
    size_t roots;
};

/* The module zephost loads without --module: <exe dir>/../lib/velaapi.so. */
std::string default_module_path();

/* The status of a run so far after one more script gave rc: 1 over 3 over 0. */
int combined_status(int status, int rc);

/* --check FILE...: each file judged as a run would before running it, nothing
 * run; 0 all fine, 1 a file refused or not compiling, 3 (unless another is 1)
 * the application's own syntax that SpiderMonkey 102 cannot run, 2 when a
 * file cannot be read or the host cannot start. */
int run_check(const Options &options);

/*
 * Runs the session.  Returns 0 on success, 1 when a script threw or failed to
 * compile (reported on standard error), with check_leaks when host
 * objects, host allocations or engine roots outlive the World, or with
 * strict when an exception was ignored (a warning line each); 2 for a
 * missing or unreadable file or a bad model (a message naming the file).
 */
int run_session(const Options &options);

} // namespace zephost

#endif
