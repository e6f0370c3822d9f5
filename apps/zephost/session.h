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

#include "cli.h"

namespace zephost {

/* The module zephost loads without --module: <exe dir>/../lib/velaapi.so. */
std::string default_module_path();

/*
 * Runs the session.  Returns 0 on success, 1 when a script threw or failed to
 * compile (reported on standard error), with check_leaks when host
 * objects, host allocations or engine roots outlive the World, or with
 * strict when an exception was ignored (a warning line each); 2 for a
 * missing or unreadable file or a bad model (a message naming the file).
 */
int run_session(const Options& options);

}  // namespace zephost

#endif
