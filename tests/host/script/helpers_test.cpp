/*
 * helpers_test.cpp -- the host objects extensions make in "nobox": the
 * property helper ("jsidtoint" from its table) and the JSON reader
 * ("parse" into a new dictionary, nothing left behind on failure).
 *
 *     ./test_host_script --gtest_filter='PropertyHelper.*:JsonReader.*'
 */
#include "script_fixture.h"

#include <cstring>

using zhost::ScriptObject;

namespace {

JSPropertySpec table[] = {
    {"alpha", 1, JSPROP_ENUMERATE, nullptr, nullptr},
    {"beta", 7, JSPROP_ENUMERATE | JSPROP_READONLY, nullptr, nullptr},
    {"gamma", -3, 0, nullptr, nullptr},
    {"", 9, 0, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr},
};

/* A property helper over specs, made as extensions make it. */
t_object *new_helper(JSContext *cx, JSPropertySpec *specs)
{
    return static_cast<t_object *>(
        object_new_imp(gensym("nobox"), gensym("jsprophelper"), cx, specs, 0, 0, 0, 0, 0, 0));
}

void *jsidtoint(t_object *helper, JSContext *cx, jsid id, int *out)
{
    return object_method_imp(helper, gensym("jsidtoint"), cx,
                             reinterpret_cast<void *>(static_cast<intptr_t>(id)), out, 0, 0, 0, 0,
                             0);
}

} // namespace

/* Symbol ids need Symbol, which the application's built-ins lack (and
 * SpiderMonkey 1.8.5 has not). */
class PropertyHelper : public ScriptWorld {
protected:
    bool modern() const override { return true; }
};

TEST_F(PropertyHelper, MapsItsTableNamesAndTinyIdsToTinyIdsAndRefusesOtherIds)
{
    ScriptObject &js = add();
    JSContext *cx = js.context();
    auto *helper = new_helper(cx, table);
    ASSERT_NE(helper, nullptr);

    JS_BeginRequest(cx);
    // The ids a class hook sees: string ids of names, int ids (a table
    // property's tiny id, as 1.8.5 hands it to the hooks, or an index),
    // symbol ids.
    struct Case {
        const char *expr; // evaluates to the property key
        bool found;
        int tiny;
    } cases[] = {
        // JS_ValueToId keeps an index's text a string id in 1.8.5, which no
        // entry names; the layer makes it an int id, alpha's tiny id.
        {"'1'", !kRealEngine, 1},
        {"'alpha'", true, 1},
        {"'beta'", true, 7},
        {"'gamma'", true, -3},
        {"''", true, 9},
        {"'alph'", false, 0},
        {"'alphaa'", false, 0},
        {"'Beta'", false, 0},
        {"'delta'", false, 0},
        {"1", true, 1}, // an int id: alpha's tiny id
        {"7", true, 7},
        {"2", false, 0}, // no entry has tiny id 2
        {"9.5", false, 0},
        {"'-3'", false, 0}, // no index: a string id, no name
#ifndef VELA_ENGINE_JS185
        {"Symbol.iterator", false, 0},
        {"Symbol('alpha')", false, 0},
#endif
    };
    for (const Case &c : cases) {
        jsval key = JSVAL_VOID;
        ASSERT_TRUE(JS_EvaluateScript(cx, js.global(), c.expr, std::strlen(c.expr), "key", 1, &key))
            << c.expr;
        jsid id = JSID_VOID;
        ASSERT_TRUE(JS_ValueToId(cx, key, &id)) << c.expr;
        int out = 12345;
        void *status = jsidtoint(helper, cx, id, &out);
        if (c.found) {
            EXPECT_EQ(status, nullptr) << c.expr;
            EXPECT_EQ(out, c.tiny) << c.expr;
        } else {
            EXPECT_NE(status, nullptr) << c.expr;
            EXPECT_EQ(out, 12345) << c.expr << ": out written on refusal";
        }
    }
    int out = 12345;
    EXPECT_NE(jsidtoint(helper, cx, JSID_VOID, &out), nullptr);
    EXPECT_NE(jsidtoint(helper, cx, INT_TO_JSID(-4), &out), nullptr);
    EXPECT_NE(jsidtoint(helper, cx, INT_TO_JSID(300), &out), nullptr);
    EXPECT_EQ(out, 12345);
    // A negative tiny id, as the engine gives it (no script index has one).
    EXPECT_EQ(jsidtoint(helper, cx, INT_TO_JSID(-3), &out), nullptr);
    EXPECT_EQ(out, -3);
    JS_EndRequest(cx);

    // Freed by its maker before the World goes: the World must not free it again.
    object_free(helper);
}

/* The helper looks names up by their length: entries of one length are
 * scattered through the table, and a name given twice keeps its first tiny id. */
