/*
 * globals_test.cpp -- what a script object gives its script: jsarguments,
 * patcher and Patcher, post, the registry entries "#P" and "#B", the
 * global's private and the context's private with its context object.
 *
 *     ./test_host_script --gtest_filter='ScriptGlobals.*'
 */
#include "script_fixture.h"

#include <cstring>

using zhost::ScriptObject;

namespace {

// Gives the object stored in x's registry under key. A nonzero result from the lookup means no
// entry and becomes null, so a test comparing against an expected pointer fails plainly instead of
// reading an unset value.
t_object *registry_get(t_object *x, const char *key)
{
    void *val = nullptr;
    if (object_obex_lookup(x, gensym(key), &val) != 0)
        return nullptr;
    return static_cast<t_object *>(val);
}

} // namespace

using ScriptGlobals = ScriptWorld;

TEST_F(ScriptGlobals, JsargumentsHoldTheScriptNameThenItsArgumentsAsStrings)
{
    ScriptObject &js = add({"demo.js", "a", "b c", ""});
    // The empty last argument still counts: four entries, and the join below ends in a bare "|"
    // because the fourth is "".
    EXPECT_EQ(eval_ok(js, "jsarguments.length"), "4");
    EXPECT_EQ(eval_ok(js, "jsarguments.join('|')"), "demo.js|a|b c|");
    EXPECT_EQ(eval_ok(js, "jsarguments.every(function (a) { return typeof a == 'string'; })"),
              "true");

    // With no arguments given the array still holds the script name, so its length is 1, not 0.
    ScriptObject &bare = add({"only.js"});
    EXPECT_EQ(eval_ok(bare, "jsarguments.length + ' ' + jsarguments[0]"), "1 only.js");
}

TEST_F(ScriptGlobals, PatcherIsAPatcherObjectOnTheWorldsPatcher)
{
    ScriptObject &js = add();
    EXPECT_EQ(eval_ok(js, "patcher instanceof Patcher"), "true");
    EXPECT_EQ(eval_ok(js, "typeof Patcher"), "function");
    // The script catches the error itself, so eval_ok sees a script that ran normally and returns
    // which branch was taken.
    EXPECT_EQ(eval_ok(js, "try { new Patcher(); 'made' } catch (e) { 'threw' }"), "threw");

    // Extensions find the host patcher as the private of an object of class "Patcher".
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    jsval v = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, js.global(), "patcher", &v));
    // JSVAL_TO_OBJECT is only meaningful for an object value; this check also rules out null,
    // which counts as a primitive here.
    ASSERT_FALSE(JSVAL_IS_PRIMITIVE(v));
    JSObject *obj = JSVAL_TO_OBJECT(v);
    EXPECT_STREQ(JS_GetClass(cx, obj)->name, "Patcher");
    EXPECT_EQ(JS_GetPrivate(cx, obj), world->patcher());
    EXPECT_TRUE(jpatcher_is_patcher(JS_GetPrivate(cx, obj)));
    JS_EndRequest(cx);

    // The global cannot be pointed elsewhere.
    EXPECT_EQ(eval_ok(js, "patcher = 5; patcher instanceof Patcher"), "true");
}

// Each case pairs a call with the exact text that reaches posted. Arguments are converted by the
// script language's own string rules and joined by one space: -0 prints as "0", the nested array
// flattens to "1,2,3", and two empty strings leave just the single space between them.
TEST_F(ScriptGlobals, PostJoinsItsArgumentsAsTheEngineConvertsThem)
{
    struct Case {
        const char *call;
        const char *printed;
    } cases[] = {
        {"post()", ""},
        {"post('a')", "a"},
        {"post('a b', 'c')", "a b c"},
        {"post(1, 2.5, -0, true, null, undefined)", "1 2.5 0 true null undefined"},
        {"post([1, [2, 3]], {})", "1,2,3 [object Object]"},
        {"post({ toString: function () { return 'mine'; } })", "mine"},
        {"post('', '')", " "},
        {"post('line\\n')", "line\n"},
    };
    ScriptObject &js = add();
    for (const Case &c : cases) {
        // posted gathers text across calls, so it is emptied before each case; otherwise a case
        // would also see the output of those before it.
        posted.clear();
        eval_ok(js, c.call);
        EXPECT_EQ(posted, c.printed) << c.call;
    }
    // No line end of its own: two posts run together.
    posted.clear();
    eval_ok(js, "post('a'); post('b')");
    EXPECT_EQ(posted, "ab");
    // A conversion that throws is the script's error, and nothing is written.
    posted.clear();
    // 'x' converts without trouble before the second argument throws 1, so the empty posted below
    // shows that all arguments are converted before any text is written.
    EXPECT_EQ(eval_ok(js, "try { post('x', { toString: function () { throw 1; } }); 'no' } "
                          "catch (e) { 'caught ' + e }"),
              "caught 1");
    EXPECT_EQ(posted, "");
}

