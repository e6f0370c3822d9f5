/*
 * trace_text.h -- how zephost writes the device's trace: one JSON object per
 * line, or (--trace-format text) one readable line per record, indented by
 * the nesting of requests.
 *
 *     std::ofstream file(options.trace);
 *     world_options.trace = zephost::trace_writer(options, file);
 */
#ifndef ZEPHOST_TRACE_TEXT_H
#define ZEPHOST_TRACE_TEXT_H

#include <functional>
#include <ostream>
#include <string>

#include "cli.h"
#include "zhost/device.h"

namespace zephost {

/* A trace sink writing to out in the format options ask for; out must outlive it. */
zhost::TraceSink trace_writer(const Options &options, std::ostream &out);
/* The same, handing each record's line (no line end) to write_line. */
zhost::TraceSink trace_writer(const Options &options,
                              std::function<void(const std::string &)> write_line);

/* One trace record (a JSON line) as readable text at nesting depth; depth
 * follows the requests: one deeper after a request, one less before its result. */
std::string trace_record_text(const std::string &json_line, int &depth);

} // namespace zephost

#endif
