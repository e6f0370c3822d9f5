/*
 * junit_fuzz.cpp -- the JUnit XML that zephost --test writes, for test
 * results holding any bytes: file names, failure reasons and ignored
 * exceptions come from the scripts and the file system, so they may be
 * invalid UTF-8 or hold characters XML forbids.  The document must be
 * well-formed XML (read with expat, which refuses anything that is not) and
 * hold one <testcase> per result.
 *
 * Input: lines; the first byte of the input sets strict (its low bit), then
 * each line starting with 'T' begins a result named by the rest of the line,
 * 'F' adds a failure, 'I' an ignored exception, 'S' sets the seconds from
 * the rest's bytes.  Lines before the first 'T' belong to a result named "".
 *
 *     build-fuzz/bin/fuzz_junit -max_total_time=60
 *     build-fuzz/bin/fuzz_junit crash-file
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <expat.h>

#include "jsapi.h"
#include "junit.h"

namespace {

/* zephost's default: names and messages are UTF-8 C strings, the report UTF-8. */
const bool g_utf8 = (JS_SetCStringsAreUTF8(), true);

void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_junit: %s: %.300s\n", what, detail.c_str());
    std::abort();
}

void count_testcases(void *data, const XML_Char *name, const XML_Char **)
{
    if (std::strcmp(name, "testcase") == 0)
        ++*static_cast<size_t *>(data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<zephost::CaseResult> results;
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(at, end - at);
        at = end + 1;
        char kind = line.empty() ? 0 : line[0];
        std::string rest = line.empty() ? "" : line.substr(1);
        if (kind == 'T' || results.empty())
            results.emplace_back();
        zephost::CaseResult &r = results.back();
        if (kind == 'T') {
            r.name = rest;
        } else if (kind == 'C') {
            r.file = rest;
        } else if (kind == 'F' || kind == 'E') {
            r.status = zephost::CaseResult::Status::failed;
            r.kind = kind == 'F' ? "assertion" : "error";
            r.reason = rest;
        } else if (kind == 'B') {
            r.body = rest;
        } else if (kind == 'K') {
            r.status = zephost::CaseResult::Status::skipped;
            r.reason = rest;
        } else if (kind == 'O') {
            r.out = rest;
        } else if (kind == 'R') {
            r.err = rest;
        } else if (kind == 'S') {
            uint64_t bits = 0;
            std::memcpy(&bits, rest.data(), rest.size() < sizeof bits ? rest.size() : sizeof bits);
            std::memcpy(&r.seconds, &bits, sizeof bits);
        }
    }
    const std::string xml = zephost::junit_xml(results);
    XML_Parser parser = XML_ParserCreate(nullptr);
    size_t testcases = 0;
    XML_SetUserData(parser, &testcases);
    XML_SetStartElementHandler(parser, count_testcases);
    bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    std::string why = ok ? ""
                         : std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                               std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    if (!ok)
        fail("not well-formed XML", why);
    if (testcases != results.size())
        fail("a <testcase> missing or added",
             std::to_string(testcases) + " for " + std::to_string(results.size()) + " results");
    return 0;
}
