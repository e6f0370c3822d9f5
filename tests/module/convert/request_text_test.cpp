/*
 * request_text_test.cpp -- script values to request text: the quoting rule,
 * single arguments of every kind, arrays rewritten in place, object
 * elements (plain, Dict, throwing), and several mixed arguments.
 *
 *     JSString *text = nullptr;
 *     velaapi_args_to_string(nullptr, cx, 1, &v, &text);
 */
#include "convert_fixture.h"

namespace convert_test {
namespace {

const char *const kNoText = "<null>";

class RequestText : public EngineTest {
protected:
    /* The request text of the arguments, "<null>" when there is none. */
    std::string args_text(std::vector<jsval> args)
    {
        JSString *out = nullptr;
        JS_AddStringRoot(cx, &out);
        int status = velaapi_args_to_string(nullptr, cx, (uintN)args.size(), args.data(), &out);
        std::string got = text(out);
        EXPECT_EQ(status, out ? 0 : -1) << "status and slot disagree";
        EXPECT_FALSE(JS_IsExceptionPending(cx)) << "the conversion left an exception pending";
        JS_RemoveStringRoot(cx, &out);
        return got;
    }
};

struct OneArg {
    const char *script;   /* the one argument, as a script expression */
    const char *expected; /* the request text, or kNoText */
};

TEST_F(RequestText, OneArgumentOfEachKind)
{
    const OneArg cases[] = {
        {"''", ""}, /* empty text, still a text */
        {"'a'", "a"},
        {"'a b'", "\"a b\""},
        {"'id 12'", "id 12"}, /* id reference: two words */
        {"'id 12 b'", "id 12 b"},
        {"'\"id 12\"'", "&quot;id 12&quot;"}, /* quoted id: not wrapped */
        {"'idle time'", "\"idle time\""},     /* the prefix needs its space */
        {"' id 5'", "\" id 5\""},
        {"'\"\"'", "&quot;&quot;"},
        {"'say \"hi\"'", "\"say &quot;hi&quot;\""},
        {"'\"a b\"'", "\"&quot;a b&quot;\""}, /* old quotes are not kept */
        {"'a\\tb'", "a\tb"},                  /* only the space wraps */
        {"'a\\nb'", "a\nb"},
        {"'&quot;'", "&quot;"}, /* an entity the script wrote stays */
        {"'caf\\u00e9 au lait'", "\"caf\xe9 au lait\""},
        {"0.5", "0.5"},
        {"-7", "-7"},
        {"-0", "0"},
        {"2147483648", "2147483648"},
        {"1e21", "1e+21"},
        {"NaN", "NaN"},
        {"-Infinity", "-Infinity"},
        {"true", "true"},
        {"false", "false"},
        {"undefined", "undefined"},
        {"null", kNoText},
        {"({})", kNoText}, /* an object that is no array */
        {"(function () {})", kNoText},
        {"[]", kNoText},
        {"[[]]", ""},
        {"['a b', 'c']", "\"a b\" c"},
        {"[1, true, null, undefined, 'x']", "1 true   x"},
#ifndef VELA_ENGINE_JS185           /* Symbol: SpiderMonkey 102 only */
        {"Symbol('s')", kNoText},   /* no text at all */
        {"[Symbol('s')]", kNoText}, /* the join fails */
#endif
        {"['a', Object.create(null)]", kNoText}, /* no text and no join */
        {"['a', {toJSON: function () { throw new Error('no'); }}]", "a [object Object]"},
    };
    for (const OneArg &c : cases)
        EXPECT_EQ(args_text({value(c.script)}), c.expected) << "argument " << c.script;
}

TEST_F(RequestText, NoArgumentsGiveNoText) { EXPECT_EQ(args_text({}), kNoText); }

struct ArrayCase {
    const char *array;    /* the script's array */
    const char *expected; /* its request text */
    const char *after;    /* JSON of the array after the call */
};

/* Elements are rewritten in the script's own array; nested arrays are only
 * joined, and objects become their JSON or dictionary text. */
TEST_F(RequestText, ArrayElementsRewrittenInPlace)
{
    const ArrayCase cases[] = {
        {"['a b', 'c']", "\"a b\" c", "[\"\\\"a b\\\"\",\"c\"]"},
        {"['id 5', 'q\"']", "id 5 q&quot;", "[\"id 5\",\"q&quot;\"]"},
        {"[1.5, false, null]", "1.5 false ", "[1.5,false,null]"},
        {"[[1, 'x y'], 'z']", "\"1 x y\" z", "[\"\\\"1 x y\\\"\",\"z\"]"},
        {"[[], 'z']", " z", "[\"\",\"z\"]"},
        {"[[['a b']]]", "\"a b\"", "[\"\\\"a b\\\"\"]"},
        {"[{k: 'v w'}]", "\"{&quot;k&quot;:&quot;v w&quot;}\"",
         "[\"\\\"{&quot;k&quot;:&quot;v w&quot;}\\\"\"]"},
        {"[{k: 'v'}]", "{&quot;k&quot;:&quot;v&quot;}", "[\"{&quot;k&quot;:&quot;v&quot;}\"]"},
        {"[{}]", "[object Object]", "[{}]"}, /* "{}" needs no quoting: kept */
        {"[{constructor: 5, k: 'v w'}]", "[object Object]", "[{\"constructor\":5,\"k\":\"v w\"}]"},
    };
    for (const ArrayCase &c : cases) {
        jsval array = value(c.array);
        EXPECT_EQ(args_text({array}), c.expected) << "array " << c.array;
        EXPECT_EQ(json(array), c.after) << "array " << c.array;
    }
}

TEST_F(RequestText, NestedArrayItselfIsNotChanged)
{
    jsval inner = value("['x y', 'z']");
    jsval outer = value("[__kept0]");
    EXPECT_EQ(args_text({outer}), "\"x y z\"");
    EXPECT_EQ(json(inner), "[\"x y\",\"z\"]");
}

/* The conversion script's variable must not land on the object it runs on. */
TEST_F(RequestText, ConversionScriptLeavesObjectAlone)
{
    jsval obj = value("({k: 'v w'})");
    jsval array = value("[__kept0]");
    EXPECT_EQ(args_text({array}), "\"{&quot;k&quot;:&quot;v w&quot;}\"");
    EXPECT_EQ(json(obj), "{\"k\":\"v w\"}");
    EXPECT_EQ(eval_text("Object.keys(__kept0).join(',')"), "k");
}

TEST_F(RequestText, ThrowingConversionScriptGivesNoTextForThatElement)
{
    /* constructors whose text has no "name(", and one without any constructor */
    const char *const objects[] = {
        "({constructor: 5})",
        "({constructor: {toString: function () { return 'none'; }}})",
        "({constructor: {toString: function () { throw new Error('no'); }}})",
    };
    for (const char *obj : objects) {
        jsval array = value(std::string("['a', ") + obj + ", 'b c']");
        EXPECT_EQ(args_text({array}), "a [object Object] \"b c\"") << obj;
        EXPECT_EQ(eval_text("typeof __kept" + std::to_string(kept - 1) + "[1]"), "object") << obj;
    }
}

TEST_F(RequestText, DictElementGivesItsDictionaryText)
{
    t_dictionary *d = dictionary_new();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dictionary_setjson(d, "{\"a\":\"b c\",\"n\":[1,2]}"), ZEP_ERR_NONE);
    t_symbol *name = nullptr;
    ASSERT_NE(dictobj_register(d, &name), nullptr);
    ASSERT_NE(name, nullptr);
    jsval dict = value(std::string("new Dict('") + name->s_name + "')");
    std::string own = eval_text("__kept0.stringify()");
    ASSERT_NE(own.find("b c"), std::string::npos)
        << "the Dict does not hold the dictionary: " << own;

