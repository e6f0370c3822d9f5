/*
 * model_test.cpp -- model files: bad ones refused with "NAME: PLACE: REASON",
 * ids given in document order; and the atom text the device reads and writes.
 *
 *     std::string err;
 *     EXPECT_EQ(zhost::device_new("{}", "m.json", err), nullptr);   // err "m.json: roots: missing"
 */
#include <set>

#include "device_fixture.h"
#include "model_text.h"

namespace {

// Adds nothing to the shared fixture but a name for the tests that load a model; the AtomText
// tests further down use plain TEST because they call the text functions directly and need no
// device.
class ModelFile : public DeviceTest {};

/* A one-root model whose root "g" has the given properties (JSON text). */
std::string with_props(const std::string &props)
{
    // The text in props is pasted in as it stands, so it must be a whole JSON object with its own
    // braces. The three braces added after it close "g", "roots" and the top level, in that order.
    return R"({"roots": {"g": {"type": "G", "properties": )" + props + "}}}";
}

// Each row is one model text with exactly one thing wrong, so the message can be compared as a
// whole: file name, dotted path to the offending value, reason. An element of a list child appears
// in the path by its index, as in "roots.g.children.beds.1" for the second bed.
TEST_F(ModelFile, BadFilesAreRefusedWithPlaceAndReason)
{
    // The json is an owned string because many rows are built by with_props, whose result is a
    // temporary that a plain pointer would outlive.
    struct Bad {
        std::string json;
        std::string err;
    };
    const Bad bad[] = {
        /* malformed JSON: the place and our words; the parser's own reason follows */
        {"", "m.json: line 1, column 1: malformed JSON ("},
        {"{\"roots\": {\"g\": {\"type\": \"G\",}}}", "m.json: line 1, column 30: malformed JSON ("},
        {"{\n  \"roots\": {\n    \"g\": nul\n  }\n}",
         "m.json: line 3, column 13: malformed JSON ("},
        {"[]", "m.json: top level: not an object"},
        {"{}", "m.json: roots: missing"},
        {R"({"roots": [1]})", "m.json: roots: not an object"},
        {R"({"roots": {}, "extra": 1})", "m.json: extra: unknown key"},
        {R"({"roots": {"g": 5}})", "m.json: roots.g: not an object"},
        {R"({"roots": {"g": {}}})", "m.json: roots.g: missing \"type\""},
        {R"({"roots": {"g": {"type": 5}}})", "m.json: roots.g.type: not a string"},
        {R"({"roots": {"g": {"type": "G", "colour": 1}}})", "m.json: roots.g.colour: unknown key"},
        {R"({"roots": {"a\"b": {"type": "G"}}})",
         "m.json: roots.a\"b: bad name (empty, \"id\", \"up\" or with a double quote)"},
        /* unknown property type */
        {with_props(R"({"t": {"type": "real", "value": 1}})"),
         "m.json: roots.g.properties.t: unknown property type \"real\""},
        {with_props(R"({"t": {"value": 1}})"), "m.json: roots.g.properties.t: missing \"type\""},
        {with_props(R"({"t": 1})"),
         "m.json: roots.g.properties.t: not an object with \"type\" and \"value\""},
        /* value of the wrong type */
        {with_props(R"({"t": {"type": "float", "value": "warm"}})"),
         "m.json: roots.g.properties.t.value: value of the wrong type (float expected)"},
        {with_props(R"({"n": {"type": "int", "value": 2.5}})"),
         "m.json: roots.g.properties.n.value: value of the wrong type (int expected)"},
        {with_props(R"({"s": {"type": "string", "value": 3}})"),
         "m.json: roots.g.properties.s.value: value of the wrong type (string expected)"},
        {with_props(R"({"l": {"type": "list", "value": [1, [2]]}})"),
         "m.json: roots.g.properties.l.value: value of the wrong type (list of numbers and strings "
         "expected)"},
        {with_props(R"({"d": {"type": "dict", "value": [1]}})"),
         "m.json: roots.g.properties.d.value: value of the wrong type (dict expected)"},
        {with_props(R"({"i": {"type": "id", "value": "id 1"}})"),
         "m.json: roots.g.properties.i.value: value of the wrong type (id expected)"},
        {with_props(R"({"i": {"type": "id", "value": 2}})"),
         "m.json: roots.g.properties.i.value: no object with id 2"},
        /* functions */
        {R"({"roots": {"g": {"type": "G", "functions": {"f": {"set": {"x": 1}}}}}})",
         "m.json: roots.g.functions.f.set.x: no such property"},
        {R"({"roots": {"g": {"type": "G", "properties": {"x": {"type": "int"}},
                             "functions": {"f": {"set": {"x": "one"}}}}}})",
         "m.json: roots.g.functions.f.set.x: value of the wrong type (int expected)"},
        {R"({"roots": {"g": {"type": "G", "functions": {"f": {"output": 7}}}}})",
         "m.json: roots.g.functions.f.output: not a string"},
        /* bad child */
        {R"({"roots": {"g": {"type": "G", "children": {"shed": 5}}}})",
         "m.json: roots.g.children.shed: bad child: not an object or a list of objects"},
        {R"({"roots": {"g": {"type": "G", "children": {"beds": [{"type": "B"}, "x"]}}}})",
         "m.json: roots.g.children.beds.1: bad child: a list child holds objects only"},
        {R"({"roots": {"g": {"type": "G", "children": {"beds": [{"type": "B", "children": {"k": {}}}]}}}})",
         "m.json: roots.g.children.beds.0.children.k: missing \"type\""},
        {R"({"roots": {"g": {"type": "G", "children": {"id": {"type": "B"}}}}})",
         "m.json: roots.g.children.id: bad name (empty, \"id\", \"up\" or with a double quote)"},
        {R"({"roots": {"g": {"type": "G", "children": []}}})",
         "m.json: roots.g.children: not an object"},
        /* a NUL inside a name, which no request could ever give whole: shown as it is written */
        {R"({"roots": {"gar\u0000den": {"type": "G"}}})",
         "m.json: roots.gar\\u0000den: bad name (with a NUL byte)"},
        {R"({"roots": {"g": {"type": "G", "children": {"be\u0000ds": [{"type": "B"}]}}}})",
         "m.json: roots.g.children.be\\u0000ds: bad name (with a NUL byte)"},
        {with_props(R"({"crop\u0000": {"type": "string"}})"),
         "m.json: roots.g.properties.crop\\u0000: bad name (with a NUL byte)"},
        {R"({"roots": {"g": {"type": "G", "functions": {"\u0000sow": {}}}}})",
         "m.json: roots.g.functions.\\u0000sow: bad name (with a NUL byte)"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.json);
        std::string err;
        EXPECT_EQ(zhost::device_new(b.json, "m.json", err), nullptr);
        // An expectation ending in "(" is our prefix of a reason the JSON parser words.
        if (b.err.back() == '(') {
            // Taking the substring from position 0 is valid even when err is shorter than the
            // expectation, so an empty or cut-off message shows up as a mismatch and not as an
            // exception.
            EXPECT_EQ(err.substr(0, b.err.size()), b.err);
        } else {
            EXPECT_EQ(err, b.err);
        }
    }
}

