/*
 * trace_fuzz.cpp -- the writer of zephost's --trace, in both formats, fed
 * trace records of any bytes (a record is one line; the device's records
 * carry script file names, targets and texts, which scripts and models
 * choose).  Each record must come out as exactly one line: the JSON format
 * as it came, the readable format as one indented line per record.
 *
 * Input: the first byte's low bit chooses the readable format; the rest,
 * cut at line ends, are the records.
 *
 *     build-fuzz/bin/fuzz_trace -max_total_time=60
 *     build-fuzz/bin/fuzz_trace crash-file
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "trace_text.h"

namespace {

void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_trace: %s: %.300s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    zephost::Options options;
    options.trace = "trace.txt";
    options.trace_format = data[0] & 1 ? "text" : "json";
    std::vector<std::string> records;
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1), line;
    std::istringstream lines(rest);
    while (std::getline(lines, line))
        records.push_back(line);

    std::ostringstream out;
    zhost::TraceSink sink = zephost::trace_writer(options, out);
    for (const std::string &r : records)
        sink(r);
    const std::string written = out.str();
    if (static_cast<size_t>(std::count(written.begin(), written.end(), '\n')) != records.size())
        fail("a record that is not one line", written);
    if (options.trace_format == "json") {
        std::string want;
        for (const std::string &r : records)
            want += r + '\n';
        if (written != want)
            fail("a JSON record changed", written);
    }
    return 0;
}
