/*
 * text_test.cpp -- C strings as Latin-1 (1.8.5's default) and as UTF-8
 * (JS_SetCStringsAreUTF8): each call that decodes or encodes one, with the
 * bytes that are no UTF-8 and the characters UTF-8 cannot carry.  Written
 * against 1.8.5's API alone and built four times: on our layer and on
 * SpiderMonkey 1.8.5 itself (tests/jsapi185), each in a binary that leaves
 * C strings Latin-1 and one that sets UTF-8 before its first runtime
 * (TEXT_UTF8), so the real engine holds every expectation here too.
 *
 *     build/bin/test_jsapi_text_utf8 --gtest_filter='TextUtf8.*'
 */
#include <gtest/gtest.h>
#include <jsapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_under_test.h"

namespace {

#ifdef TEXT_UTF8
/* Before main, so before the first runtime, as 1.8.5 asks. */
const bool g_set_utf8 = (JS_SetCStringsAreUTF8(), true);
constexpr bool kUtf8 = true;
#define TEXT TextUtf8
#else
constexpr bool kUtf8 = false;
#define TEXT TextLatin1
#endif

JSClass global_class = {"global",
                        JSCLASS_GLOBAL_FLAGS,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_StrictPropertyStub,
                        JS_EnumerateStub,
                        JS_ResolveStub,
                        JS_ConvertStub,
                        JS_FinalizeStub,
                        JSCLASS_NO_OPTIONAL_MEMBERS};

JSRuntime *runtime()
{
    static JSRuntime *rt = JS_NewRuntime(32L * 1024L * 1024L);
    return rt;
}

struct Seen {
    std::string message;
    std::string file;
    unsigned line;
    unsigned flags;
    unsigned number;
};
std::vector<Seen> g_reports;

void reporter(JSContext *, const char *message, JSErrorReport *r)
{
    g_reports.push_back(Seen{message ? message : "", r && r->filename ? r->filename : "",
                             r ? r->lineno : 0, r ? r->flags : 0, r ? r->errorNumber : 0});
}

/* The bytes a case gives a native; set by the test before the script runs. */
std::string g_bytes;

/* decode() -> JS_NewStringCopyN of g_bytes, inside a native. */
JSBool native_decode(JSContext *cx, uintN, jsval *vp)
{
    JSString *str = JS_NewStringCopyN(cx, g_bytes.data(), g_bytes.size());
    if (!str)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(str));
    return JS_TRUE;
}

/* complain() -> JS_ReportError(g_bytes) inside a native: the script gets an Error. */
JSBool native_complain(JSContext *cx, uintN, jsval *)
{
    JS_ReportError(cx, "%s", g_bytes.c_str());
    return JS_FALSE;
}

JSFunctionSpec natives[] = {JS_FS("decode", native_decode, 0, 0),
                            JS_FS("complain", native_complain, 0, 0), JS_FS_END};

/* Bytes shown with their escapes, for messages. */
std::string shown(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char b[8];
        std::snprintf(b, sizeof b, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
        out += b;
    }
    return out;
}

class TEXT : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(runtime(), nullptr);
        ASSERT_EQ(JS_CStringsAreUTF8(), kUtf8 ? JS_TRUE : JS_FALSE);
        cx = JS_NewContext(runtime(), 8192);
        ASSERT_NE(cx, nullptr);
        JS_BeginRequest(cx);
        JS_SetErrorReporter(cx, reporter);
        global = JS_NewCompartmentAndGlobalObject(cx, &global_class, nullptr);
        ASSERT_NE(global, nullptr);
        ASSERT_TRUE(JS_InitStandardClasses(cx, global));
        ASSERT_TRUE(JS_DefineFunctions(cx, global, natives));
        g_reports.clear();
    }

    void TearDown() override
    {
        JS_EndRequest(cx);
        JS_DestroyContext(cx);
    }

    /* The completion value of ASCII source as text; "(failed)" when it failed. */
    std::string run(const std::string &source)
    {
        jsval v = JSVAL_VOID;
        if (!JS_EvaluateScript(cx, global, source.data(), static_cast<uintN>(source.size()), "t.js",
                               1, &v))
            return "(failed)";
        JSString *str = JS_ValueToString(cx, v);
        char *bytes = str ? JS_EncodeString(cx, str) : nullptr;
        std::string text = bytes ? bytes : "(no text)";
        JS_free(cx, bytes);
        return text;
    }

    /* The string's characters as hex codes ("63 e9"), read by script. */
    std::string codes(JSString *str)
    {
        if (!JS_DefineProperty(cx, global, "subject", STRING_TO_JSVAL(str), nullptr, nullptr, 0))
            return "(no property)";
        return run("Array.prototype.map.call(subject, function (c) {"
                   " return c.charCodeAt(0).toString(16); }).join(' ')");
    }

    /* The one report seen since the last call, as "NUMBER FLAGS FILE:LINE: MESSAGE". */
    std::string report()
    {
        std::string out;
        for (const Seen &r : g_reports)
            out += (out.empty() ? "" : " | ") + std::to_string(r.number) + " " +
                   std::to_string(r.flags) + " " + r.file + ":" + std::to_string(r.line) + ": " +
                   r.message;
        g_reports.clear();
        return out;
    }

    /* A string made by script from an ASCII expression. */
    JSString *made(const std::string &expression)
    {
        jsval v = JSVAL_VOID;
        if (!JS_EvaluateScript(cx, global, expression.data(), static_cast<uintN>(expression.size()),
                               "s.js", 1, &v) ||
            !JSVAL_IS_STRING(v))
            return nullptr;
        return JSVAL_TO_STRING(v);
    }

    JSContext *cx = nullptr;
    JSObject *global = nullptr;
};

