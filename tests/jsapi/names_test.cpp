/*
 * names_test.cpp -- property names given to the layer as C text: the same
 * name always reaches the same property, across collections, for plain and
 * index-like names, names of any byte, short and long names, and many more
 * names than the layer keeps keys for, and one buffer holding one name after
 * another.
 *
 *     JS185_GC_STRESS=1 build-engine/bin/test_jsapi --gtest_filter='Names*'
 */
#include "jsapi_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Names = JsTest;

/* Makes garbage strings and collects twice, so that the memory of anything
 * left unreferenced is freed and may be reused. */
void churn(JSContext *cx)
{
    for (int i = 0; i < 64; i++) {
        std::string s = "churn-" + std::to_string(i);
        JS_NewStringCopyZ(cx, s.c_str());
    }
    JS_GC(cx);
    JS_GC(cx);
}

struct NameCase {
    const char *label;
    std::string name;
    const char *script_key; /* how a script names the same property */
};

std::vector<NameCase> name_cases()
{
    return {
        {"plain", "alpha", "'alpha'"},
        {"index", "7", "7"},
        {"index zero", "0", "0"},
        {"negative number", "-1", "'-1'"},
        {"not an index", "07", "'07'"},
        {"latin-1 bytes", "\xe9t\xe9", "'\\u00e9t\\u00e9'"},
        {"empty", "", "''"},
        {"space inside", "two words", "'two words'"},
        {"64 characters", std::string(64, 'k'), "'k'.repeat(64)"},
        {"65 characters", std::string(65, 'm'), "'m'.repeat(65)"},
        {"300 characters", std::string(300, 'n'), "'n'.repeat(300)"},
    };
}

/* A name first looked up while nothing has it, then collected away,
 * must still find the property a script defines later under it. */
TEST_F(Names, SameNameReachesSamePropertyAcrossCollections)
{
    for (const NameCase &c : name_cases()) {
        SCOPED_TRACE(c.label);
        JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(JS_AddObjectRoot(cx, &obj));
        jsval v = JSVAL_NULL;
        ASSERT_TRUE(JS_GetProperty(cx, obj, c.name.c_str(), &v));
        EXPECT_TRUE(JSVAL_IS_VOID(v));
        JSBool found = JS_TRUE;
        ASSERT_TRUE(JS_HasProperty(cx, obj, c.name.c_str(), &found));
        EXPECT_FALSE(found);
        churn(cx);

        jsval ov = OBJECT_TO_JSVAL(obj);
        ASSERT_TRUE(JS_SetProperty(cx, global, "o", &ov));
        eval((std::string("o[") + c.script_key + "] = 41;").c_str());
        ASSERT_TRUE(JS_GetProperty(cx, obj, c.name.c_str(), &v));
        EXPECT_EQ(text(v), "41");
        ASSERT_TRUE(JS_HasProperty(cx, obj, c.name.c_str(), &found));
        EXPECT_TRUE(found);

        v = INT_TO_JSVAL(42);
        ASSERT_TRUE(JS_SetProperty(cx, obj, c.name.c_str(), &v));
        churn(cx);
        EXPECT_EQ(eval_int((std::string("o[") + c.script_key + "]").c_str()), 42);
        EXPECT_EQ(eval_int("Object.keys(o).length"), 1);

        ASSERT_TRUE(JS_DeleteProperty(cx, obj, c.name.c_str()));
        EXPECT_TRUE(eval_bool((std::string("!(") + c.script_key + " in o)").c_str()));
        JS_RemoveObjectRoot(cx, &obj);
    }
}

/* Index-like names are elements: they set an array's length. */
TEST_F(Names, IndexNamesAreElementsOfArrays)
{
    struct Case {
        const char *name;
        int length; /* the array's length after the name is set */
    } cases[] = {{"0", 1}, {"3", 4}, {"12", 13}, {"-2", 0}, {"3.5", 0}, {"x", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; round++) {
            JSObject *arr = JS_NewArrayObject(cx, 0, NULL);
            ASSERT_NE(arr, nullptr);
            jsval v = INT_TO_JSVAL(5);
            ASSERT_TRUE(JS_SetProperty(cx, arr, c.name, &v));
            jsuint len = 99;
            ASSERT_TRUE(JS_GetArrayLength(cx, arr, &len));
            EXPECT_EQ(len, (jsuint)c.length);
            jsval av = OBJECT_TO_JSVAL(arr);
            ASSERT_TRUE(JS_SetProperty(cx, global, "a", &av));
            EXPECT_EQ(eval_int((std::string("a['") + c.name + "']").c_str()), 5);
        }
    }
}

