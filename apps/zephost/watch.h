/*
 * watch.h -- zephost --watch: the run, then the run again each time one of
 * its files changes, until Ctrl-C ends zephost.  Without --test the whole
 * run goes again when a script, prelude or the model changes; with --test
 * the test files that changed run again, and all of them when another file
 * changed under the test folders, or a prelude or the model did.
 *
 *     return zephost::run_watching(options, run_once);   // never returns on a change
 */
#ifndef ZEPHOST_WATCH_H
#define ZEPHOST_WATCH_H

#include <string>
#include <vector>

#include "cli.h"

namespace zephost {

/* A run of zephost as options ask (under --test, of the files options.paths name). */
using RunFn = int (*)(const Options &options);

/* Runs run(options), then watches; returns only when watching cannot go on
 * (status 2, after a message).  Each run is followed by the line
 * "zephost: status N; watching for changes (Ctrl-C ends it)", and each
 * change by "zephost: FILE... changed: running ... again". */
int run_watching(const Options &options, RunFn run);

} // namespace zephost

#endif