// Ids are checked in both directions: from id to path through the object side, and from path to id
// through the path side.
TEST_F(ModelFile, IdsFollowDocumentOrderDepthFirst)
{
    /* Breadth-first numbering would give x 0 y the id 5 instead of 3. */
    const char *model = R"({"roots": {
        "a": {"type": "A", "children": {
            "x": [{"type": "X", "children": {"y": {"type": "Y"}}}, {"type": "X"}],
            "z": {"type": "Z"}}},
        "b": {"type": "B", "properties": {"link": {"type": "id", "value": 3}}}}})";
    // The link in root "b" holds the plain number 3, which is "a x 0 y" only under depth-first
    // numbering; it also shows that an id property may name an object under another root.
    make_device(model);
    Peer &r = peer("r");
    // Listed in the expected id order: paths[id - 1] is the path of object id, so a new object in
    // the model shifts every entry behind it.
    const char *paths[] = {"a", "a x 0", "a x 0 y", "a x 1", "a z", "b"};
    // Starts at 1 because 0 is what a path that leads nowhere reports. Each pass logs three lines
    // (obj_get_path, path_orig_id, path_curr_id) and obj_set_id logs none, which gives the 18
    // lines compared below.
    for (int id = 1; id <= 6; ++id) {
        ASSERT_EQ(request(r, "obj_set_id", std::to_string(id)), 0);
        request(r, "obj_get_path", "");
        request(r, "path_set_path", paths[id - 1]);
    }
    EXPECT_EQ(take_log(),
              (Lines{"r: obj_get_path a", "r: path_orig_id 1", "r: path_curr_id 1",
                     "r: obj_get_path a x 0", "r: path_orig_id 2", "r: path_curr_id 2",
                     "r: obj_get_path a x 0 y", "r: path_orig_id 3", "r: path_curr_id 3",
                     "r: obj_get_path a x 1", "r: path_orig_id 4", "r: path_curr_id 4",
                     "r: obj_get_path a z", "r: path_orig_id 5", "r: path_curr_id 5",
                     "r: obj_get_path b", "r: path_orig_id 6", "r: path_curr_id 6"}));
    /* Properties, functions and children keep the file's order too. */
    request(r, "path_set_path", "a");
    // One peer's path side and object side are set independently: the path side stays at "a" while
    // the object side moves to "b", so the two replies below come from different objects.
    request(r, "obj_set_id", "6");
    // Drops the path_orig_id and path_curr_id lines that setting the path has just produced.
    take_log();
    request(r, "path_get_children", "");
    request(r, "obj_get", "link");
    EXPECT_EQ(take_log(), (Lines{"r: path_get_children x z", "r: obj_get id 3"}));
}