/* What 1.8.5 reported outside every script: its error number, flags 0, no place. */
std::string fault(unsigned number, const std::string &message)
{
    return std::to_string(number) + " 0 :0: " + message;
}

struct DecodeCase {
    const char *name;
    std::string bytes;
    const char *latin1;     /* the characters with C strings Latin-1 */
    const char *utf8;       /* the characters with C strings UTF-8; null: a fault */
    std::string utf8_fault; /* the report of that fault */
};

const std::string kLong(40, 'a'); // past 1.8.5's short strings, which decode apart

const DecodeCase kDecodeCases[] = {
    {"two bytes", "caf\xc3\xa9", "63 61 66 c3 a9", "63 61 66 e9", ""},
    {"four bytes", "\xf0\x9f\x98\x80", "f0 9f 98 80", "d83d de00", ""},
    {"encoded surrogate, taken as it is", "\xed\xa0\x80", "ed a0 80", "d800", ""},
    {"U+FFFE becomes U+FFFD", "\xef\xbf\xbe", "ef bf be", "fffd", ""},
    {"lone continuation byte", "\x80", "80", nullptr,
     fault(205, "malformed UTF-8 character sequence at offset 0")},
    {"lead byte before ASCII", "ab\xc3(", "61 62 c3 28", nullptr,
     fault(205, "malformed UTF-8 character sequence at offset 2")},
    {"five-byte form", "\xf8\x88\x80\x80\x80", "f8 88 80 80 80", nullptr,
     fault(205, "malformed UTF-8 character sequence at offset 0")},
    {"cut short by the end", "caf\xc3", "63 61 66 c3", nullptr, fault(202, "buffer too small")},
    {"0xFF", "a\xff", "61 ff", nullptr, fault(202, "buffer too small")},
    {"overlong form", "\xc0\xaf", "c0 af", nullptr,
     fault(204, "UTF-8 character 0xfffffff too large")},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "f4 90 80 80", nullptr,
     fault(204, "UTF-8 character 0x110000 too large")},
    {"long string", kLong + "\xc3\xa9", nullptr, nullptr, ""},
    {"long string, malformed", kLong + "\x80", nullptr, nullptr,
     fault(205, "malformed UTF-8 character sequence at offset 40")},
};

