/*
 * repl.h -- zephost's REPL: reads code from standard input, a line at a time,
 * until what it has read parses, runs it in one script object and prints its
 * value readably.  On a terminal, the line editor (line_editor.h) gives
 * editing, completion and history (kept in ~/.zephost_history), and Ctrl-C
 * stops the entry running; piped input is read plainly, without prompts.
 * Either way ".help" and ".exit" on a line of their own are the REPL's.
 *
 *     zephost::ScriptOutput out;
 *     world_options.post = [&out](const std::string& text) { out.post(text); };
 *     ...
 *     zephost::run_repl(run, js, out, options.timeout);   // run: the WorldRun of js
 */
#ifndef ZEPHOST_REPL_H
#define ZEPHOST_REPL_H

#include <istream>
#include <string>

#include "session.h"
#include "world_run.h"
#include "zhost/world.h"

namespace zephost {

/* True when source, the lines read so far (each with its line end), is a
 * whole entry: it parses, or fails for another reason than its end; false
 * while it ends inside an unfinished statement, and the REPL reads on. */
bool entry_complete(zhost::ScriptObject &js, const std::string &source);

/* Runs the REPL in js until the end of standard input (or .exit).  Errors are reported
 * (as uncaught errors are) and the REPL goes on.  With timeout > 0 an input
 * that runs longer is stopped ("zephost: timeout after Ns at repl:LINE"),
 * each input watched by run (the World js lives in).
 * Returns 0, or 2 after a message when one input (its lines together) is
 * longer than kInputLimit: the REPL stops there. */
int run_repl(WorldRun &run, zhost::ScriptObject &js, ScriptOutput &out, double timeout);

/* One line of in without its line end, as std::getline reads it, but of at
 * most limit bytes: false at the end of input, and false with too_long set
 * when the line goes on past limit (in is left inside it). */
bool read_line(std::istream &in, std::string &line, size_t limit, bool &too_long);

} // namespace zephost

#endif