TEST_F(ModelFile, NamesWithSpacesAreSeveralWordsOrOneQuotedWord)
{
    // The ids in document order are: "back yard" 1, "tool" 2, "tool shed" 3, then the two raised
    // beds 4 and 5. "tool" comes before "tool shed" on purpose for the lookup: taking the first
    // name that fits would leave "shed" over with no child to match.
    const char *model = R"({"roots": {
        "back yard": {"type": "Garden",
            "properties": {"soil type": {"type": "string", "value": "clay"}},
            "children": {"tool": {"type": "Tool"}, "tool shed": {"type": "Shed"},
                         "raised beds": [{"type": "Bed"}, {"type": "Bed"}]}}}})";
    make_device(model);
    Peer &r = peer("r");
    struct Path {
        const char *words;
        const char *id;
    };
    // Words may be left unquoted even when a name has spaces, but they must match whole words of a
    // name: "sh" does not stand for "shed", and "yardtool" is not split. Quotes join words into
    // one, so "yard raised" can match neither "back yard" nor "raised beds".
    const Path paths[] = {
        {"back yard", "1"},
        {"\"back yard\"", "1"},
        {"back yard tool", "2"},
        {"back yard tool shed", "3"}, /* the longer name wins */
        {"\"back yard\" \"tool shed\"", "3"},
        {"back yard raised beds 1", "5"},
        {"back \"yard raised\" beds 1", "0"}, /* a word never spans two steps */
        {"back", "0"},
        {"back yard tool sh", "0"},
        {"back yardtool", "0"},
    };
    for (const Path &p : paths) {
        SCOPED_TRACE(p.words);
        request(r, "path_set_path", p.words);
        // path_orig_id is logged before path_curr_id, so the front line is the one wanted; taking
        // the log on each pass also keeps one row's lines out of the next.
        EXPECT_EQ(take_log().front(), std::string("r: path_orig_id ") + p.id);
    }
    request(r, "path_set_path", "back yard");
    request(r, "obj_set_id", "5");
    request(r, "obs_set_id", "1");
    take_log();
    take_console();
    request(r, "obj_get_path", "");
    request(r, "path_get_children", "");
    request(r, "path_get_count", "raised beds");
    // Setting the observed property answers at once with its present value, which is why
    // obs_string_val comes before the obs_get_prop reply in the expected log.
    request(r, "obs_set_prop", "\"soil type\"");
    request(r, "obs_get_prop", "");
    // A path is written back without quotes, while lists of names and single names are quoted
    // where they contain a space. Without the quotes the children would read as five words and not
    // as three names.
    EXPECT_EQ(take_log(), (Lines{"r: obj_get_path back yard raised beds 1",
                                 "r: path_get_children tool \"tool shed\" \"raised beds\"",
                                 "r: path_get_count \"raised beds\" 2", "r: obs_string_val clay",
                                 "r: obs_get_prop \"soil type\""}));
}

/* What the embedded default model must show: every property type, both kinds of child, outputs. */
void survey(const nlohmann::ordered_json &obj, std::set<std::string> &seen)
{
    // A missing section falls back to an empty object, so the loop simply does not run. Iterating
    // a JSON object this way yields its values, not its keys.
    for (const auto &p : obj.value("properties", nlohmann::ordered_json::object()))
        seen.insert("property " + p["type"].get<std::string>());
    // Here the keys inside each function's definition are what counts, so items() is needed; the
    // function's own name is not recorded.
    for (const auto &f : obj.value("functions", nlohmann::ordered_json::object()))
        for (const auto &[key, value] : f.items())
            seen.insert("function " + key);
    // An array counts as a list child even when it is empty, and its elements are then surveyed
    // one by one; any other value is surveyed as a single object. The recursion ends at objects
    // without children.
    for (const auto &c : obj.value("children", nlohmann::ordered_json::object())) {
        seen.insert(c.is_array() ? "list child" : "single child");
        if (c.is_array())
            for (const auto &e : c)
                survey(e, seen);
        else
            survey(c, seen);
    }
}