    std::string quoted = "\"";
    for (char ch : own)
        quoted += ch == '"' ? std::string("&quot;") : std::string(1, ch);
    quoted += "\"";
    jsval array = value("[__kept0, 'x']");
    EXPECT_EQ(args_text({array}), quoted + " x");
    EXPECT_EQ(args_text({value("'y'"), dict}), "y " + quoted);
    dictobj_release(d);
}

/* Several arguments: a new array of them is converted, the script's values stay. */
TEST_F(RequestText, MixedArguments)
{
    jsval nested = value("[1, 'x y']");
    jsval obj = value("({k: 'v w'})");
    std::vector<jsval> args = {value("'set'"), value("'a b'"), value("5"), JSVAL_NULL, nested, obj};
    EXPECT_EQ(args_text(args), "set \"a b\" 5  \"1 x y\" \"{&quot;k&quot;:&quot;v w&quot;}\"");
    EXPECT_EQ(json(nested), "[1,\"x y\"]");
    EXPECT_EQ(json(obj), "{\"k\":\"v w\"}");
    EXPECT_EQ(args_text({value("undefined"), value("'id 3'")}), " id 3");
}

/* With a collection before every allocating engine call, a value held without
 * a root in any of these paths would be swept while still in use. */
TEST_F(RequestText, SurvivesCollectionOnEveryAllocation)
{
    unsigned before = JS185_StressInterval();
    JS185_SetStressInterval(1);
    if (JS185_StressInterval() == 0) /* 1.8.5 itself: JS_SetGCZeal in its debug builds only */
        GTEST_SKIP() << "this engine has no stress switch";
    std::vector<jsval> args = {value("'a b'"), value("[[1, 'x y'], {k: 'v w'}]"), value("2.5")};
    uint64_t collections = JS185_CollectionCount();
    std::string got = args_text(args);
    EXPECT_GT(JS185_CollectionCount(), collections);
    JS185_SetStressInterval(before);
    /* the nested array is joined by the engine: its own nested array with commas */
    EXPECT_EQ(got, "\"a b\" \"1,x y [object Object]\" 2.5");
}

struct QuoteCase {
    const char *in;
    const char *out;
    uint8_t changed;
};

TEST_F(RequestText, QuoteStringReportsWhetherItMadeANewString)
{
    const QuoteCase cases[] = {
        {"plain", "plain", 0}, {"", "", 0},           {"id 4", "id 4", 0},
        {"a\tb", "a\tb", 0},   {"a b", "\"a b\"", 1}, {"\"id 4\"", "&quot;id 4&quot;", 1},
        {"\"", "&quot;", 1},
    };
    for (const QuoteCase &c : cases) {
        JSString *in = JS_NewStringCopyZ(cx, c.in);
        ASSERT_NE(in, nullptr);
        JS_AddStringRoot(cx, &in);
        uint8_t changed = 7;
        JSString *out = velaapi_quote_string(cx, in, &changed);
        EXPECT_EQ(changed, c.changed) << c.in;
        EXPECT_EQ(text(out), c.out) << c.in;
        if (!c.changed) {
            EXPECT_EQ(out, in) << "an unchanged text must be the same string: " << c.in;
        }
        JS_RemoveStringRoot(cx, &in);
    }
}

TEST_F(RequestText, QuotingWithoutMemoryGivesNoText)
{
    JSString *in = JS_NewStringCopyZ(cx, "a b");
    ASSERT_NE(in, nullptr);
    JS_AddStringRoot(cx, &in);
    LedgerMark mark;
    size_t lines = zep_console_count();
    uint8_t changed = 7;
    zep_fail_alloc_at(1);
    JSString *out = velaapi_quote_string(cx, in, &changed);
    zep_fail_alloc_at(0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(zep_console_count(), lines + 1) << "one console line for the failure";
    mark.expect_balanced();
    JS_RemoveStringRoot(cx, &in);

    /* a request text that would need quoting is then not made at all */
    jsval arg = value("'a b'");
    zep_fail_alloc_at(1);
    std::string got = args_text({arg});
    zep_fail_alloc_at(0);
    EXPECT_EQ(got, kNoText);
}

TEST_F(RequestText, JoinAndArrayToStringRefuseWhatTheyCannotJoin)
{
    EXPECT_EQ(text(velaapi_array_to_string(nullptr, cx, nullptr)), kNoText);
    jsval obj = value("({length: 2, 0: 'a', 1: 'b'})");
    EXPECT_EQ(text(velaapi_array_to_string(nullptr, cx, JSVAL_TO_OBJECT(obj))), kNoText);
    jsval array = value("['a b', 3]");
    EXPECT_EQ(text(velaapi_join(nullptr, cx, JSVAL_TO_OBJECT(array))), "a b 3");
    /* an element whose own text throws makes the join fail */
    jsval bad = value("[{toString: function () { throw 1; }, constructor: 0}]");
    EXPECT_EQ(text(velaapi_join(nullptr, cx, JSVAL_TO_OBJECT(bad))), kNoText);
    EXPECT_FALSE(JS_IsExceptionPending(cx)) << "the join's exception is cleared";
}

} // namespace
} // namespace convert_test
