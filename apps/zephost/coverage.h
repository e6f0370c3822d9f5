/*
 * coverage.h -- zephost --coverage DIR: which lines and functions of the
 * scripts ran, from the engine's own code coverage, as lcov in
 * DIR/lcov.info (genhtml draws it).  Only the files the run was given
 * (scripts, preludes, test files) are in it, each named by its full path;
 * zephost's own code (the assert library, the host's tools) is not.
 *
 *     if (!zephost::coverage_start(options)) return 2;     // before any World
 *     world_options.coverage = zephost::coverage_sink(files);
 *     ... the run ...
 *     if (!zephost::coverage_finish(options)) status = 2;  // writes DIR/lcov.info
 */
#ifndef ZEPHOST_COVERAGE_H
#define ZEPHOST_COVERAGE_H

#include <functional>
#include <string>
#include <vector>

#include "cli.h"

namespace zephost {

/* With --coverage: makes DIR and has the engine count; false after a message.
 * Without it, nothing.  Before the first World of the process. */
bool coverage_start(const Options &options);
/* The lcov of the file paths (as the run names them) out of what a World gives. */
std::function<void(const std::string &)> coverage_sink(const std::vector<std::string> &files);
/* The records of lcov whose file (SF:) is one of files, each renamed to its
 * full path; the rest dropped. */
std::string coverage_records(const std::string &lcov, const std::vector<std::string> &files);
/* With --coverage: writes what the run's Worlds gave to DIR/lcov.info and
 * forgets it; false after a message naming the file when that failed. */
bool coverage_finish(const Options &options);

} // namespace zephost

#endif
