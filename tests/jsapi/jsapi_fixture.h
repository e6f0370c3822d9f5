/*
 * jsapi_fixture.h -- the engine test fixture: one runtime for the test
 * binary, a fresh context record and global per test, a reporter that keeps
 * what it was given, and two test classes (Tracked counts finalizations,
 * Hooked logs every getProperty/setProperty call).
 *
 *     TEST_F(JsTest, Example) { EXPECT_EQ(eval_int("1 + 2"), 3); }
 *     // gc() and fin(n) are script globals: collect, finalizations of tag n
 */
#ifndef TESTS_JSAPI_FIXTURE_H
#define TESTS_JSAPI_FIXTURE_H

#include <gtest/gtest.h>
#include <jsapi.h>
#include <jsapi_extras.h>

#include <map>
#include <string>
#include <vector>

struct Report {
    std::string message;
    std::string file;
    unsigned line;
    unsigned flags;
};

struct HookCall {
    char kind;        /* 'g' getProperty, 's' setProperty */
    std::string id;   /* the id as text ("#n" for an int id) */
    std::string slot; /* the slot's value on entry, as text */
};

/* Finalizations seen per private tag (a Tracked object's private is its
 * tag); those with a null private count under -1. */
extern std::map<long, int> g_finalized;
extern JSClass tracked_class;
extern JSClass hooked_class;
/* The fixture running now (hooks and natives reach it through this). */
struct JsTest;
extern JsTest *g_test;

/* The tag stored as a Tracked object's private. */
inline void *tag_ptr(long tag) { return reinterpret_cast<void *>(tag << 4); }

struct JsTest : ::testing::Test {
    JSRuntime *rt = nullptr;
    JSContext *cx = nullptr;
    JSObject *global = nullptr;
    std::vector<Report> reports;
    std::vector<HookCall> hook_calls;
    /* Set by a test to make the getProperty hook store this value (when not void). */
    jsval get_override = JSVAL_VOID;

    void SetUp() override;
    void TearDown() override;

    /* Evaluates src on obj (the global when null); fails the test on error. */
    jsval eval(const char *src, JSObject *obj = nullptr);
    int eval_int(const char *src, JSObject *obj = nullptr);
    bool eval_bool(const char *src, JSObject *obj = nullptr);
    std::string eval_string(const char *src, JSObject *obj = nullptr);
    /* Evaluation expected to fail; returns JS_FALSE/JS_TRUE as the layer did. */
    JSBool try_eval(const char *src, JSObject *obj = nullptr, const char *file = "test.js",
                    unsigned line = 1, jsval *rval = nullptr);
    /* A new context record with its own global, standard classes and natives. */
    JSContext *new_context(JSObject **global_out);
    std::string text(jsval v);
    /* The hook calls seen so far, each as "KIND ID=SLOT". */
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const HookCall &c : hook_calls)
            out.push_back(std::string(1, c.kind) + " " + c.id + "=" + c.slot);
        return out;
    }
};

#endif
