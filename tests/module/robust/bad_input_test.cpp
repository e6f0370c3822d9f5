/*
 * bad_input_test.cpp -- what zephost's World does with bad input: models
 * that cannot be read, callbacks that throw (or never stop re-entering),
 * arguments whose text cannot be made,
 * and huge texts (a 1 MB string argument, a 100 000-element array, a reply
 * of 100 000 atoms).  Each gives a clear error or the right result, never a
 * crash, and leaves nothing live.  Sizes shrink under the stress switch,
 * which collects before every allocating engine call.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jsapi_extras.h"
#include "support/module_world.h"

namespace {

using velatest::Ledger;
using velatest::ModuleWorld;

/* ---- models that cannot be read ------------------------------------------ */

struct BadModel {
    const char *what;
    const char *json;
    const char *reason; /* a word the error must hold */
};

const BadModel kBadModels[] = {
    {"not JSON", "{ \"roots\": ", "bad.json"},
    {"not an object", "[1, 2]", "bad.json"},
    {"no roots", "{}", "roots"},
    {"roots not an object", "{\"roots\": 5}", "roots"},
    {"object not an object", "{\"roots\": {\"a\": 1}}", "a"},
    {"unknown property type",
     "{\"roots\": {\"a\": {\"type\": \"A\", \"properties\": {\"p\": {\"type\": \"frob\", "
     "\"value\": 1}}}}}",
     "frob"},
    {"value of the wrong type",
     "{\"roots\": {\"a\": {\"type\": \"A\", \"properties\": {\"p\": {\"type\": \"int\", \"value\": "
     "\"x\"}}}}}",
     "p"},
    {"children not an object", "{\"roots\": {\"a\": {\"type\": \"A\", \"children\": [1]}}}",
     "children"},
    {"a child list of non-objects",
     "{\"roots\": {\"a\": {\"type\": \"A\", \"children\": {\"c\": [1]}}}}", "c"},
    {"a zero byte in a name", "{\"roots\": {\"a\\u0000b\": {}}}", "bad.json"},
};

class BadModelTest : public ::testing::TestWithParam<BadModel> {};

TEST_P(BadModelTest, IsRefusedWithItsNameAndReasonAndLeavesNothing)
{
    Ledger before = Ledger::now();
    zhost::WorldOptions options;
    options.model_json = GetParam().json;
    options.model_name = "bad.json";
    std::string err;
    std::unique_ptr<zhost::World> world = zhost::World::create(options, err);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(err.rfind("bad.json: ", 0), 0u) << err;
    EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
    world.reset();
    EXPECT_EQ(Ledger::now(), before);
    // A good model still makes a World afterwards.
    options.model_json = velatest::small_model;
    EXPECT_NE(zhost::World::create(options, err), nullptr) << err;
}

INSTANTIATE_TEST_SUITE_P(Models, BadModelTest, ::testing::ValuesIn(kBadModels),
                         [](const ::testing::TestParamInfo<BadModel> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; ++p)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

/* ---- scripts, through the module and the device ---------------------------- */

/* The garden with a list to fill. */
const char *const kGardenModel = R"({ "roots": {
  "garden": { "type": "Garden",
    "properties": { "name": {"type": "string", "value": "Kitchen Garden"},
                    "temperature": {"type": "float", "value": 21.5},
                    "plants": {"type": "list", "value": ["basil"]} } } } })";

class BadScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = Ledger::now();
        JS185_SetIgnoredExceptionHook(keep_ignored, &ignored);
        mw = std::make_unique<ModuleWorld>(kGardenModel);
        ASSERT_TRUE(mw->ok());
    }
    void TearDown() override
    {
        mw.reset();
        JS185_SetIgnoredExceptionHook(nullptr, nullptr);
        EXPECT_EQ(Ledger::now(), before);
    }
    /* The message of every exception that code outside the script cleared. */
    static void keep_ignored(JSContext *, const char *, unsigned, const char *message, void *data)
    {
        static_cast<std::vector<std::string> *>(data)->push_back(message ? message : "");
    }
    std::vector<std::string> ignored;
    zhost::ScriptObject &js() { return mw->script(); }
    std::string value(const std::string &src) { return mw->value(js(), src); }
    /* Console lines posted since the last clear. */
    static std::vector<std::string> console()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < zep_console_count(); i++)
            out.push_back(zep_console_line(i));
        return out;
    }
    static bool console_has(const std::string &text)
    {
        for (const std::string &line : console())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    /* 100 000, or a few hundred under the stress switch. */
    static int scaled(int n) { return JS185_StressInterval() != 0 ? 300 : n; }

    Ledger before{};
    std::unique_ptr<ModuleWorld> mw;
};

struct Throwing {
    const char *what;
    const char *thrown;  /* what the callback throws: an expression */
    const char *trigger; /* runs while the callback is armed */
    const char *result;  /* what the trigger's expression gives */
    const char *ignored; /* the message of the exception ignored */
};

/* A callback that throws while a script runs: its exception is ignored (the
 * module clears it, and the ignored-exception hook hears of it), nothing is
 * reported, the request or change that brought the notification still
 * completes, and the script goes on. */