TEST_F(TEXT, NewStringCopyDecodesAsTheSettingSays)
{
    for (const DecodeCase &c : kDecodeCases) {
        SCOPED_TRACE(std::string(c.name) + ": " + shown(c.bytes));
        std::string latin1 = c.latin1 ? c.latin1 : "", utf8 = c.utf8 ? c.utf8 : "";
        if (!c.latin1) {
            // The long cases: a's, then the tail's characters.
            std::string a;
            for (size_t i = 0; i < kLong.size(); i++)
                a += i ? " 61" : "61";
            latin1 = a + (c.bytes.back() == '\x80' ? " 80" : " c3 a9");
            if (c.utf8_fault.empty())
                utf8 = a + " e9";
        }
        bool fails = kUtf8 && utf8.empty();
        JSString *n = JS_NewStringCopyN(cx, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(n == nullptr, fails);
        EXPECT_EQ(report(), fails ? c.utf8_fault : "");
        if (n) {
            EXPECT_EQ(codes(n), kUtf8 ? utf8 : latin1);
        }
        JSString *z = JS_NewStringCopyZ(cx, c.bytes.c_str());
        EXPECT_EQ(z == nullptr, fails);
        EXPECT_EQ(report(), fails ? c.utf8_fault : "");
        if (z) {
            EXPECT_EQ(codes(z), kUtf8 ? utf8 : latin1);
        }
    }
}

TEST_F(TEXT, AFaultInsideANativeIsAnExceptionTheScriptCatches)
{
    struct {
        std::string bytes;
        const char *caught; /* with C strings UTF-8 */
    } cases[] = {
        {"\x80", "TypeError: malformed UTF-8 character sequence at offset 0"},
        {"caf\xc3", "InternalError: buffer too small"},
        {"\xc0\xaf", "TypeError: UTF-8 character 0xfffffff too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        g_bytes = c.bytes;
        EXPECT_EQ(run("try { decode().length } catch (e) { e.name + ': ' + e.message }"),
                  kUtf8 ? c.caught : std::to_string(c.bytes.size()));
        EXPECT_EQ(report(), "");
    }
}

TEST_F(TEXT, ScriptsAreReadAsTheSettingSays)
{
    struct {
        std::string source;
        const char *latin1;
        const char *utf8; /* null: refused with utf8_fault */
        std::string utf8_fault;
    } cases[] = {
        {"'caf\xc3\xa9'.length", "5", "4", ""},
        {"'caf\xe9'.length", "4", nullptr,
         fault(205, "malformed UTF-8 character sequence at offset 4")},
        {"var x = 1;\n'a\xff'.length", "2", nullptr,
         fault(205, "malformed UTF-8 character sequence at offset 13")},
        {"'\xf0\x9f\x98\x80'.length", "4", "2", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(shown(c.source));
        bool fails = kUtf8 && !c.utf8;
        EXPECT_EQ(run(c.source), fails ? "(failed)" : kUtf8 ? c.utf8 : c.latin1);
        EXPECT_EQ(report(), fails ? c.utf8_fault : "");
        JSObject *script =
            JS_CompileScript(cx, global, c.source.data(), c.source.size(), "c.js", 1);
        EXPECT_EQ(script == nullptr, fails);
        EXPECT_EQ(report(), fails ? c.utf8_fault : "");
        if (script) {
            jsval v = JSVAL_VOID;
            ASSERT_TRUE(JS_ExecuteScript(cx, global, script, &v));
            EXPECT_EQ(JSVAL_TO_INT(v), std::atoi(kUtf8 ? c.utf8 : c.latin1));
        }
    }
}

TEST_F(TEXT, EncodingWritesTheSettingsBytes)
{
    struct {
        const char *expression;
        std::string latin1; /* JS_EncodeString's bytes: each character's low byte */
        std::string
            latin1_buffer; /* the first 5 bytes of a '#' buffer after JS_EncodeStringToBuffer(3) */
        size_t latin1_length;
        std::string utf8; /* empty: no encoding, a bad surrogate */
        std::string utf8_buffer;
        size_t utf8_length;
    } cases[] = {
        {"'caf\\u00e9'", "caf\xe9", "caf##", 4, "caf\xc3\xa9", "caf##", 5},
        {"'\\u20ac'", "\xac", std::string("\xac####", 5), 1, "\xe2\x82\xac", "\xe2\x82\xac##", 3},
        // A character whose bytes do not fit whole is zero bytes.
        {"'\\ud83d\\ude00'", "=", std::string("=\0###", 5), 2, "\xf0\x9f\x98\x80",
         std::string("\0\0\0##", 5), 4},
        {"'ab\\u00e9'", "ab\xe9", "ab\xe9##", 3, "ab\xc3\xa9", std::string("ab\0##", 5), 4},
        {"'a\\ud800b'", "a", std::string("a\0b##", 5), 3, "", "a####", (size_t)-1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        JSString *str = made(c.expression);
        ASSERT_NE(str, nullptr);
        bool bad = kUtf8 && c.utf8.empty();
        const std::string bad_surrogate = fault(203, "bad surrogate character 0xd800");
        EXPECT_EQ(JS_GetStringEncodingLength(cx, str), kUtf8 ? c.utf8_length : c.latin1_length);
        EXPECT_EQ(report(), bad ? bad_surrogate : "");
        char *bytes = JS_EncodeString(cx, str);
        EXPECT_EQ(bytes ? std::string(bytes) : "(null)", bad     ? "(null)"
                                                         : kUtf8 ? c.utf8
                                                                 : c.latin1);
        JS_free(cx, bytes);
        EXPECT_EQ(report(), bad ? bad_surrogate : "");
        char buffer[5];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(JS_EncodeStringToBuffer(str, buffer, 3), kUtf8 ? c.utf8_length : c.latin1_length);
        EXPECT_EQ(std::string(buffer, sizeof buffer), kUtf8 ? c.utf8_buffer : c.latin1_buffer);
        EXPECT_EQ(report(), ""); // the buffer call reports nothing
    }
}

TEST_F(TEXT, MessagesReachTheReporterInTheSettingsBytes)
{
    // An exception's message, encoded as JS_EncodeString encodes.
    EXPECT_EQ(run("throw new Error('\\u00e9\\u20ac')"), "(failed)");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message,
              std::string("Error: ") + (kUtf8 ? "\xc3\xa9\xe2\x82\xac" : "\xe9\xac"));
    EXPECT_EQ(g_reports[0].flags, unsigned(JSREPORT_EXCEPTION));
    g_reports.clear();
    // JS_ReportError outside every script: the message's bytes as given.
    JS_ReportError(cx, "%s", "caf\xc3\xa9");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, "caf\xc3\xa9");
    g_reports.clear();
    // Inside a native the message becomes the Error's, decoded as the setting says.
    g_bytes = "caf\xc3\xa9";
    EXPECT_EQ(run("try { complain() } catch (e) { e.message.length }"), kUtf8 ? "4" : "5");
    EXPECT_EQ(report(), "");
}

TEST_F(TEXT, NamesAreCStrings)
{
    ASSERT_TRUE(JS_DefineProperty(cx, global, "n\xc3\xa9", INT_TO_JSVAL(7), nullptr, nullptr,
                                  JSPROP_ENUMERATE));
    EXPECT_EQ(run(kUtf8 ? "this['n\\u00e9']" : "this['n\\u00c3\\u00a9']"), "7");
    jsval v = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, global, "n\xc3\xa9", &v));
    EXPECT_EQ(JSVAL_TO_INT(v), 7);
    EXPECT_EQ(report(), "");
    // A function's name too.
    ASSERT_NE(JS_DefineFunction(cx, global, "f\xc3\xa9", native_decode, 0, 0), nullptr);
    EXPECT_EQ(run(kUtf8 ? "this['f\\u00e9'].name.length" : "this['f\\u00c3\\u00a9'].name.length"),
              kUtf8 ? "2" : "3");
    if (!kUtf8)
        return;
    // A name that faults: under 32 bytes it is the characters before the fault...
    EXPECT_TRUE(JS_DefineProperty(cx, global, "cut\xff", INT_TO_JSVAL(8), nullptr, nullptr,
                                  JSPROP_ENUMERATE));
    EXPECT_EQ(report(), fault(202, "buffer too small"));
    EXPECT_EQ(run("this.cut"), "8");
    // ... and from 32 bytes on the call fails.
    std::string long_name = kLong + "\x80";
    EXPECT_FALSE(
        JS_DefineProperty(cx, global, long_name.c_str(), INT_TO_JSVAL(9), nullptr, nullptr, 0));
    EXPECT_EQ(report(), fault(205, "malformed UTF-8 character sequence at offset 40"));
}

#ifndef TEXT_UTF8
/* Called after the first runtime, the switch still takes effect, as in
 * 1.8.5's release builds; strings and names made before keep their
 * characters.  In a process of its own (the switch is process-wide). */
TEST_F(TEXT, ALateSwitchTakesEffectFromThen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            JSString *before = JS_NewStringCopyZ(cx, "caf\xc3\xa9");
            bool ok = before && JS_DefineProperty(cx, global, "n\xc3\xa9", INT_TO_JSVAL(1), nullptr,
                                                  nullptr, 0);
            JS_SetCStringsAreUTF8();
            JSString *after = JS_NewStringCopyZ(cx, "caf\xc3\xa9");
            ok = ok && JS_CStringsAreUTF8() && after && JS_GetStringLength(before) == 5 &&
                 JS_GetStringLength(after) == 4;
            ok = ok &&
                 JS_DefineProperty(cx, global, "n\xc3\xa9", INT_TO_JSVAL(2), nullptr, nullptr, 0);
            ok = ok && run("this['n\\u00c3\\u00a9'] + ',' + this['n\\u00e9']") == "1,2";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
