/*
 * embedder.cpp -- the calls a 1.8.5 embedder reaches for first beside
 * evaluation: compiled script objects, versions, compartment entry,
 * SameValue, source text of values and flat strings.
 *
 *     JSObject *script = JS_CompileScript(cx, global, src, strlen(src), "a.js", 1);
 *     JS_AddObjectRoot(cx, &script);
 *     JS_ExecuteScript(cx, global, script, &rval);
 *
 * A script object keeps its text, file and line: compiling checks the text
 * (a syntax error is reported then, as in 1.8.5), and each execution runs it
 * as JS_EvaluateScript does, with the same scope rules.
 */
#include "layer.h"

#include <mozjs-102/js/Equality.h>

namespace js185 {

namespace {

enum ScriptSlot : uint32_t { kScriptText, kScriptFile, kScriptLine, kScriptSlots };
const ::JSClass kScriptClass = {
    "Script", JSCLASS_HAS_RESERVED_SLOTS(kScriptSlots), nullptr, nullptr, nullptr, nullptr};

/* What JS_EnterCrossCompartmentCall hands out: there is nothing to undo. */
char g_compartment_token;

bool is_script_object(::JSObject *obj) { return obj && JS::GetClass(obj) == &kScriptClass; }

} // namespace

JSObject *JS_CompileScript(JSContext *cx, JSObject *obj, const char *bytes, size_t length,
                           const char *filename, uintN lineno)
{
    Engine *e = engine();
    if (!e || !cx || (!bytes && length) || !may_allocate(e))
        return nullptr;
    if (!obj)
        obj = home_of(cx);
    ::JSContext *c = e->cx;
    RealmEntry ar(c, obj);
    // Read as JS_EvaluateScript reads them.
    std::u16string chars;
    if (!inflate(cx, bytes ? bytes : "", length, chars))
        return nullptr;
    JS::RootedString text(c, ::JS_NewUCStringCopyN(c, chars.data(), chars.size()));
    if (!text)
        return nullptr;
    JS::SourceText<char16_t> source;
    if (!source.init(c, chars.data(), chars.size(), JS::SourceOwnership::Borrowed))
        return nullptr;
    JS::CompileOptions opts(c);
    opts.setFileAndLine(filename ? filename : "", lineno ? lineno : 1);
    opts.setNonSyntacticScope(!JS_IsGlobalObject(obj));
    if (!JS::Compile(c, opts, source)) {
        settle_run_failure(cx);
        return nullptr;
    }
    JS::RootedObject script(c, JS_NewObjectWithGivenProto(c, &kScriptClass, nullptr));
    if (!script)
        return nullptr;
    JS::RootedString file(c, ::JS_NewStringCopyZ(c, filename ? filename : ""));
    if (!file)
        return nullptr;
    JS::SetReservedSlot(script, kScriptText, JS::StringValue(text));
    JS::SetReservedSlot(script, kScriptFile, JS::StringValue(file));
    JS::SetReservedSlot(script, kScriptLine, JS::Int32Value((int32_t)(lineno ? lineno : 1)));
    return hand_out(script.get());
}

JSBool JS_ExecuteScript(JSContext *cx, JSObject *obj, JSObject *scriptObj, jsval *rval)
{
    Engine *e = engine();
    if (!e || !cx || !is_script_object(scriptObj) || !may_allocate(e))
        return JS_FALSE;
    ::JSContext *c = e->cx;
    RealmEntry ar(c, obj ? obj : home_of(cx));
    JS::RootedString text(c, JS::GetReservedSlot(scriptObj, kScriptText).toString());
    JS::RootedString file(c, JS::GetReservedSlot(scriptObj, kScriptFile).toString());
    std::u16string src;
    JS::UniqueChars name = JS_EncodeStringToLatin1(c, file);
    if (!string_chars(c, text, src) || !name)
        return JS_FALSE;
    uintN line = (uintN)JS::GetReservedSlot(scriptObj, kScriptLine).toInt32();
    return evaluate_chars(cx, obj, src, name.get(), line, rval);
}

JSScript *JS_GetScriptFromObject(JSObject *scriptObj)
{
    return is_script_object(scriptObj) ? reinterpret_cast<JSScript *>(scriptObj) : nullptr;
}

JSVersion JS_GetVersion(JSContext *cx) { return cx ? cx->version : JSVERSION_UNKNOWN; }

JSVersion JS_SetVersion(JSContext *cx, JSVersion version)
{
    if (!cx)
        return JSVERSION_UNKNOWN;
    JSVersion old = cx->version;
    cx->version = version;
    return old;
}

JSCrossCompartmentCall *JS_EnterCrossCompartmentCall(JSContext *cx, JSObject *target)
{
    if (!cx || !target)
        return nullptr;
    return reinterpret_cast<JSCrossCompartmentCall *>(&g_compartment_token);
}

void JS_LeaveCrossCompartmentCall(JSCrossCompartmentCall *call) {}

JSBool JS_SameValue(JSContext *cx, jsval v1, jsval v2, JSBool *same)
{
    Engine *e = engine();
    if (!e || !same || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, home_of(cx));
    JS::RootedValue a(e->cx, V(v1)), b(e->cx, V(v2));
    bool result = false;
    if (!JS::SameValue(e->cx, a, b, &result)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    *same = result ? JS_TRUE : JS_FALSE;
    return JS_TRUE;
}

JSString *JS_ValueToSource(JSContext *cx, jsval v)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return nullptr;
    JS::Value val = V(v);
    RealmEntry ar(e->cx, val.isObject() ? &val.toObject() : home_of(cx));
    JS::RootedValue rv(e->cx, val);
    ::JSString *s = ::JS_ValueToSource(e->cx, rv);
    if (!s)
        settle_failure(cx);
    return hand_out(s);
}

/* Every string can be read as it is: the flat string is the string itself,
 * made linear so that later reads need not allocate. */
JSFlatString *JS_FlattenString(JSContext *cx, JSString *str)
{
    Engine *e = engine();
    if (!e || !str || !may_allocate(e))
        return nullptr;
    RealmEntry ar(e->cx, home_of(cx));
    if (!JS_EnsureLinearString(e->cx, str)) {
        settle_failure(cx);
        return nullptr;
    }
    return reinterpret_cast<JSFlatString *>(str);
}

JSBool JS_FlatStringEqualsAscii(JSFlatString *str, const char *asciiBytes)
{
    Engine *e = engine();
    if (!e || !str || !asciiBytes || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, e->system_global);
    bool match = false;
    if (!::JS_StringEqualsAscii(e->cx, reinterpret_cast<::JSString *>(str), asciiBytes, &match)) {
        ::JS_ClearPendingException(e->cx);
        return JS_FALSE;
    }
    return match ? JS_TRUE : JS_FALSE;
}

} // namespace js185
