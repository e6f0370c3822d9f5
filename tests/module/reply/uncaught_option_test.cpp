/*
 * uncaught_option_test.cpp -- notifications in a context with
 * JSOPTION_DONT_REPORT_UNCAUGHT, as many hosts run their scripts: an
 * exception the module meets while it handles a notification (the
 * dictionary text script failing, the callback throwing, a `property`
 * getter throwing, a `property` that is a Symbol) is cleared by the module
 * where it arose.  With the option the engine layer no longer reports and
 * clears a failed outermost call itself, so a clear the module leaves out
 * shows as an exception still pending when the host's call returns.  Inside
 * a script's request the layer clears what a native or class hook leaves
 * pending when that returns, so there a missing clear shows only where the
 * module asks the device for more before then (the fallback array's read
 * of `property` after a failed dictionary script), or where script code of
 * the callback runs first (the Symbol case).
 *
 *     ./test_module_reply --gtest_filter='*UncaughtOption*'
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jsapi_extras.h"
#include "support/module_world.h"

namespace {

using velatest::keep_ignored;
using velatest::ModuleWorld;

struct Trap {
    const char *what;
    const char *setup;    /* makes `o`, the instance the trap is on, observing P */
    const char *property; /* P, which a plain second observer `o2` observes too */
    const char *selector; /* the notification sent straight to `o` ... */
    const char *text;
    const char *change;       /* ... or the change a script makes, which notifies both */
    const char *ignored;      /* what the ignored-exception hook hears ... */
    size_t script_times;      /* ... once from the device, this often from a script's change */
    const char *heard_direct; /* what the observers heard, per way in */
    const char *heard_script;
};

const Trap kTraps[] = {
    // The module's clear after the failed dictionary script is what the hook
    // hears, before the module reads `property` for the fallback array.
    {"the dictionary text script fails",
     "var o = new VelaAPI(keep, 'garden'); o.property = 'settings';", "settings", "obs_dict_val",
     "\"{&quot;a&quot;:1}\"", "host.set('garden', 'settings', {a: 1})",
     "TypeError: Dict is not a constructor", 2, R"([["settings","\"{\\\"a\\\":1}\""]])",
     R"([["settings","\"{\\\"a\\\":1}\""],["settings","\"{\\\"a\\\":1}\""]])"},
    // The hook hears the callback's own exception, cleared as its call returns.
    {"the callback throws",
     "var o = new VelaAPI(function (a) { heard.push(a); throw new Error('from the callback'); },"
     " 'garden'); o.property = 'temperature';",
     "temperature", "obs_float_val", "5", "host.set('garden', 'temperature', 25)",
     "Error: from the callback", 1, R"([["temperature",5]])",
     R"([["temperature",25],["temperature",25]])"},
    // The hook hears the getter's exception as soon as the read fails; the
    // array then leads with the word property.
    {"a property getter throws",
     "var o = new VelaAPI(keep, 'garden'); o.property = 'temperature';"
     " Object.defineProperty(o, 'property', {get: function () { throw new Error('property "
     "getter'); }});",
     "temperature", "obs_float_val", "5", "host.set('garden', 'temperature', 25)",
     "Error: property getter", 1, R"([["property",5]])", R"([["property",25],["temperature",25]])"},
};

void PrintTo(const Trap &t, std::ostream *os) { *os << t.what; }

class UncaughtOptionTest : public ::testing::TestWithParam<Trap> {
protected:
    void SetUp() override
    {
        mw = std::make_unique<ModuleWorld>(zhost::default_model_json);
        ASSERT_TRUE(mw->ok());
        cx = mw->script().context();
        JS_SetOptions(cx, JS_GetOptions(cx) | JSOPTION_DONT_REPORT_UNCAUGHT);
        const Trap &t = GetParam();
        mw->eval(mw->script(), std::string("var heard = []; function keep(a) { heard.push(a); }") +
                                   t.setup +
                                   "var o2 = new VelaAPI(keep, 'garden'); o2.property = '" +
                                   t.property + "'; var savedDict = Dict; heard = [];");
        o = ModuleWorld::record_of(mw->script(), "o");
        ASSERT_NE(o, nullptr);
        ASSERT_FALSE(JS_IsExceptionPending(cx));
    }

    void TearDown() override
    {
        JS185_SetIgnoredExceptionHook(nullptr, nullptr);
        if (cx && JS_IsExceptionPending(cx))
            JS_ClearPendingException(cx); // what a mutant left, so the next test starts clean
        mw.reset();
    }

    /* Runs arm (script), then way_in with the hook listening; what follows is checked by the caller. */
    void run(const std::string &arm, const std::function<void()> &way_in)
    {
        mw->eval(mw->script(), arm);
        errors = mw->world().uncaught_errors();
        under = mw->requests_under_exception();
        JS185_SetIgnoredExceptionHook(keep_ignored, &ignored);
        way_in();
        pending = JS_IsExceptionPending(cx);
        JS185_SetIgnoredExceptionHook(nullptr, nullptr);
        if (pending)
            JS_ClearPendingException(cx);
        mw->eval(mw->script(), "Dict = savedDict;");
    }