TEST_F(BadScriptTest, ThrowingCallbacksAreIgnoredAndTheScriptGoesOn)
{
    const Throwing cases[] = {
        {"during its own request", "new Error('refused')", "api.set('temperature', 22)", "22",
         "Error: refused"},
        {"during an outside change", "new Error('refused')",
         "host.set('garden', 'temperature', 23)", "true", "Error: refused"},
        {"a number, not an Error", "5", "api.set('temperature', 24)", "24",
         "uncaught exception: 5"},
        {"while observing starts", "new TypeError('no')", "api.property = 'temperature'",
         "temperature", "TypeError: no"},
    };
    mw->eval(js(), "var armed = false, thrown = null;\n"
                   "var api = new VelaAPI(function (a) { if (armed) throw thrown(); }, 'garden');\n"
                   "api.property = 'temperature';\n");
    int errors = mw->world().uncaught_errors();
    for (const Throwing &c : cases) {
        SCOPED_TRACE(c.what);
        mw->eval(js(), std::string("thrown = function () { return ") + c.thrown + "; };");
        ignored.clear();
        EXPECT_EQ(value(std::string("armed = true; var r; try { r = ") + c.trigger +
                        "; } catch (e) { r = 'escaped: ' + e; } armed = false; r"),
                  c.result);
        EXPECT_EQ(mw->world().uncaught_errors(), errors) << "nothing reported";
        EXPECT_EQ(ignored, std::vector<std::string>{c.ignored});
        // The instance still works afterwards.
        EXPECT_EQ(value("api.get('name')[0]"), "Kitchen Garden");
    }
}

struct NoText {
    const char *args;  /* the arguments of api.get, as script text */
    const char *sent;  /* the request text, or null: nothing is sent */
    size_t ignored;    /* exceptions the module cleared */
    const char *first; /* a part of the first one's message */
};

/* Arguments whose text, or part of it, cannot be made, converted while the
 * script runs: an element without text is rendered by the join the ordinary
 * way; when no text can be made at all nothing is sent and the result is 0.
 * No exception escapes to the script, none is reported, and each one the
 * module met is ignored. */
TEST_F(BadScriptTest, ArgumentsWithoutTextLeaveNoExceptionBehind)
{
    const NoText cases[] = {
        {"['a', {toJSON: function () { throw new Error('no json'); }}]", "a [object Object]", 1,
         "Error: no json"},
        {"['a', {constructor: 5}]", "a [object Object]", 1, "TypeError"},
        {"['a', Object.create(null)]", nullptr, 2, "TypeError"},
#ifndef VELA_ENGINE_JS185 /* Symbol: SpiderMonkey 102 only */
        {"Symbol('s')", nullptr, 1, "TypeError"},
        {"'a', Symbol('s')", nullptr, 1, "TypeError"},
#endif
        {"(function () { var a = ['x']; Object.defineProperty(a, 1, {get: function () {"
         " throw new Error('getter'); }}); return a; })()",
         nullptr, 2, "Error: getter"},
    };
    mw->eval(js(), "var api = new VelaAPI('garden');");
    int errors = mw->world().uncaught_errors();
    for (const NoText &c : cases) {
        SCOPED_TRACE(c.args);
        ignored.clear();
        mw->clear_trace();
        std::string result = value(std::string("var r; try { r = api.get(") + c.args +
                                   "); } catch (e) { r = 'escaped: ' + e; } String(r)");
        std::vector<velatest::Request> sent;
        for (const velatest::Request &r : mw->requests())
            if (r.name == "obj_get")
                sent.push_back(r);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].text, c.sent);
        } else {
            EXPECT_TRUE(sent.empty()) << "nothing sent";
            EXPECT_EQ(result, "0");
        }
        EXPECT_EQ(result.find("escaped"), std::string::npos) << result;
        EXPECT_EQ(mw->world().uncaught_errors(), errors) << "nothing reported";
        ASSERT_EQ(ignored.size(), c.ignored);
        EXPECT_NE(ignored[0].find(c.first), std::string::npos) << ignored[0];
    }
}

/* A callback that changes what it observes re-enters itself without end;
 * the engine's recursion limit stops it with an error, not a crash. */
TEST_F(BadScriptTest, EndlessReentryStopsWithAnErrorNotACrash)
{
    // Thousands of nested frames, each collecting before every allocation,
    // would take minutes under the stress switch: this one is about depth.
    unsigned stress = JS185_StressInterval();
    JS185_SetStressInterval(0);
    mw->eval(js(), "var depth = 0, armed = false;\n"
                   "var api = new VelaAPI(function (a) {\n"
                   "    if (!armed) return;\n"
                   "    depth++;\n"
                   "    api.set('temperature', a[1] + 1);\n"
                   "}, 'garden');\n"
                   "api.property = 'temperature';\n");
    js().enter();
    js().eval("armed = true; api.set('temperature', 1); armed = false;", "test.js");
    EXPECT_GT(std::stoi(value("depth")), 10);
    // The recursion error is ignored where the module meets it, at every level.
    ASSERT_FALSE(ignored.empty());
    EXPECT_NE(ignored[0].find("too much recursion"), std::string::npos) << ignored[0];
    EXPECT_EQ(mw->world().uncaught_errors(), 0);
    mw->eval(js(), "armed = false;");
    EXPECT_EQ(value("api.get('name')[0]"), "Kitchen Garden");
    JS185_SetStressInterval(stress);
}

