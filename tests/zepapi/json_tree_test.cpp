/*
 * json_tree_test.cpp -- the JSON reader and writer shared by dictionaries
 * and the object model: what a key given twice does under each choice, the
 * depth limit at its edge and far past it (without using the native stack),
 * the writer's text against the library's own dump(), and the stop check.
 *
 *     ./test_zepapi --gtest_filter='JsonTree.*'
 */
#include "json_tree.h"
#include "zep_fixture.h"

namespace {

using zep::ojson;

zep::JsonReadOptions last_wins()
{
    zep::JsonReadOptions o;
    o.duplicate_keys_refused = false;
    return o;
}

TEST(JsonTree, ReadsValuesAndRefusesWithThePlace)
{
    const struct Case {
        const char *what;
        std::string text;
        zep::JsonReadOptions options;
        std::string written; /* empty: refused */
        std::string err;
    } cases[] = {
        {"scalars and nesting",
         R"( {"b": [1, -2, 3.5, "x"], "a": {"c": null, "d": true}} )",
         {},
         R"({"b":[1,-2,3.5,"x"],"a":{"c":null,"d":true}})",
         ""},
        {"a top-level array", "[[], {}, [[1]]]", {}, "[[],{},[[1]]]", ""},
        {"a key twice, refused", R"({"a": {"k": 1, "k": 2}})", {}, "", "t: a.k: duplicate key"},
        {"a key twice in an array's object",
         R"({"x": [0, {"k": 1, "k": 2}]})",
         {},
         "",
         "t: x.1.k: duplicate key"},
        {"a key twice keeps its last value at its first place",
         R"({"a": 1, "b": 2, "a": {"c": 3}})", last_wins(), R"({"a":{"c":3},"b":2})", ""},
        {"the last of many", R"({"a": [1], "a": [2], "a": [3], "b": 0})", last_wins(),
         R"({"a":[3],"b":0})", ""},
        {"256 levels fit", nested_json(256), {}, nested_json(256), ""},
        {"257 levels are refused where the 257th opens",
         nested_json(257),
         {},
         "",
         "t: " + path_of_a(256) + ": nested deeper than 256 levels"},
        {"a million levels, the same",
         nested_json(1000000),
         {},
         "",
         "t: " + path_of_a(256) + ": nested deeper than 256 levels"},
        {"a million arrays", std::string(1000000, '[') + std::string(1000000, ']'), {}, "", ""},
        {"a NUL byte",
         std::string("{}\0", 3),
         {},
         "",
         "t: line 1, column 3: malformed JSON (a NUL byte)"},
        {"a key holding a NUL byte shows it",
         "{\"a\\u0000b\": 1, \"a\\u0000b\": 2}",
         {},
         "",
         "t: a\\u0000b: duplicate key"},
        {"trailing text", "{} x", {}, "", "t: line 1, column 4: malformed JSON ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ojson doc;
        std::string err;
        bool ok = zep::read_json(c.text, "t", c.options, doc, err);
        if (c.written.empty()) {
            EXPECT_FALSE(ok);
            // After "malformed JSON (" comes the JSON parser's own wording,
            // which is not ours to pin: only the place and our prefix are.
            if (!c.err.empty() && c.err.back() == '(') {
                EXPECT_EQ(err.substr(0, c.err.size()), c.err);
                EXPECT_EQ(err.back(), ')') << err;
            } else if (!c.err.empty()) {
                EXPECT_EQ(err, c.err);
            } else
                EXPECT_NE(err.find(": nested deeper than 256 levels"), std::string::npos) << err;
            EXPECT_TRUE(doc.is_null()) << "a refused text leaves nothing behind";
        } else {
            ASSERT_TRUE(ok) << err;
            std::string out;
            EXPECT_TRUE(zep::write_json(doc, out));
            EXPECT_EQ(out, c.written);
        }
    }
    // Without a name the error is the place and the reason alone.
    ojson doc;
    std::string err;
    EXPECT_FALSE(zep::read_json("{\"k\": 1, \"k\": 1}", "", {}, doc, err));
    EXPECT_EQ(err, "k: duplicate key");
}

TEST(JsonTree, WritesTheTextDumpGivesWithoutRecursing)
{
    const ojson values[] = {
        ojson::object(),
        ojson::array(),
        ojson::parse(
            R"({"z":1,"a":[2,3,{"m":[]}],"e":{},"s":"quote \" back \\ tab \t nl \n ctl \u0001"})"),
        ojson::parse(
            R"([0.1, 1e300, -0.0, 5e-324, 18446744073709551615, -9223372036854775808, 3.0])"),
        ojson::parse(R"({"caf\u00e9": "\u2603", "": ""})"),
        ojson("invalid \xC3 UTF-8 \xFF"),
        ojson(nullptr),
        ojson(true),
    };
    for (const ojson &v : values) {
        std::string out = "prefix ";
        EXPECT_TRUE(zep::write_json(v, out));
        EXPECT_EQ(out, "prefix " + v.dump(-1, ' ', false, ojson::error_handler_t::replace));
    }

    // A tree far deeper than the reader allows, made by hand, is written all the same.
    const size_t deep = 1000000;
    ojson tree = 1;
    for (size_t i = 0; i < deep; ++i) {
        ojson outer = i % 2 ? ojson::object() : ojson::array();
        if (i % 2)
            outer["a"] = std::move(tree);
        else
            outer.push_back(std::move(tree));
        tree = std::move(outer);
    }
    std::string out;
    ASSERT_TRUE(zep::write_json(tree, out));
    std::string want;
    for (size_t i = deep; i-- > 0;)
        want += i % 2 ? "{\"a\":" : "[";
    want += "1";
    for (size_t i = 0; i < deep; ++i)
        want += i % 2 ? "}" : "]";
    EXPECT_EQ(out, want);
}

/* A stop check that says stop from its n-th question on. */
int questions = 0;
int stop_from = 0;
bool stop_check() { return ++questions >= stop_from; }

TEST(JsonTree, TheStopCheckEndsALongReadOrWrite)
{
    std::string text = "{";
    for (int i = 0; i < 20000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
    text += "}";
    zep::JsonReadOptions options;
    options.stop = stop_check;

    // Asked now and then, and never stopping: the text reads whole.
    questions = 0, stop_from = 1 << 30;
    ojson doc;
    std::string err;
    ASSERT_TRUE(zep::read_json(text, "t", options, doc, err)) << err;
    EXPECT_EQ(doc.size(), 20000u);
    EXPECT_GT(questions, 0);
    EXPECT_LT(questions, 100) << "asked every few thousand values, not at each";
    std::string out;
    EXPECT_TRUE(zep::write_json(doc, out, stop_check));
    EXPECT_EQ(out, doc.dump());

    // Stopping at the second question: the read gives up at its place.
    questions = 0, stop_from = 2;
    EXPECT_FALSE(zep::read_json(text, "t", options, doc, err));
    EXPECT_NE(err.find(": interrupted"), std::string::npos) << err;
    EXPECT_EQ(err.rfind("t: k", 0), 0u) << err;
    EXPECT_TRUE(doc.is_null());
    ASSERT_TRUE(zep::read_json(text, "t", {}, doc, err));
    questions = 0, stop_from = 2;
    out.clear();
    EXPECT_FALSE(zep::write_json(doc, out, stop_check));
    EXPECT_LT(out.size(), text.size());
}

} // namespace