    void expect_cleared_where_it_arose(size_t times, const char *heard)
    {
        const Trap &t = GetParam();
        EXPECT_FALSE(pending) << "an exception was left pending";
        EXPECT_EQ(mw->requests_under_exception(), under)
            << "the device was asked with an exception pending";
        EXPECT_EQ(mw->world().uncaught_errors(), errors) << "nothing is reported";
        EXPECT_EQ(ignored, std::vector<std::string>(times, t.ignored));
        EXPECT_EQ(mw->value(mw->script(), "JSON.stringify(heard)"), heard);
    }

    std::string arm() const
    {
        return std::string(GetParam().what) == kTraps[0].what ? "Dict = undefined;" : "";
    }

    std::unique_ptr<ModuleWorld> mw;
    JSContext *cx = nullptr;
    t_velaapi *o = nullptr;
    std::vector<std::string> ignored;
    int errors = 0, under = 0;
    bool pending = false;
};

/* The device's notification reaches the instance while no script runs. */
TEST_P(UncaughtOptionTest, ANotificationOutsideEveryScriptLeavesNothingPending)
{
    const Trap &t = GetParam();
    run(arm(), [&] {
        mw->script().enter();
        EXPECT_EQ(velaapi_api_sendmessage(o, t.selector, t.text), 0);
    });
    expect_cleared_where_it_arose(1, t.heard_direct);
}

/* A script's change notifies both observers while its native runs: the
 * same exceptions are heard, nothing is left for the next observer, and no
 * request goes out while one is pending. */
TEST_P(UncaughtOptionTest, ANotificationDuringAScriptsChangeLeavesNothingForTheNextObserver)
{
    const Trap &t = GetParam();
    run(arm(), [&] {
        mw->script().enter();
        EXPECT_EQ(mw->script().eval(t.change, "change.js"), 0);
    });
    expect_cleared_where_it_arose(t.script_times, t.heard_script);
}

INSTANTIATE_TEST_SUITE_P(Traps, UncaughtOptionTest, ::testing::ValuesIn(kTraps),
                         [](const ::testing::TestParamInfo<Trap> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; ++p)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

#ifndef VELA_ENGINE_JS185 /* Symbol: SpiderMonkey 102 only */
/* What the hook heard, and how many post() calls had been made by then. */
struct Listener {
    const ModuleWorld *mw;
    std::vector<std::string> messages;
    std::vector<size_t> posts_then;
};

void listen(JSContext *, const char *, unsigned, const char *message, void *data)
{
    Listener *l = static_cast<Listener *>(data);
    l->messages.push_back(message ? message : "");
    l->posts_then.push_back(l->mw->posted().size());
}

/* A `property` that reads as a Symbol has no text, so the array leads with the
 * word property, and the conversion's TypeError is told exactly once: while no
 * script runs, the engine layer reports it as it is raised (an error no script
 * threw), and the hook hears nothing; while a script's change runs, the module
 * clears it before the callback runs (the callback posts first thing), which
 * the hook hears, and nothing is reported.  Either way no exception is left,
 * and the callback's own request is answered. */
TEST(UncaughtOptionSymbol, APropertyThatIsASymbolIsClearedBeforeTheCallbackAndToldOnce)
{
    ModuleWorld mw(zhost::default_model_json);
    ASSERT_TRUE(mw.ok());
    JSContext *cx = mw.script().context();
    JS_SetOptions(cx, JS_GetOptions(cx) | JSOPTION_DONT_REPORT_UNCAUGHT);
    mw.eval(mw.script(),
            "var heard = [];"
            "var o = new VelaAPI(function (a) { post('called'); heard.push(a, this.get('name')); },"
            " 'garden');"
            "o.property = 'temperature';"
            "Object.defineProperty(o, 'property', {get: function () { return Symbol('s'); }});");
    t_velaapi *o = ModuleWorld::record_of(mw.script(), "o");
    ASSERT_NE(o, nullptr);
    const struct {
        bool from_script;
        int reported;
        std::vector<std::string> ignored;
        const char *heard;
    } cases[] = {
        {false, 1, {}, R"([["property",5],["Kitchen Garden"]])"},
        {true,
         0,
         {"TypeError: can't convert symbol to string"},
         R"([["property",25],["Kitchen Garden"]])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from_script ? "from a script" : "from the device");
        mw.eval(mw.script(), "heard = [];");
        int errors = mw.world().uncaught_errors();
        size_t posts = mw.posted().size();
        Listener heard_by_hook{&mw, {}, {}};
        JS185_SetIgnoredExceptionHook(listen, &heard_by_hook);
        mw.script().enter();
        if (c.from_script)
            EXPECT_EQ(mw.script().eval("host.set('garden', 'temperature', 25)", "change.js"), 0);
        else
            EXPECT_EQ(velaapi_api_sendmessage(o, "obs_float_val", "5"), 0);
        bool pending = JS_IsExceptionPending(cx);
        JS185_SetIgnoredExceptionHook(nullptr, nullptr);
        if (pending)
            JS_ClearPendingException(cx);
        EXPECT_FALSE(pending);
        EXPECT_EQ(mw.world().uncaught_errors(), errors + c.reported);
        EXPECT_EQ(heard_by_hook.messages, c.ignored);
        EXPECT_EQ(heard_by_hook.posts_then, std::vector<size_t>(c.ignored.size(), posts))
            << "cleared before the callback ran";
        EXPECT_EQ(mw.posted().size(), posts + 1);
        EXPECT_EQ(mw.value(mw.script(), "JSON.stringify(heard)"), c.heard);
    }
}
#endif

} // namespace
