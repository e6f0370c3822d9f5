/*
 * dict_test.cpp -- the script class Dict: JSON round trips, opening a
 * dictionary by name (one the script made or one the host registered),
 * bad calls, and the finalizer's release.
 *
 *     ./test_host_script --gtest_filter='ScriptDict.*'
 */
#include "script_fixture.h"

#include <cstring>

using zhost::ScriptObject;

namespace {

/* The JSON text of the dictionary registered under name, or "(none)". */
std::string registered_json(const char *name)
{
    t_dictionary *d = dictobj_findregistered_retain(gensym(name));
    if (!d)
        return "(none)";
    char *json = dictionary_getjson(d);
    std::string text = json ? json : "(null)";
    sysmem_freeptr(json);
    dictobj_release(d);
    return text;
}

} // namespace

using ScriptDict = ScriptWorld;

TEST_F(ScriptDict, ParseThenStringifyGivesTheJsonBack)
{
    ScriptObject &js = add();
    // Each JSON text as a script string literal, and the compact text stringify gives.
    struct Case {
        const char *literal;
        const char *text;
    } cases[] = {
        {R"('{}')", "{}"},
        {R"('{"a":1}')", R"({"a":1})"},
        {R"(' { "b" : [2, 3.5, "x y"], "a" : {"c": null, "d": true} } ')",
         R"({"b":[2,3.5,"x y"],"a":{"c":null,"d":true}})"},
        {R"('{"q":"say \\"hi\\""}')", R"({"q":"say \"hi\""})"},
        {R"('{"n":{"m":{"l":[[],{}]}}}')", R"({"n":{"m":{"l":[[],{}]}}})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval_ok(js, std::string("var d = new Dict(); d.parse(") + c.literal +
                                  "); d.stringify()"),
                  c.text)
            << c.literal;
    // parse replaces the contents and gives the Dict back.
    EXPECT_EQ(eval_ok(js, "var d = new Dict(); d.parse('{\"a\":1}').parse('{\"b\":2}') === d &&"
                          " d.stringify()"),
              "{\"b\":2}");
}

TEST_F(ScriptDict, TextKeepsItsCharacters)
{
    // C strings are Latin-1 in this process (the engine's default): each
    // character of the script's text is one in the dictionary's UTF-8, and
    // stringify gives the same characters back, escaping those past U+00FF.
    ScriptObject &js = add();
    EXPECT_EQ(eval_ok(js, "var t = '{\"u\":\"caf\\u00e9\"}'; var d = new Dict('latin');"
                          "d.parse(t); d.stringify() == t"),
              "true");
    EXPECT_EQ(registered_json("latin"), "{\"u\":\"caf\xC3\xA9\"}");
    // Two characters that read as UTF-8 stay two characters, never one.
    EXPECT_EQ(
        eval_ok(
            js,
            "var u = new Dict('two'); u.parse('{\"u\":\"caf\\u00c3\\u00a9\"}').stringify().length"),
        "13");
    EXPECT_EQ(registered_json("two"), "{\"u\":\"caf\xC3\x83\xC2\xA9\"}");
    EXPECT_EQ(eval_ok(js, "new Dict('wide').parse('{\"e\":\"\\\\u20ac\"}').stringify()"),
              "{\"e\":\"\\u20AC\"}");
}

TEST_F(ScriptDict, ANameOpensTheSameDictionary)
{
    ScriptObject &a = add({"a.js"});
    ScriptObject &b = add({"b.js"});
    EXPECT_EQ(eval_ok(a, "var d = new Dict('shared'); d.parse('{\"x\":1}'); d.name"), "shared");
    EXPECT_EQ(registered_json("shared"), "{\"x\":1}");
    // Another script object, and a second Dict in the first, see the same contents.
    EXPECT_EQ(
        eval_ok(b, "var e = new Dict('shared'); var s = e.stringify(); e.parse('{\"y\":2}'); s"),
        "{\"x\":1}");
    EXPECT_EQ(eval_ok(a, "d.stringify() + ' ' + new Dict('shared').stringify()"),
              "{\"y\":2} {\"y\":2}");
    // A name not yet registered makes an empty dictionary under it.
    EXPECT_EQ(eval_ok(a, "var n = new Dict('fresh one'); n.name + '=' + n.stringify()"),
              "fresh one={}");
    EXPECT_EQ(registered_json("fresh one"), "{}");
    // Without a name the host picks a fresh one each time.
    EXPECT_EQ(eval_ok(a, "var p = new Dict(), q = new Dict(null);"
                         "p.name.length > 0 && q.name.length > 0 && p.name != q.name"),
              "true");
    EXPECT_EQ(eval_ok(a, "new Dict(new Dict().name).stringify()"), "{}");
}

TEST_F(ScriptDict, OpensADictionaryTheHostRegisteredAndOutlivesItsRelease)
{
    ScriptObject &js = add();
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(dictionary_setjson(d, "{\"from\":\"host\"}"), ZEP_ERR_NONE);
    t_symbol *name = nullptr;
    ASSERT_EQ(dictobj_register(d, &name), d);
    ASSERT_NE(name, nullptr);
    std::string n = name->s_name;

    eval_ok(js, "var held = new Dict('" + n + "');");
    dictobj_release(d); // as an extension does once the script has opened it
    world->gc();
    EXPECT_EQ(eval_ok(js, "held.stringify()"), "{\"from\":\"host\"}");
    EXPECT_EQ(registered_json(n.c_str()), "{\"from\":\"host\"}");
}