TEST_F(ModelFile, TheDefaultModelShowsEveryKindOfThing)
{
    make_device();
    std::set<std::string> seen;
    auto doc = nlohmann::ordered_json::parse(zhost::default_model_json);
    for (const auto &root : doc["roots"])
        survey(root, seen);
    // Set equality works both ways: the test fails when the default model loses its last example
    // of a kind, and also when it gains a kind or a function key that is not listed here.
    EXPECT_EQ(seen, (std::set<std::string>{"property int", "property float", "property string",
                                           "property list", "property id", "property dict",
                                           "list child", "single child", "function set",
                                           "function output", "function return"}));
}

TEST(AtomText, RequestTextsSplitIntoWords)
{
    struct Split {
        const char *text;
        zhost::Words words;
    };
    // Each single space ends a word, so two in a row or one at the end give an empty word, yet an
    // empty text gives none; a tab does not separate. A double quote switches quoting on or off,
    // even in mid-word, and is dropped. &quot; becomes a literal quote without switching anything,
    // so "&quot;x y&quot;" still splits at its space. Other entities, and &quot without its
    // semicolon, stay as written.
    const Split cases[] = {
        {"", {}},
        {"garden beds 0", {"garden", "beds", "0"}},
        {"name \"Kitchen Garden\"", {"name", "Kitchen Garden"}},
        {"a  b", {"a", "", "b"}},
        {"a ", {"a", ""}},
        {"\"\"", {""}},
        {"say &quot;hi&quot;", {"say", "\"hi\""}},
        {"\"a &quot;b c&quot;\" d", {"a \"b c\"", "d"}},
        {"&quot;x y&quot;", {"\"x", "y\""}},
        {"ab\"c d\"e f", {"abc de", "f"}},
        {"\"open to the end", {"open to the end"}},
        {"a&quotb &amp;", {"a&quotb", "&amp;"}},
        {"tab\there", {"tab\there"}},
    };
    for (const Split &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with a stale word to show that split_words replaces the contents and does not
        // append; for the empty text the result must be an empty list.
        zhost::Words w{"left over"};
        zhost::split_words(c.text, w);
        EXPECT_EQ(w, c.words);
    }
}

TEST(AtomText, RepliesAreWrittenAsAtomText)
{
    struct Written {
        zhost::AtomText text;
        const char *expect;
    };
    // A word gets surrounding quotes only when it is empty or has a space, while a quote inside it
    // becomes &quot; in either case, so x"y gains no outer quotes. A double keeps a decimal point
    // even when whole (22.0, 1.0e+21), which tells it apart from an integer; int64_t{3} selects
    // the integer form, "3". Items are separated by one space.
    Written cases[] = {
        {zhost::AtomText().word("a").word("b c"), "a \"b c\""},
        {zhost::AtomText().word(""), "\"\""},
        {zhost::AtomText().word("say \"hi\""), "\"say &quot;hi&quot;\""},
        {zhost::AtomText().word("x\"y"), "x&quot;y"},
        {zhost::AtomText().number(22.0).number(21.5).number(-0.0), "22.0 21.5 -0.0"},
        {zhost::AtomText().number(1e21).number(1.5e-7).number(0.1), "1.0e+21 1.5e-07 0.1"},
        {zhost::AtomText().number(int64_t{-42}).number(INT64_MAX), "-42 9223372036854775807"},
        {zhost::AtomText().raw("id").number(int64_t{3}), "id 3"},
    };
    for (const Written &c : cases)
        EXPECT_EQ(c.text.str(), c.expect);
}

TEST(AtomText, NumbersAreWholeWords)
{
    struct Num {
        const char *word;
        bool integer;
        bool number;
    };
    // The whole word must be used up, with at most one sign. 9223372036854775808 is one more than
    // INT64_MAX, so it is refused as an integer but still accepted as a floating-point number;
    // 1e999 is beyond the range of a double and is neither. "inf" and "nan" are refused as well,
    // although the C library's strtod would take them.
    const Num cases[] = {
        {"5", true, true},
        {"-5", true, true},
        {"+5", true, true},
        {"5.5", false, true},
        {"1e3", false, true},
        {".5", false, true},
        {"5x", false, false},
        {"", false, false},
        {"-", false, false},
        {"inf", false, false},
        {"nan", false, false},
        {"++5", false, false},
        {"9223372036854775808", false, true},
        {"1e999", false, false},
    };
    for (const Num &c : cases) {
        SCOPED_TRACE(c.word);
        int64_t i = 0;
        double d = 0;
        // Only the verdicts are compared, not the values stored in i and d. Both parsers get the
        // same word, since every integer here must also pass as a number.
        EXPECT_EQ(zhost::parse_integer(c.word, i), c.integer);
        EXPECT_EQ(zhost::parse_number(c.word, d), c.number);
    }
}

} // namespace