// The links are checked from both ends: the script object's registry leads to the patcher and box,
// and the box leads back to the same object and patcher. A box added without a name gets the path
// "box 1", while a given name is used as it is and can be looked up in the patcher.
TEST_F(ScriptGlobals, RegistryHoldsThePatcherAndTheBox)
{
    ScriptObject &one = add();
    ScriptObject &two = add({"two.js"}, "my box");
    for (ScriptObject *js : {&one, &two}) {
        EXPECT_EQ(registry_get(js->object(), "#P"), world->patcher());
        EXPECT_EQ(registry_get(js->object(), "#B"), js->box());
        EXPECT_EQ(jbox_get_object(js->box()), js->object());
        EXPECT_EQ(jbox_get_patcher(js->box()), world->patcher());
    }
    EXPECT_NE(one.box(), two.box());
    ASSERT_NE(jbox_get_boxpath(one.box()), nullptr);
    EXPECT_STREQ(jbox_get_boxpath(one.box())->s_name, "box 1");
    EXPECT_STREQ(jbox_get_boxpath(two.box())->s_name, "my box");
    EXPECT_EQ(jpatcher_find_box(world->patcher(), "my box"), two.box());
    EXPECT_TRUE(object_classname_compare(one.object(), gensym("js")));
}

TEST_F(ScriptGlobals, GlobalAndContextPrivatesLeadToTheScriptObject)
{
    ScriptObject &js = add();
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    EXPECT_EQ(JS_GetPrivate(cx, js.global()), js.object());
    JS_EndRequest(cx);
    EXPECT_EQ(JS_GetContextPrivate(cx), js.object());
}

// Frames nest like a stack: each push makes its context the running one and returns a token, and
// each accepted pop brings back the context that ran before that push. A pop returns null when
// accepted and non-null when refused. Starting from b, pushing a, b, a and then popping with t3,
// t2, t1 makes the running context b, a, b in turn.
TEST_F(ScriptGlobals, ContextObjectOpensFramesThatMakeItsScriptTheRunningOne)
{
    ScriptObject &a = add({"a.js"});
    ScriptObject &b = add({"b.js"});
    t_symbol *push = gensym("pushcontextframe"), *pop = gensym("popcontextframe");
    // The context object is reached in two steps: the context's private is the script object,
    // whose "zepobj" attribute holds it. It is an object of its own, distinct from the script
    // object.
    auto *ctx_a = static_cast<t_object *>(
        object_attr_getobj(JS_GetContextPrivate(a.context()), gensym("zepobj")));
    auto *ctx_b = static_cast<t_object *>(
        object_attr_getobj(JS_GetContextPrivate(b.context()), gensym("zepobj")));
    ASSERT_NE(ctx_a, nullptr);
    ASSERT_NE(ctx_b, nullptr);
    EXPECT_NE(ctx_a, ctx_b);
    EXPECT_NE(static_cast<void *>(ctx_a), static_cast<void *>(a.object()));

    // Entering b first fixes the context that must be running again once every frame is closed.
    b.enter();
    ASSERT_EQ(running(), b.context());

    void *t1 = object_method_imp(ctx_a, push, a.context(), gensym("VelaAPI"), 0, 0, 0, 0, 0, 0);
    EXPECT_NE(t1, nullptr);
    EXPECT_EQ(running(), a.context());
    void *t2 = object_method_imp(ctx_b, push, b.context(), gensym("VelaAPI"), 0, 0, 0, 0, 0, 0);
    EXPECT_NE(t2, t1);
    EXPECT_EQ(running(), b.context());
    void *t3 = object_method_imp(ctx_a, push, a.context(), gensym("VelaAPI"), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(running(), a.context());

    // Only the innermost frame may close; a wrong token changes nothing but a console line.
    zep_console_set_echo(0);
    size_t lines = zep_console_count();
    // t2 belongs to a frame still open beneath t3, so it is refused for its order alone; the same
    // token is accepted below once t3 has been popped.
    EXPECT_NE(object_method_imp(ctx_b, pop, t2, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(zep_console_count(), lines + 1);
    EXPECT_EQ(running(), a.context());

    EXPECT_EQ(object_method_imp(ctx_a, pop, t3, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(running(), b.context());
    EXPECT_EQ(object_method_imp(ctx_b, pop, t2, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(running(), a.context());
    EXPECT_EQ(object_method_imp(ctx_a, pop, t1, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(running(), b.context());
    // Popping with no frame open is refused too.
    EXPECT_NE(object_method_imp(ctx_a, pop, t1, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    // Echo is turned back on because the setting belongs to the console, not to this test, and
    // would otherwise stay off for later ones.
    zep_console_set_echo(1);
    EXPECT_EQ(running(), b.context());
}