TEST_F(ScriptDict, TheFinalizerReleasesTheDictionary)
{
    ScriptObject &js = add();
    long objects = zep_ledger_objects();
    eval_ok(js, "var t = new Dict('temporary'); t.parse('{\"a\":1}');");
    world->gc();
    EXPECT_EQ(registered_json("temporary"), "{\"a\":1}") << "a Dict the script holds stays";
    EXPECT_EQ(zep_ledger_objects(), objects + 1);
    eval_ok(js, "t = null;");
    world->gc();
    EXPECT_EQ(registered_json("temporary"), "(none)");
    EXPECT_EQ(zep_ledger_objects(), objects);
}

TEST_F(ScriptDict, ItsConstructorNamesTheClassForTheConversionScript)
{
    // Extensions tell a Dict from other objects by the constructor's source.
    ScriptObject &js = add();
    EXPECT_EQ(eval_ok(js, "/(\\w+)\\(/.exec(new Dict().constructor.toString())[1]"), "Dict");
    EXPECT_EQ(eval_ok(js, "new Dict() instanceof Dict"), "true");

    eval_ok(js, "var conv = new Dict('conv'); conv.parse('{\"k\":\"v w\"}');");
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    jsval dv = JSVAL_VOID, rv = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, js.global(), "conv", &dv));
    const char *script =
        "var cn = /(\\w+)\\(/.exec(this.constructor.toString())[1]; if (!cn.localeCompare('Dict')) "
        "this.stringify(); else JSON.stringify(this);";
    ASSERT_TRUE(
        JS_EvaluateScript(cx, JSVAL_TO_OBJECT(dv), script, std::strlen(script), "script", 1, &rv));
    ASSERT_TRUE(JSVAL_IS_STRING(rv));
    char *bytes = JS_EncodeString(cx, JSVAL_TO_STRING(rv));
    EXPECT_STREQ(bytes, "{\"k\":\"v w\"}");
    JS_free(cx, bytes);
    JS_EndRequest(cx);
}

TEST_F(ScriptDict, BadCallsThrowAndLeaveTheContentsAlone)
{
    ScriptObject &js = add();
    eval_ok(js, "var d = new Dict('keep'); d.parse('{\"a\":1}');");
    struct Case {
        const char *call;
        const char *message_part;
    } cases[] = {
        {"d.parse('[1, 2]')", "Dict.parse"},
        {"d.parse('{bad')", "Dict.parse"},
        {"d.parse('')", "Dict.parse"},
        {"d.parse()", "Dict.parse"},
        {"d.parse(5)", "Dict.parse"},
        {"d.parse('{\"a\":1} trailing')", "Dict.parse"},
        {"d.stringify.call({})", "not a Dict"},
        {"Dict.prototype.parse.call(patcher, '{}')", "not a Dict"},
    };
    for (const Case &c : cases) {
        std::string out =
            eval_ok(js, std::string("try { ") + c.call + "; 'no error' } catch (e) { String(e) }");
        EXPECT_NE(out.find(c.message_part), std::string::npos) << c.call << " gave " << out;
        EXPECT_EQ(eval_ok(js, "d.stringify()"), "{\"a\":1}") << c.call;
    }
}

TEST_F(ScriptDict, NestingPastTheLimitIsRefusedWithItsPlace)
{
    ScriptObject &js = add();
    eval_ok(js, "function nested(n) { return new Array(n + 1).join('{\"a\":') + '1' + new Array(n "
                "+ 1).join('}'); }"
                "var d = new Dict('deep'); d.parse('{\"x\":0}');");
    // As deep as the limit: parsed and written back whole.
    EXPECT_EQ(eval_ok(js, "d.parse(nested(256)).stringify() === nested(256)"), "true");
    std::string place = "a";
    for (int i = 1; i < 256; ++i)
        place += ".a";
    for (const char *levels : {"257", "70000"}) {
        SCOPED_TRACE(levels);
        eval_ok(js, "d.parse('{\"x\":0}');");
        EXPECT_EQ(eval_ok(js, std::string("try { d.parse(nested(") + levels +
                                  ")); 'no error' } catch (e) { e.message }"),
                  "Dict.parse: not the JSON text of an object (" + place +
                      ": nested deeper than 256 levels)");
        EXPECT_EQ(eval_ok(js, "d.stringify()"), "{\"x\":0}");
    }
    EXPECT_EQ(eval_ok(js, "try { d.parse('{\"a\":1,}'); 'no error' } catch (e) { e.message }"),
              "Dict.parse: not the JSON text of an object (line 1, column 8: malformed JSON "
              "(syntax error "
              "while parsing object key - unexpected '}'; expected string literal))");
}

TEST_F(ScriptDict, TheHostsInterruptStopsALongParseOrStringifyUncaught)
{
    ScriptObject &js = add();
    eval_ok(js, "var parts = []; for (var i = 0; i < 20000; i++) parts.push('\"k' + i + '\":' + i);"
                "var text = '{' + parts.join(',') + '}'; var d = new Dict('long'); d.parse(text);"
                "var caught = 'nothing';");
    for (const char *call : {"d.parse(text.replace('k0', 'j0'))", "d.stringify()"}) {
        SCOPED_TRACE(call);
        zep_interrupt(1);
        int status = js.eval(std::string("try { ") + call +
                                 "; caught = 'done' } catch (e) { caught = String(e) }",
                             "test.js", 1);
        zep_interrupt(0);
        EXPECT_EQ(status, 1) << "the script is stopped";
        EXPECT_EQ(eval_ok(js, "caught"), "nothing") << "with nothing it could catch";
        EXPECT_EQ(eval_ok(js, "d.stringify() === text"), "true") << "and the contents as they were";
    }
    // With the interrupt off again the same calls run.
    EXPECT_EQ(eval_ok(js, "d.parse(text.replace('k0', 'j0')).stringify().slice(0, 6)"), "{\"j0\":");
}
