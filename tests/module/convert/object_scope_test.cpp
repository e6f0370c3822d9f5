/*
 * object_scope_test.cpp -- scripts the module runs on an object keep their
 * variables to themselves.  Evaluated with an object as scope, SpiderMonkey
 * 1.8.5 defines a script's `var`s on that object, so the object text script's
 * `cn` would join the JSON text, overwrite a property of that name, run its
 * setter, or fail on a frozen object.  The objects here each meet one of
 * those: their text must be exactly their JSON and they must come out as
 * they went in.
 *
 *     jsval r = JSVAL_NULL;  velaapi_evaluate_local(cx, obj, "var v = k; v", &r);
 */
#include "convert_fixture.h"

namespace convert_test {
namespace {

class ObjectScope : public EngineTest {
protected:
    /* The request text of [v], "<null>" when there is none. */
    std::string element_text(jsval v)
    {
        JSObject *array = JS_NewArrayObject(cx, 1, &v);
        JSString *out = nullptr;
        JS_AddObjectRoot(cx, &array);
        JS_AddStringRoot(cx, &out);
        out = velaapi_array_to_string(nullptr, cx, array);
        std::string got = text(out);
        JS_RemoveStringRoot(cx, &out);
        JS_RemoveObjectRoot(cx, &array);
        return got;
    }
    /* Each own property of the last kept value: name, then its descriptor. */
    std::string own_properties()
    {
        std::string v = "__kept" + std::to_string(kept - 1);
        return eval_text(
            "Object.getOwnPropertyNames(" + v +
            ").map(function (n) { "
            "var d = Object.getOwnPropertyDescriptor(" +
            v +
            ", n); "
            "return n + ':' + (d.get ? 'accessor' : JSON.stringify(d.value)); }).join(' ')");
    }
};

/* The request form of a JSON text holding a space: quotes as entities, wrapped. */
std::string request_form(const std::string &json)
{
    std::string out = "\"";
    for (char ch : json)
        out += ch == '"' ? std::string("&quot;") : std::string(1, ch);
    return out + "\"";
}

struct ScopeCase {
    const char *what;
    const char *object; /* a script expression */
    const char *json;   /* JSON.stringify of it */
};

TEST_F(ObjectScope, ObjectTextIsItsJsonAndTheObjectStaysAsItWas)
{
    const ScopeCase cases[] = {
        {"a property named like the script's variable", "({cn: 'mine', k: 'v w'})",
         R"({"cn":"mine","k":"v w"})"},
        {"an accessor of that name whose setter throws",
         "({get cn() { return 'got'; }, set cn(v) { throw new Error('cn written'); }, k: 'v w'})",
         R"({"cn":"got","k":"v w"})"},
        {"that name on its prototype",
         "(function () { function T() { this.k = 'v w'; } T.prototype.cn = 'proto'; return new "
         "T(); })()",
         R"({"k":"v w"})"},
        {"a frozen object", "Object.freeze({k: 'v w'})", R"({"k":"v w"})"},
        {"a plain object", "({k: 'v w', n: [1, 2]})", R"({"k":"v w","n":[1,2]})"},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.what);
        jsval obj = value(c.object);
        std::string before = own_properties();
        EXPECT_EQ(element_text(obj), request_form(c.json));
        EXPECT_EQ(json(obj), c.json);
        EXPECT_EQ(own_properties(), before) << "the object gained or lost a property";
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
}

struct EvalCase {
    const char *script; /* run on {k: 'obj'} */
    const char *result; /* its completion value as text, or "<failed>" */
};

/* The helper runs a script as an evaluation on the object would, but its
 * declarations stay its own: names resolve on the object first, `this` is
 * the object, and neither the object nor the global gains a property. */
TEST_F(ObjectScope, EvaluateLocalKeepsScopeAndThisButNotTheDeclarations)
{
    const EvalCase cases[] = {
        {"k", "obj"}, /* the object's k before the global's */
        {"this.k + ' ' + (typeof this.constructor)", "obj function"},
        {"var v = k + '!'; v", "obj!"},
        {"function f() { return k; } f()", "obj"},
        {"var k = 'mine'; k", "mine"}, /* a local k hides the object's */
        {"throw new Error('no')", "<failed>"},
        {"var = ;", "<failed>"},
    };
    value("'global'"); /* __kept0: a global k stands behind */
    eval_text("k = __kept0;");
    for (const EvalCase &c : cases) {
        SCOPED_TRACE(c.script);
        jsval obj = value("({k: 'obj'})");
        jsval result = JSVAL_NULL;
        JS_AddValueRoot(cx, &result);
        int ok = velaapi_evaluate_local(cx, JSVAL_TO_OBJECT(obj), c.script, &result);
        std::string got = "<failed>";
        if (ok) {
            JSString *s = JS_ValueToString(cx, result);
            got = text(s);
        }
        EXPECT_EQ(ok != 0, JS_IsExceptionPending(cx) == JS_FALSE)
            << "a failure leaves its exception";
        JS_ClearPendingException(cx);
        JS_RemoveValueRoot(cx, &result);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(own_properties(), "k:\"obj\"");
        EXPECT_EQ(eval_text("[typeof v, typeof f, k].join(' ')"), "undefined undefined global");
    }
    eval_text("delete k; 0");
}

} // namespace
} // namespace convert_test