/* Far more distinct names than the layer keeps keys for: each still
 * reaches its own property, on the first use and after collections. */
TEST_F(Names, ManyDistinctNamesEachReachTheirProperty)
{
    const int n = JS185_StressInterval() != 0 ? 300 : 6000;
    JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(JS_AddObjectRoot(cx, &obj));
    for (int i = 0; i < n; i++) {
        std::string name = "p" + std::to_string(i);
        jsval v = INT_TO_JSVAL(i);
        ASSERT_TRUE(JS_SetProperty(cx, obj, name.c_str(), &v)) << name;
    }
    churn(cx);
    int wrong = 0;
    for (int i = n - 1; i >= 0; i--) {
        std::string name = "p" + std::to_string(i);
        jsval v = JSVAL_VOID;
        if (!JS_GetProperty(cx, obj, name.c_str(), &v) || !JSVAL_IS_INT(v) || JSVAL_TO_INT(v) != i)
            wrong++;
    }
    EXPECT_EQ(wrong, 0);
    jsval ov = OBJECT_TO_JSVAL(obj);
    ASSERT_TRUE(JS_SetProperty(cx, global, "o", &ov));
    EXPECT_EQ(eval_int((std::string("o.p") + std::to_string(n - 1)).c_str()), n - 1);
    EXPECT_EQ(eval_int("Object.keys(o).length"), n);
    JS_RemoveObjectRoot(cx, &obj);
}

/* One buffer holding one name after another (shorter, longer, the same
 * again): each lookup reaches the property its text names now. */
TEST_F(Names, ABufferRewrittenReachesEachNameItHolds)
{
    JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(JS_AddObjectRoot(cx, &obj));
    const char *set_names[] = {"alpha", "alp", "alphabet", "beta"};
    for (int i = 0; i < 4; i++) {
        jsval v = INT_TO_JSVAL(i);
        ASSERT_TRUE(JS_SetProperty(cx, obj, set_names[i], &v));
    }
    struct Case {
        const char *name;
        const char *value;
    } cases[] = {{"alpha", "0"}, {"alp", "1"},   {"alphabet", "2"},
                 {"beta", "3"},  {"alpha", "0"}, {"", "undefined"}};
    char buffer[16];
    for (int round = 0; round < 2; round++) {
        for (const Case &c : cases) {
            std::strcpy(buffer, c.name);
            jsval got = JSVAL_NULL;
            ASSERT_TRUE(JS_GetProperty(cx, obj, buffer, &got));
            EXPECT_EQ(text(got), c.value) << c.name;
        }
    }
    JS_RemoveObjectRoot(cx, &obj);
}

/* Methods called by name, before and after a collection, on two globals. */
TEST_F(Names, CallFunctionNameFindsTheMethodOfEachObject)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    ASSERT_NE(cx2, nullptr);
    eval("var box = { twice: function (x) { return 2 * x; } };");
    const char *src2 = "var box = { twice: function (x) { return 20 * x; } };";
    jsval ignored = JSVAL_VOID;
    EXPECT_TRUE(JS_EvaluateScript(cx2, g2, src2, (uintN)std::strlen(src2), "b.js", 1, &ignored));
    jsval box1 = JSVAL_VOID, box2 = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, global, "box", &box1));
    ASSERT_TRUE(JS_GetProperty(cx2, g2, "box", &box2));
    ASSERT_TRUE(JS_AddValueRoot(cx, &box1));
    ASSERT_TRUE(JS_AddValueRoot(cx, &box2));
    for (int round = 0; round < 2; round++) {
        jsval arg = INT_TO_JSVAL(3), r = JSVAL_VOID;
        ASSERT_TRUE(JS_CallFunctionName(cx, JSVAL_TO_OBJECT(box1), "twice", 1, &arg, &r));
        EXPECT_EQ(text(r), "6");
        ASSERT_TRUE(JS_CallFunctionName(cx2, JSVAL_TO_OBJECT(box2), "twice", 1, &arg, &r));
        EXPECT_EQ(text(r), "60");
        EXPECT_FALSE(JS_CallFunctionName(cx, JSVAL_TO_OBJECT(box1), "thrice", 1, &arg, &r));
        churn(cx);
    }
    reports.clear();
    JS_RemoveValueRoot(cx, &box1);
    JS_RemoveValueRoot(cx, &box2);
    JS_DestroyContext(cx2);
}

} // namespace
