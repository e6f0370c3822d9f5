/*
 * trace_text_test.cpp -- the readable trace (--trace-format text): one line
 * per record, indented by the nesting of requests, whatever the record's
 * fields hold.
 *
 *     ./test_zephost --gtest_filter='TraceText*'
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trace_text.h"

namespace {

/* Records in the order the device writes them, and the text each becomes. */
TEST(TraceText, EachRecordIsOneLineIndentedByItsRequest)
{
    const struct {
        const char *record;
        const char *text;
    } cases[] = {
        {R"({"seq":1,"request":"obj_get","target":"box 1 u1","text":"name","at":"demo.js:4"})",
         R"(#1 obj_get box 1 u1 "name"   (demo.js:4))"},
        {R"({"message":"obj_get","target":"box 1 u1","text":"Kitchen Garden"})",
         R"(  <- obj_get box 1 u1 "Kitchen Garden")"},
        // A script whose file name holds a line end: its place is shown quoted.
        {R"({"seq":2,"request":"obj_set","target":"box 1 u1","text":"a\nb","at":"two\nlines.js:7"})",
         R"(  #2 obj_set box 1 u1 "a\nb"   ("two\nlines.js:7"))"},
        {R"({"seq":2,"result":"x\ty"})", R"(  #2 = "x\ty")"},
        {R"({"seq":1,"result":0})", "#1 = 0"},
        // A host action nests what it leads to; a failed request gives its reason.
        {R"({"cause":"host.set","args":["garden","temperature",25],"at":"demo.js:9"})",
         R"(host.set("garden", "temperature", 25)   (demo.js:9))"},
        {R"({"seq":3,"request":"obj_get","target":"box 1 u1","text":"x","at":"demo.js:3"})",
         R"(  #3 obj_get box 1 u1 "x"   (demo.js:3))"},
        {R"({"result":-1,"seq":3,"reason":"\"garden\" has no property or child \"x\""})",
         R"(  #3 = -1: "garden" has no property or child "x")"},
        {R"({"end":"host.set"})", "host.set = ok"},
        {R"({"cause":"host.gc","args":[]})", "host.gc()"},
        {R"({"end":"host.gc","error":"no device"})", "host.gc = error: no device"},
        {"not a record", "not a record"},
    };
    zephost::Options options;
    options.trace = "trace.txt";
    options.trace_format = "text";
    std::ostringstream out;
    zhost::TraceSink sink = zephost::trace_writer(options, out);
    std::string want;
    for (const auto &c : cases) {
        sink(c.record);
        want += std::string(c.text) + "\n";
    }
    EXPECT_EQ(out.str(), want);
}

} // namespace
