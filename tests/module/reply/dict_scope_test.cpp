/*
 * dict_scope_test.cpp -- the observer callback's dictionary script runs on
 * the VelaAPI object but keeps its `d` to itself: SpiderMonkey 1.8.5 would
 * otherwise define it on that object, overwriting a `d` the script keeps
 * there or adding one.
 *
 *     velaapi_api_sendmessage(x, "obs_int_val", "\"{&quot;a&quot;:1}\"");   // heard: [N, {a: 1}]
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::ModuleWorld;

TEST(DictScope, TheDictionaryScriptLeavesTheVelaApiObjectAlone)
{
    struct {
        const char *setup; /* run after a is made */
        const char *d;     /* what a has as its own d, before and after */
    } cases[] = {
        {"", "none"},
        {"a.d = 'mine';", "\"mine\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        ModuleWorld mw(zhost::default_model_json);
        ASSERT_TRUE(mw.ok());
        mw.eval(mw.script(), "var heard = []; function keep(a) { heard.push(a); }");
        t_velaapi *x = mw.eval_record(mw.script(), "var a = new VelaAPI(keep, 'garden');", "a");
        ASSERT_NE(x, nullptr);
        mw.eval(mw.script(), std::string(c.setup) + " a.property = 'temperature'; heard = [];");
        const char *own_d = "a.hasOwnProperty('d') ? JSON.stringify(a.d) : 'none'";
        const char *names = "Object.getOwnPropertyNames(a).sort().join(' ')";
        ASSERT_EQ(mw.value(mw.script(), own_d), c.d);
        std::string before = mw.value(mw.script(), names);
        mw.script().enter();
        EXPECT_EQ(velaapi_api_sendmessage(x, "obs_int_val", "\"{&quot;a&quot;:1}\""), 0);
        EXPECT_EQ(mw.value(mw.script(), "JSON.stringify(heard)"), R"([["temperature",{"a":1}]])");
        EXPECT_EQ(mw.value(mw.script(), own_d), c.d);
        EXPECT_EQ(mw.value(mw.script(), names), before);
    }
}

} // namespace