/* A word of a reply far longer than the host reader's scratch buffer comes
 * back whole. */
TEST_F(BadScriptTest, AMegabyteStringArgumentIsSentWholeAndItsReplyComesBackWhole)
{
    zep_console_set_echo(0); // the device's lines quote the megabyte
    mw->eval(js(), "var api = new VelaAPI('garden');\n"
                   "var big = new Array(1024 * 1024 + 1).join('x');\n");
    mw->clear_trace();
    EXPECT_EQ(value("var r = api.set('name', big); typeof r"), "string");
    EXPECT_EQ(value("r.length"), std::to_string(1024 * 1024));
    EXPECT_EQ(value("r === big"), "true");
    ASSERT_FALSE(mw->requests().empty());
    EXPECT_EQ(mw->requests()[0].text.size(), std::string("name ").size() + 1024 * 1024);

    // A megabyte name that names nothing: a console line and 0.
    zep_console_clear();
    EXPECT_EQ(value("api.get(big)"), "0");
    EXPECT_TRUE(console_has("device: obj_get:"));
    // As a path: the object is made, the path leads nowhere.
    zep_console_clear();
    EXPECT_EQ(value("var far = new VelaAPI(big); far.valid"), "1");
    EXPECT_TRUE(console_has("device: path_set_path: nothing at path"));
    zep_console_set_echo(1);
}

/* A value of 100 000 bytes, three times the host reader's scratch buffer,
 * reaches a script whole whichever way it comes: the reply of a set, a get
 * and a getstring (one word, or a quoted group when it holds spaces, or
 * list elements) and the observer's notification, with no console line. */
TEST_F(BadScriptTest, AHundredThousandByteValueComesBackWholeEveryWay)
{
    zep_console_set_echo(0);
    mw->eval(js(),
             "var api = new VelaAPI('garden'), heard = [];\n"
             "var obs = new VelaAPI(function (a) { heard.push(a); }, 'garden');\n"
             "obs.property = 'name';\n"
             "function text(unit) { return new Array(100000 / unit.length + 1).join(unit); }\n"
             "function last() { return heard[heard.length - 1]; }\n");
    zep_console_clear();
    const struct {
        const char *what;
        const char *prop;
        const char *value;  /* the values set, as the arguments after prop */
        const char *checks; /* true when everything came back whole */
    } cases[] = {
        {"one word", "name", "text('w')",
         "r === v[0] && last()[1] === v[0] && api.get('name')[0] === v[0] && api.getstring('name') "
         "=== v[0]"},
        {"a text with spaces", "name", "text('a b ')",
         "r === v[0] && last()[1] === v[0] && api.get('name')[0] === v[0] &&"
         " api.getstring('name') === '\"' + v[0] + '\"'"},
        {"list elements", "plants", "text('p'), 7, text('q')",
         "r.length === 3 && r[0] === v[0] && r[1] === 7 && r[2] === v[2] && last().slice(1).join() "
         "=== v.join() &&"
         " api.get('plants').join() === v.join() && api.getstring('plants') === v.join(' ')"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string prop = c.prop;
        mw->eval(js(), std::string("var v = [") + c.value + "]; obs.property = '" + prop + "';");
        EXPECT_EQ(value("var r = api.set.apply(api, ['" + prop + "'].concat(v)); " + c.checks),
                  "true");
        EXPECT_EQ(value("(last()[0] === '" + prop + "') + ' ' + (api.getstring('" + prop +
                        "').length > 99999)"),
                  "true true");
    }
    EXPECT_EQ(console(), std::vector<std::string>{});
    zep_console_set_echo(1);
}

TEST_F(BadScriptTest, AHundredThousandElementArrayAndReplyConvertWhole)
{
    const int n = scaled(100000);
    mw->eval(js(), "var api = new VelaAPI('garden');\n"
                   "var list = ['plants'];\n"
                   "for (var i = 0; i < " +
                       std::to_string(n) + "; i++) list.push(i % 3 ? i : 'w' + i);\n");
    // The array as one argument is the request text of its elements; the
    // reply of n atoms comes back as n elements, in order.
    EXPECT_EQ(value("var r = api.set(list); r.length"), std::to_string(n));
    EXPECT_EQ(value("r.every(function (v, i) { return v === list[i + 1]; })"), "true");
    EXPECT_EQ(value("var g = api.get('plants'); g.length"), std::to_string(n));
    EXPECT_EQ(value("g.every(function (v, i) { return v === list[i + 1]; })"), "true");
    EXPECT_EQ(value("api.getstring('plants') === list.slice(1).join(' ')"), "true");
}

} // namespace