TEST_F(PropertyHelper, TheFirstEntryOfANameWinsWhereverItsLengthFallsInTheTable)
{
    static JSPropertySpec mixed[] = {
        {"longest_of_all", 1, 0, nullptr, nullptr},
        {"dup", 2, 0, nullptr, nullptr},
        {"ab", 3, 0, nullptr, nullptr},
        {"cat", 4, 0, nullptr, nullptr},
        {"dup", 5, 0, nullptr, nullptr},
        {"x", 6, 0, nullptr, nullptr},
        {"dog", 7, 0, nullptr, nullptr},
        {nullptr, 0, 0, nullptr, nullptr},
    };
    ScriptObject &js = add();
    JSContext *cx = js.context();
    auto *helper = new_helper(cx, mixed);
    ASSERT_NE(helper, nullptr);
    JS_BeginRequest(cx);
    struct Case {
        const char *name;
        int tiny; // 0: refused
    } cases[] = {
        {"dup", 2},
        {"cat", 4},
        {"dog", 7},
        {"ab", 3},
        {"x", 6},
        {"longest_of_all", 1},
        {"longest_of_alm", 0},
        {"longest_of_all_", 0},
        {"dot", 0},
        {"a", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        jsval key = STRING_TO_JSVAL(JS_NewStringCopyZ(cx, c.name));
        jsid id = JSID_VOID;
        ASSERT_TRUE(JS_ValueToId(cx, key, &id)) << c.name;
        int out = 12345;
        void *status = jsidtoint(helper, cx, id, &out);
        if (c.tiny != 0) {
            EXPECT_EQ(status, nullptr) << c.name;
            EXPECT_EQ(out, c.tiny) << c.name;
        } else {
            EXPECT_NE(status, nullptr) << c.name;
            EXPECT_EQ(out, 12345) << c.name;
        }
    }
    JS_EndRequest(cx);
    object_free(helper);
}

/* The helper knows its names by the engine's ids for them: the ids must stay
 * the names' ids through collections, whatever strings are made meanwhile,
 * and go with the helper.  A name that is not plain ASCII is still compared
 * by its characters, as the engine holds them (Latin-1). */
TEST_F(PropertyHelper, NamesKeepTheirIdsThroughCollectionsAndLeaveNoRootsBehind)
{
    static JSPropertySpec rare[] = {
        {"zq_rare_name_one", 1, 0, nullptr, nullptr},
        {"zq_rare_name_two", 2, 0, nullptr, nullptr},
        {nullptr, 0, 0, nullptr, nullptr},
    };
    static JSPropertySpec latin[] = {
        {"caf\xe9", 1, 0, nullptr, nullptr},
        {"plain", 2, 0, nullptr, nullptr},
        {nullptr, 0, 0, nullptr, nullptr},
    };
    ScriptObject &js = add();
    JSContext *cx = js.context();
    size_t roots = JS185_RootCount();
    auto *helper = new_helper(cx, rare);
    auto *latin_helper = new_helper(cx, latin);
    ASSERT_NE(helper, nullptr);
    ASSERT_NE(latin_helper, nullptr);
    // Outside every bracket: the strings made for the names are let go.
    JS_GC(cx);
    JS_GC(cx);
    JS_BeginRequest(cx);
    auto id_of = [&](const char *expr) {
        jsval key = JSVAL_VOID;
        jsid id = JSID_VOID;
        EXPECT_TRUE(JS_EvaluateScript(cx, js.global(), expr, std::strlen(expr), "key", 1, &key));
        EXPECT_TRUE(JS_ValueToId(cx, key, &id)) << expr;
        return id;
    };
    // Names made first take whatever room the collections freed.
    struct Case {
        t_object *helper;
        const char *expr;
        int tiny; // 0: refused
    } cases[] = {
        {helper, "'zq_filler_' + 'aaaaaaa'", 0},
        {helper, "'zq_filler_' + 'bbbbbbb'", 0},
        {helper, "'zq_rare_' + 'name_two'", 2},
        {helper, "'zq_rare_' + 'name_one'", 1},
        {helper, "'zq_rare_' + 'name_thr'", 0},
        {latin_helper, "'caf\\u00e9'", 1},
        {latin_helper, "'cafe'", 0},
        {latin_helper, "'pla' + 'in'", 2},
    };
    for (const Case &c : cases) {
        int out = 12345;
        void *status = jsidtoint(c.helper, cx, id_of(c.expr), &out);
        EXPECT_EQ(status == nullptr, c.tiny != 0) << c.expr;
        EXPECT_EQ(out, c.tiny != 0 ? c.tiny : 12345) << c.expr;
    }
    JS_EndRequest(cx);
    object_free(helper);
    object_free(latin_helper);
    EXPECT_EQ(JS185_RootCount(), roots);
}

TEST_F(PropertyHelper, AHelperWithoutATableRefusesEverything)
{
    ScriptObject &js = add();
    JSContext *cx = js.context();
    auto *helper = new_helper(cx, nullptr);
    ASSERT_NE(helper, nullptr);
    JS_BeginRequest(cx);
    jsval key = STRING_TO_JSVAL(JS_NewStringCopyZ(cx, "alpha"));
    jsid id = JSID_VOID;
    ASSERT_TRUE(JS_ValueToId(cx, key, &id));
    int out = 0;
    EXPECT_NE(jsidtoint(helper, cx, id, &out), nullptr);
    JS_EndRequest(cx);
    // Left to the host: the World frees it.
}

using JsonReader = ScriptWorld;

TEST_F(JsonReader, ParsesAnObjectIntoANewDictionary)
{
    auto *reader = static_cast<t_object *>(
        object_new_imp(gensym("nobox"), gensym("jsonreader"), 0, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char *text;
        const char *json;
    } cases[] = {
        {"{}", "{}"},
        {"{\"a\":[1,2.5,\"x\"],\"b\":{\"c\":null}}", "{\"a\":[1,2.5,\"x\"],\"b\":{\"c\":null}}"},
        {"  {\"z\": 1, \"a\": 2}\n", "{\"z\":1,\"a\":2}"},
        // JSON's own escapes are kept; a backslash before any other character is dropped.
        {R"({"e":"q\"t\\b\n\u0041"})", R"({"e":"q\"t\\b\nA"})"},
        {R"({"p":"a\;b\,c"})", R"({"p":"a;b,c"})"},
    };
    for (const Case &c : cases) {
        t_atom result{};
        EXPECT_EQ(object_method_imp(reader, gensym("parse"), const_cast<char *>(c.text), &result, 0,
                                    0, 0, 0, 0, 0),
                  nullptr)
            << c.text;
        ASSERT_EQ(atom_gettype(&result), ZEP_ATOM_OBJ) << c.text;
        EXPECT_TRUE(atomisdictionary(&result));
        auto *d = static_cast<t_dictionary *>(atom_getobj(&result));
        char *json = dictionary_getjson(d);
        EXPECT_STREQ(json, c.json);
        sysmem_freeptr(json);
        object_free(d);
    }
    object_free(reader);
}

TEST_F(JsonReader, RefusesAnythingButAnObjectAndLeavesNothingBehind)
{
    auto *reader = static_cast<t_object *>(
        object_new_imp(gensym("nobox"), gensym("jsonreader"), 0, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_NE(reader, nullptr);
    long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();
    const char *texts[] = {"[1, 2]",  "{bad",         "",         "42",           "null",
                           "\"str\"", "{\"a\":1} {}", "{\"a\":}", R"({"a":1\;})", R"({"a":"open)",
                           nullptr};
    for (const char *text : texts) {
        t_atom result{};
        EXPECT_NE(object_method_imp(reader, gensym("parse"), const_cast<char *>(text), &result, 0,
                                    0, 0, 0, 0, 0),
                  nullptr)
            << (text ? text : "(null)");
        EXPECT_EQ(atom_gettype(&result), ZEP_ATOM_NONE) << (text ? text : "(null)");
        EXPECT_EQ(zep_ledger_objects(), objects) << (text ? text : "(null)");
        EXPECT_EQ(zep_ledger_allocs(), allocs) << (text ? text : "(null)");
    }
    // Nested past the dictionaries' limit, by one level or by far: refused,
    // the place and the reason kept for the caller.
    for (size_t levels : {257, 100000}) {
        std::string deep;
        for (size_t i = 0; i < levels; ++i)
            deep += "{\"a\":";
        deep += "1" + std::string(levels, '}');
        t_atom result{};
        EXPECT_NE(
            object_method_imp(reader, gensym("parse"), deep.data(), &result, 0, 0, 0, 0, 0, 0),
            nullptr)
            << levels;
        EXPECT_EQ(atom_gettype(&result), ZEP_ATOM_NONE) << levels;
        std::string why = zep_dictionary_error();
        EXPECT_EQ(why.rfind("a.a.a.", 0), 0u) << why;
        EXPECT_NE(why.find(".a: nested deeper than 256 levels"), std::string::npos) << why;
        EXPECT_EQ(zep_ledger_objects(), objects) << levels;
        EXPECT_EQ(zep_ledger_allocs(), allocs) << levels;
    }
    // No result slot: refused, nothing made.
    EXPECT_NE(object_method_imp(reader, gensym("parse"), const_cast<char *>("{}"), nullptr, 0, 0, 0,
                                0, 0, 0),
              nullptr);
    EXPECT_EQ(zep_ledger_objects(), objects);
    object_free(reader);
}
