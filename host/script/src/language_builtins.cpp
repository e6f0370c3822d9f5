/*
 * language_builtins.cpp -- the application's engine's own behaviour where its
 * built-ins answer otherwise than SpiderMonkey 102's and scripts are likely to
 * meet it: patched once into each global of the default mode, so that no
 * other call pays for it (language_restrict_global runs it).
 *
 *     language_patch_builtins(cx, global);   // on the restricted global
 *     ...
 *     language_release_builtins(cx, global);  // before the global's context goes
 *
 * What changes, each as 1.8.5 answers (messages too):
 *  - parseInt reads a leading zero as octal ("010" is 8, "08" is 0) and
 *    truncates a number argument without turning it into text;
 *  - Object.getPrototypeOf, keys, getOwnPropertyNames,
 *    getOwnPropertyDescriptor, isExtensible, isFrozen, isSealed, freeze,
 *    seal, preventExtensions, defineProperty and defineProperties throw a
 *    TypeError on a primitive ("1 is not an object") or without arguments;
 *  - defineProperty and defineProperties of an array's length throw
 *    InternalError;
 *  - the Error prototypes hold name, message, fileName and lineNumber,
 *    enumerable, and Error.prototype.toString is 1.8.5's;
 *  - Date's toString and toTimeString name the zone as the C library does
 *    ("(UTC)", "(CET)"), toLocaleString, toLocaleDateString and
 *    toLocaleTimeString print as the C library's "%c", "%x" (four-digit
 *    year) and "%X" in the C locale, toISOString writes years as four digits
 *    or more and an invalid date as "Invalid Date";
 *  - Number.prototype.toLocaleString is the number's text, and
 *    String.prototype.localeCompare the difference of the first unequal
 *    characters (or of the lengths);
 *  - JSON.parse's syntax errors say only "JSON.parse", and the HTML methods
 *    anchor, fontcolor, fontsize and link write their attribute as it is.
 *
 * The replaced built-ins, and the few others the replacements use, are kept
 * per global in an array no script can reach (rooted until
 * language_release_builtins): the replacements call them for everything
 * that does not differ, and a script that changes a built-in changes
 * nothing here.  What 1.8.5 does otherwise and is not done here (it would
 * slow every script, or every global) is listed in the README.
 */
#include "world_impl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zhost {

namespace {

/* The built-ins the replacements call, each in its slot of the global's
 * kept array. */
enum Slot : int {
    kParseInt,
    kDefineProperty,
    kDefineProperties,
    kGetOwnPropertyDescriptor,
    kKeys,
    kObjectToString,
    kDateToString,
    kDateToTimeString,
    kDateToLocaleString,
    kDateToLocaleDateString,
    kDateToLocaleTimeString,
    kDateToISOString,
    kGetTime,
    kGetTimezoneOffset,
    kNumberToLocaleString,
    kNumberValueOf,
    kConcat,
    kTrimLeft,
    kJSONParse,
    kTypeError,
    kInternalError,
    kObjectCheck, /* then one slot per entry of kObjectChecks */
};

struct KeptPath {
    Slot slot;
    const char *path; /* from the global */
};

constexpr KeptPath kKeptPaths[] = {
    {kParseInt, "parseInt"},
    {kDefineProperty, "Object.defineProperty"},
    {kDefineProperties, "Object.defineProperties"},
    {kGetOwnPropertyDescriptor, "Object.getOwnPropertyDescriptor"},
    {kKeys, "Object.keys"},
    {kObjectToString, "Object.prototype.toString"},
    {kDateToString, "Date.prototype.toString"},
    {kDateToTimeString, "Date.prototype.toTimeString"},
    {kDateToLocaleString, "Date.prototype.toLocaleString"},
    {kDateToLocaleDateString, "Date.prototype.toLocaleDateString"},
    {kDateToLocaleTimeString, "Date.prototype.toLocaleTimeString"},
    {kDateToISOString, "Date.prototype.toISOString"},
    {kGetTime, "Date.prototype.getTime"},
    {kGetTimezoneOffset, "Date.prototype.getTimezoneOffset"},
    {kNumberToLocaleString, "Number.prototype.toLocaleString"},
    {kNumberValueOf, "Number.prototype.valueOf"},
    {kConcat, "String.prototype.concat"},
    {kTrimLeft, "String.prototype.trimLeft"},
    {kJSONParse, "JSON.parse"},
    {kTypeError, "TypeError"},
    {kInternalError, "InternalError"},
};

constexpr bool in_slot_order()
{
    for (size_t i = 0; i < sizeof(kKeptPaths) / sizeof(kKeptPaths[0]); i++) {
        if (kKeptPaths[i].slot != static_cast<int>(i))
            return false;
    }
    return sizeof(kKeptPaths) / sizeof(kKeptPaths[0]) == kObjectCheck;
}
static_assert(in_slot_order(), "kKeptPaths lists every slot before kObjectCheck, in order");

/* The kept built-ins of one global: an array, in slot order. */
struct Kept {
    JSObject *holder = nullptr; /* rooted while the global lives */
};

std::unordered_map<JSObject *, std::unique_ptr<Kept>> &kept_by_global()
{
    static std::unordered_map<JSObject *, std::unique_ptr<Kept>> map;
    return map;
}

/* The kept value in slot of global g. */
bool kept(JSContext *cx, JSObject *g, int slot, jsval *v)
{
    auto &map = kept_by_global();
    auto it = map.find(g);
    if (it == map.end()) {
        JS_ReportError(cx, "the application's built-ins are not set up");
        return false;
    }
    return JS_GetElement(cx, it->second->holder, slot, v) != 0;
}

/* The global a native was made for: its kept built-ins are the ones it calls,
 * whichever context calls it (a host's callback runs in the host's). */
JSObject *callee_global(JSContext *cx, jsval *vp)
{
    return JS_GetParent(cx, JSVAL_TO_OBJECT(JS_CALLEE(cx, vp)));
}

/* Calls the kept built-in in slot with thisv (an object, or a primitive boxed). */
bool call_kept(JSContext *cx, JSObject *g, int slot, jsval thisv, uintN argc, jsval *argv,
               jsval *rval)
{
    jsval f = JSVAL_VOID;
    JSObject *self = nullptr;
    if (!kept(cx, g, slot, &f))
        return false;
    if (JSVAL_IS_NULL(thisv) || JSVAL_IS_VOID(thisv))
        self = g;
    else if (!JS_ValueToObject(cx, thisv, &self))
        return false;
    return JS_CallFunctionValue(cx, self, f, argc, argv, rval) != 0;
}

/* Joins strings, whatever their characters (String.prototype.concat). */
bool concat(JSContext *cx, JSObject *g, jsval first, uintN argc, jsval *rest, jsval *rval)
{
    return call_kept(cx, g, kConcat, first, argc, rest, rval);
}

jsval text(JSContext *cx, const char *s)
{
    JSString *str = JS_NewStringCopyZ(cx, s);
    return str ? STRING_TO_JSVAL(str) : JSVAL_NULL;
}

/* Throws a new error of the kept constructor ctor with message (a string). */
JSBool throw_error(JSContext *cx, JSObject *g, int ctor, jsval message)
{
    jsval f = JSVAL_VOID, err = JSVAL_VOID;
    if (JSVAL_IS_NULL(message) || !kept(cx, g, ctor, &f))
        return JS_FALSE;
    if (JS_CallFunctionValue(cx, g, f, 1, &message, &err))
        JS_SetPendingException(cx, err);
    return JS_FALSE;
}

JSBool throw_error(JSContext *cx, JSObject *g, int ctor, const char *message)
{
    return throw_error(cx, g, ctor, text(cx, message));
}

/* ToObject of this: null and undefined throw, as the engine says it. */
bool this_object(JSContext *cx, JSObject *g, jsval thisv, JSObject **obj)
{
    if (JSVAL_IS_NULL(thisv) || JSVAL_IS_VOID(thisv)) {
        throw_error(cx, g, kTypeError,
                    JSVAL_IS_NULL(thisv) ? "can't convert null to object"
                                         : "can't convert undefined to object");
        return false;
    }
    return JS_ValueToObject(cx, thisv, obj) && *obj;
}

/* The text of a string method's this (null and undefined throw). */
JSString *this_string(JSContext *cx, JSObject *g, jsval thisv)
{
    JSObject *ignored = nullptr;
    return this_object(cx, g, thisv, &ignored) ? JS_ValueToString(cx, thisv) : nullptr;
}

/* "V is not an object", V in its source form, as 1.8.5 names a value it
 * cannot name by the expression that gave it. */
JSBool throw_not_object(JSContext *cx, JSObject *g, jsval v)
{
    JSString *source = JS_ValueToSource(cx, v);
    jsval tail = text(cx, " is not an object"), message = JSVAL_VOID;
    if (!source || JSVAL_IS_NULL(tail) ||
        !concat(cx, g, STRING_TO_JSVAL(source), 1, &tail, &message))
        return JS_FALSE;
    return throw_error(cx, g, kTypeError, message);
}

/* ---- parseInt ------------------------------------------------------------ */

/* Whether str, after white space and a sign, is 0 then anything but x or X
 * (which 1.8.5 reads as octal); false with an exception pending on failure.
 * Only the first characters are looked at, as bytes: a character beyond
 * Latin-1 reads as some byte there, which changes no answer, since a
 * character that is no digit ends the number in either radix. */
bool leading_zero(JSContext *cx, JSObject *g, JSString *str, jsval *scratch)
{
    char head[3] = {0, 0, 0};
    size_t n = JS_EncodeStringToBuffer(str, head, sizeof head);
    if (n == static_cast<size_t>(-1))
        return false;
    if (n > 0 &&
        !(std::isdigit(static_cast<unsigned char>(head[0])) || head[0] == '-' || head[0] == '+')) {
        // White space first: the text from its first other character.
        jsval trimmed = JSVAL_VOID;
        if (!call_kept(cx, g, kTrimLeft, STRING_TO_JSVAL(str), 0, nullptr, &trimmed) ||
            !JSVAL_IS_STRING(trimmed))
            return false;
        *scratch = trimmed; // kept alive for the native's span
        str = JSVAL_TO_STRING(trimmed);
        std::memset(head, 0, sizeof head);
        n = JS_EncodeStringToBuffer(str, head, sizeof head);
        if (n == static_cast<size_t>(-1))
            return false;
    }
    size_t at = n > 0 && (head[0] == '-' || head[0] == '+') ? 1 : 0;
    if (at + 2 > std::min(n, sizeof head))
        return false;
    return head[at] == '0' && head[at + 1] != 'x' && head[at + 1] != 'X';
}

JSBool app_parseInt(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    jsval *argv = JS_ARGV(cx, vp);
    if (argc == 0) {
        JS_SET_RVAL(cx, vp, JS_GetNaNValue(cx));
        return JS_TRUE;
    }
    // A number with no radix (or 0 or 10) is truncated, not read as text:
    // parseInt(1e-7) is 0 and parseInt(1e21) is 1e21.
    if (argc == 1 ||
        (JSVAL_IS_INT(argv[1]) && (JSVAL_TO_INT(argv[1]) == 0 || JSVAL_TO_INT(argv[1]) == 10))) {
        if (JSVAL_IS_INT(argv[0])) {
            JS_SET_RVAL(cx, vp, argv[0]);
            return JS_TRUE;
        }
        if (JSVAL_IS_DOUBLE(argv[0])) {
            double d = JSVAL_TO_DOUBLE(argv[0]);
            d = !std::isfinite(d) ? NAN : d > 0 ? std::floor(d) : d < 0 ? -std::floor(-d) : 0;
            return JS_NewNumberValue(cx, d, vp);
        }
    }
    JSString *str = JS_ValueToString(cx, argv[0]);
    if (!str)
        return JS_FALSE;
    int32 radix = 0;
    if (argc > 1 && !JS_ValueToECMAInt32(cx, argv[1], &radix))
        return JS_FALSE;
    jsval args[2] = {STRING_TO_JSVAL(str), INT_TO_JSVAL(radix)};
    jsval scratch = JSVAL_VOID;
    if (radix == 0 && leading_zero(cx, g, str, &scratch))
        args[1] = INT_TO_JSVAL(8);
    else if (JS_IsExceptionPending(cx))
        return JS_FALSE;
    return call_kept(cx, g, kParseInt, JSVAL_VOID, 2, args, vp);
}

/* ---- Object's functions on primitives --------------------------------------- */

/* An Object function that refuses a primitive first argument, and what it
 * says when it is called without one. */
struct ObjectCheck {
    const char *name;
    const char *no_argument;
    uintN length;
};

constexpr ObjectCheck kObjectChecks[] = {
    {"getPrototypeOf", "missing argument 0 when calling function Object.getPrototypeOf", 1},
    {"keys", "Object.keys requires more than 0 arguments", 1},
    {"getOwnPropertyNames", "Object.getOwnPropertyNames requires more than 0 arguments", 1},
    {"getOwnPropertyDescriptor", "Object.getOwnPropertyDescriptor requires more than 0 arguments",
     2},
    {"isExtensible", "Object.isExtensible requires more than 0 arguments", 1},
    {"isFrozen", "Object.preventExtensions requires more than 0 arguments", 1},
    {"isSealed", "Object.isSealed requires more than 0 arguments", 1},
    {"freeze", "Object.freeze requires more than 0 arguments", 1},
    {"seal", "Object.seal requires more than 0 arguments", 1},
    {"preventExtensions", "Object.preventExtensions requires more than 0 arguments", 1},
};

template <size_t I>
JSBool app_object_check(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    const ObjectCheck &c = kObjectChecks[I];
    jsval *argv = JS_ARGV(cx, vp);
    if (argc == 0)
        return throw_error(cx, g, kTypeError, c.no_argument);
    if (JSVAL_IS_PRIMITIVE(argv[0]))
        return throw_not_object(cx, g, argv[0]);
    return call_kept(cx, g, kObjectCheck + static_cast<int>(I), JSVAL_VOID, argc, argv, vp);
}

template <size_t... I>
constexpr std::array<JSNative, sizeof...(I)> object_check_natives(std::index_sequence<I...>)
{
    return {{app_object_check<I>...}};
}

constexpr auto kObjectCheckNatives = object_check_natives(
    std::make_index_sequence<sizeof(kObjectChecks) / sizeof(kObjectChecks[0])>());

const char kArrayLength[] = "defining the length property on an array is not currently supported";
/* What 1.8.5 says of a descriptor that is no object, whatever it is. */
const char kNotDescriptor[] = "value is not a non-null object";

JSBool app_defineProperty(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    jsval *argv = JS_ARGV(cx, vp);
    if (argc == 0)
        return throw_error(cx, g, kTypeError,
                           "Object.defineProperty requires more than 0 arguments");
    if (JSVAL_IS_PRIMITIVE(argv[0]))
        return throw_not_object(cx, g, argv[0]);
    jsval args[3] = {argv[0], argc > 1 ? argv[1] : JSVAL_VOID, argc > 2 ? argv[2] : JSVAL_VOID};
    // The name once, as the engine reads it (then the original gets the text),
    // the descriptor next, then an array's length.
    JSString *name = JS_ValueToString(cx, args[1]);
    if (!name)
        return JS_FALSE;
    args[1] = STRING_TO_JSVAL(name);
    if (JSVAL_IS_PRIMITIVE(args[2]))
        return throw_error(cx, g, kTypeError, kNotDescriptor);
    JSBool is_length = JS_FALSE;
    if (JS_IsArrayObject(cx, JSVAL_TO_OBJECT(argv[0])) &&
        (!JS_StringEqualsAscii(cx, name, "length", &is_length) || is_length))
        return is_length ? throw_error(cx, g, kInternalError, kArrayLength) : JS_FALSE;
    return call_kept(cx, g, kDefineProperty, JSVAL_VOID, 3, args, vp);
}

/* The value of props[key] (a getter runs, as a read would run it). */
bool read_property(JSContext *cx, JSObject *g, jsval props, jsval key, jsval *v)
{
    jsval args[2] = {props, key}, desc = JSVAL_VOID, get = JSVAL_VOID;
    if (!call_kept(cx, g, kGetOwnPropertyDescriptor, JSVAL_VOID, 2, args, &desc) ||
        JSVAL_IS_PRIMITIVE(desc))
        return false;
    JSBool has_value = JS_FALSE;
    if (!JS_HasProperty(cx, JSVAL_TO_OBJECT(desc), "value", &has_value))
        return false;
    if (has_value)
        return JS_GetProperty(cx, JSVAL_TO_OBJECT(desc), "value", v) != 0;
    if (!JS_GetProperty(cx, JSVAL_TO_OBJECT(desc), "get", &get))
        return false;
    *v = JSVAL_VOID;
    return JSVAL_IS_PRIMITIVE(get) ||
           JS_CallFunctionValue(cx, JSVAL_TO_OBJECT(props), get, 0, nullptr, v);
}

JSBool app_defineProperties(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    jsval *argv = JS_ARGV(cx, vp);
    if (argc > 0 && JSVAL_IS_PRIMITIVE(argv[0]))
        return throw_not_object(cx, g, argv[0]);
    if (argc < 2) // so 1.8.5 words it, whatever the count
        return throw_error(cx, g, kTypeError,
                           "Object.defineProperties requires more than 0 arguments");
    if (JSVAL_IS_NULL(argv[1]) || JSVAL_IS_VOID(argv[1]))
        return throw_error(cx, g, kTypeError,
                           JSVAL_IS_NULL(argv[1]) ? "null has no properties"
                                                  : "undefined has no properties");
    if (JSVAL_IS_PRIMITIVE(argv[1]))
        return call_kept(cx, g, kDefineProperties, JSVAL_VOID, argc, argv, vp);
    // Every descriptor is read first, as 1.8.5 reads them; on an array, those
    // before length are defined, then length throws.
    jsval keys = JSVAL_VOID;
    jsuint count = 0;
    if (!call_kept(cx, g, kKeys, JSVAL_VOID, 1, &argv[1], &keys) ||
        !JS_GetArrayLength(cx, JSVAL_TO_OBJECT(keys), &count))
        return JS_FALSE;
    bool array = JS_IsArrayObject(cx, JSVAL_TO_OBJECT(argv[0]));
    std::vector<std::pair<jsval, jsval>> read;
    jsuint length_at = count;
    for (jsuint i = 0; i < count; i++) {
        jsval key = JSVAL_VOID, desc = JSVAL_VOID;
        JSBool is_length = JS_FALSE;
        if (!JS_GetElement(cx, JSVAL_TO_OBJECT(keys), static_cast<jsint>(i), &key) ||
            !read_property(cx, g, argv[1], key, &desc))
            return JS_FALSE;
        if (JSVAL_IS_PRIMITIVE(desc))
            return throw_error(cx, g, kTypeError, kNotDescriptor);
        if (array && length_at == count &&
            (!JS_StringEqualsAscii(cx, JSVAL_TO_STRING(key), "length", &is_length) || is_length))
            length_at = i;
        read.emplace_back(key, desc);
    }
    if (length_at == count)
        return call_kept(cx, g, kDefineProperties, JSVAL_VOID, argc, argv, vp);
    for (jsuint i = 0; i < length_at; i++) {
        jsval args[3] = {argv[0], read[i].first, read[i].second}, ignored = JSVAL_VOID;
        if (!call_kept(cx, g, kDefineProperty, JSVAL_VOID, 3, args, &ignored))
            return JS_FALSE;
    }
    return throw_error(cx, g, kInternalError, kArrayLength);
}

/* ---- Error ------------------------------------------------------------------ */

/* name, then ": " and message when both are there; a value that is no string counts as "". */
JSBool app_error_toString(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    (void)argc;
    JSObject *self = nullptr;
    if (!this_object(cx, g, vp[1], &self))
        return JS_FALSE;
    jsval name = JSVAL_VOID, message = JSVAL_VOID;
    if (!JS_GetProperty(cx, self, "name", &name))
        return JS_FALSE;
    if (!JSVAL_IS_STRING(name))
        name = JS_GetEmptyStringValue(cx);
    if (!JS_GetProperty(cx, self, "message", &message))
        return JS_FALSE;
    if (!JSVAL_IS_STRING(message) || JS_GetStringLength(JSVAL_TO_STRING(message)) == 0) {
        JS_SET_RVAL(cx, vp, name);
        return JS_TRUE;
    }
    if (JS_GetStringLength(JSVAL_TO_STRING(name)) == 0) {
        JS_SET_RVAL(cx, vp, message);
        return JS_TRUE;
    }
    jsval rest[2] = {text(cx, ": "), message};
    return !JSVAL_IS_NULL(rest[0]) && concat(cx, g, name, 2, rest, vp);
}

/* ---- Date ------------------------------------------------------------------- */

/* A time value's fields. */
struct Fields {
    long long year;
    int month, day, weekday, hour, minute, second, ms;
};

Fields split_time(double t)
{
    double days = std::floor(t / 86400000.0);
    double in_day = t - days * 86400000.0;
    long long z = static_cast<long long>(days) + 719468; // days from 0000-03-01
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    Fields f{};
    f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9) - 1;
    f.year = yoe + era * 400 + (f.month < 2 ? 1 : 0);
    long long wd = (static_cast<long long>(days) + 4) % 7;
    f.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
    long long ms = static_cast<long long>(in_day);
    f.hour = static_cast<int>(ms / 3600000);
    f.minute = static_cast<int>(ms / 60000 % 60);
    f.second = static_cast<int>(ms / 1000 % 60);
    f.ms = static_cast<int>(ms % 1000);
    return f;
}

const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* The time value of the Date this, the kept method name checking what this is
 * (so that a wrong this gets that method's own error). */
bool date_time(JSContext *cx, JSObject *g, jsval *vp, int check, double *t)
{
    jsval ignored = JSVAL_VOID, v = JSVAL_VOID;
    if (check >= 0 && !call_kept(cx, g, check, vp[1], 0, nullptr, &ignored))
        return false;
    return call_kept(cx, g, kGetTime, vp[1], 0, nullptr, &v) && JS_ValueToNumber(cx, v, t);
}

/* The local time of t in ms and its offset from UTC in minutes. */
bool local_time(JSContext *cx, JSObject *g, jsval thisv, double t, double *local, double *offset)
{
    jsval v = JSVAL_VOID;
    double minutes = 0;
    if (!call_kept(cx, g, kGetTimezoneOffset, thisv, 0, nullptr, &v) ||
        !JS_ValueToNumber(cx, v, &minutes))
        return false;
    *offset = -minutes;
    *local = t - minutes * 60000.0;
    return true;
}

/* The C library's zone name for t, " (NAME)", or "" when it is not plain
 * letters, digits and spaces (as 1.8.5 decides). */
std::string zone_comment(double t)
{
    time_t seconds = static_cast<time_t>(std::floor(t / 1000.0));
    struct tm parts {};
    char buf[128];
#ifdef _WIN32
    const bool broken_down = localtime_s(&parts, &seconds) == 0;
#else
    const bool broken_down = localtime_r(&seconds, &parts) != nullptr;
#endif
    if (!broken_down || strftime(buf, sizeof buf, "(%Z)", &parts) == 0)
        return "";
    size_t n = std::strlen(buf);
    if (n < 3)
        return "";
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c > 127 || !(std::isalnum(c) || c == ' ' || c == '(' || c == ')'))
            return "";
    }
    return std::string(" ") + buf;
}

JSBool return_text(JSContext *cx, jsval *vp, const std::string &s)
{
    JSString *str = JS_NewStringCopyN(cx, s.data(), s.size());
    if (!str)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(str));
    return JS_TRUE;
}

/* Date's texts: toString, toTimeString, and the C library's "%c", "%x" (its
 * year written out, as 1.8.5 writes it) and "%X" in the C locale. */
enum class DateForm { full, time, locale_full, locale_date, locale_time };

JSBool date_text(JSContext *cx, JSObject *g, jsval *vp, int check, DateForm form)
{
    double t = 0, local = 0, offset = 0;
    if (!date_time(cx, g, vp, check, &t))
        return JS_FALSE;
    if (!std::isfinite(t))
        return return_text(cx, vp, "Invalid Date");
    if (!local_time(cx, g, vp[1], t, &local, &offset))
        return JS_FALSE;
    Fields f = split_time(local);
    int minutes = static_cast<int>(std::floor(offset));
    char buf[160];
    char time[16];
    std::snprintf(time, sizeof time, "%.2d:%.2d:%.2d", f.hour, f.minute, f.second);
    switch (form) {
    case DateForm::full:
    case DateForm::time: {
        char date[64] = "";
        if (form == DateForm::full)
            std::snprintf(date, sizeof date, "%s %s %.2d %.4lld ", kDays[f.weekday],
                          kMonths[f.month], f.day, f.year);
        std::snprintf(buf, sizeof buf, "%s%s GMT%+.4d%s", date, time,
                      (minutes / 60) * 100 + minutes % 60, zone_comment(t).c_str());
        break;
    }
    case DateForm::locale_full:
        std::snprintf(buf, sizeof buf, "%s %s %2d %s %lld", kDays[f.weekday], kMonths[f.month],
                      f.day, time, f.year);
        break;
    case DateForm::locale_date:
        std::snprintf(buf, sizeof buf, "%.2d/%.2d/%lld", f.month + 1, f.day, f.year);
        break;
    case DateForm::locale_time:
        std::snprintf(buf, sizeof buf, "%s", time);
        break;
    }
    return return_text(cx, vp, buf);
}

JSBool app_date_toString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    return date_text(cx, g, vp, kDateToString, DateForm::full);
}

JSBool app_date_toTimeString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    return date_text(cx, g, vp, kDateToTimeString, DateForm::time);
}

JSBool app_date_toLocaleString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    return date_text(cx, g, vp, kDateToLocaleString, DateForm::locale_full);
}

JSBool app_date_toLocaleDateString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    return date_text(cx, g, vp, kDateToLocaleDateString, DateForm::locale_date);
}

JSBool app_date_toLocaleTimeString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    return date_text(cx, g, vp, kDateToLocaleTimeString, DateForm::locale_time);
}

JSBool app_date_toISOString(JSContext *cx, uintN, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    // Not a Date: the original's own error.
    jsval kind = JSVAL_VOID;
    JSBool is_date = JS_FALSE;
    if (!call_kept(cx, g, kObjectToString, vp[1], 0, nullptr, &kind) || !JSVAL_IS_STRING(kind) ||
        !JS_StringEqualsAscii(cx, JSVAL_TO_STRING(kind), "[object Date]", &is_date))
        return JS_FALSE;
    if (!is_date)
        return call_kept(cx, g, kDateToISOString, vp[1], 0, nullptr, vp);
    double t = 0;
    if (!date_time(cx, g, vp, -1, &t))
        return JS_FALSE;
    if (!std::isfinite(t))
        return return_text(cx, vp, "Invalid Date");
    Fields f = split_time(t);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.4lld-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", f.year, f.month + 1,
                  f.day, f.hour, f.minute, f.second, f.ms);
    return return_text(cx, vp, buf);
}

/* ---- Number and String ------------------------------------------------------ */

JSBool app_number_toLocaleString(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    jsval n = vp[1];
    if (JSVAL_IS_PRIMITIVE(n) && !JSVAL_IS_NUMBER(n)) {
        std::string message = "Number.prototype.toLocaleString called on incompatible ";
        message += JSVAL_IS_NULL(n) ? "null" : JS_GetTypeName(cx, JS_TypeOfValue(cx, n));
        return throw_error(cx, g, kTypeError, message.c_str());
    }
    // An object: the original tells a Number from anything else, with its own error.
    if (!JSVAL_IS_NUMBER(n) &&
        (!call_kept(cx, g, kNumberToLocaleString, vp[1], argc, JS_ARGV(cx, vp), vp) ||
         !call_kept(cx, g, kNumberValueOf, vp[1], 0, nullptr, &n)))
        return JS_FALSE;
    JSString *s = JS_ValueToString(cx, n);
    if (!s)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(s));
    return JS_TRUE;
}

JSBool app_string_localeCompare(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    JSString *self = this_string(cx, g, vp[1]);
    if (!self)
        return JS_FALSE;
    if (argc == 0) {
        JS_SET_RVAL(cx, vp, INT_TO_JSVAL(0));
        return JS_TRUE;
    }
    JSString *other = JS_ValueToString(cx, JS_ARGV(cx, vp)[0]);
    int32 result = 0;
    if (!other || !JS_CompareStrings(cx, self, other, &result))
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, INT_TO_JSVAL(result));
    return JS_TRUE;
}

/* ---- JSON and the HTML methods of strings ---------------------------------- */

/* JSON.parse, its syntax errors saying only "JSON.parse", as 1.8.5's do. */
JSBool app_JSON_parse(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    if (argc == 0)
        return throw_error(cx, g, kTypeError, "parse requires more than 0 arguments");
    if (call_kept(cx, g, kJSONParse, JSVAL_VOID, argc, JS_ARGV(cx, vp), vp))
        return JS_TRUE;
    jsval err = JSVAL_VOID, message = JSVAL_VOID;
    if (!JS_GetPendingException(cx, &err) || JSVAL_IS_PRIMITIVE(err))
        return JS_FALSE;
    // The engine's own message ("JSON.parse: ... at line 1 column 2 ..."); a
    // reviver's exceptions pass as they are.
    char head[12] = "";
    if (!JS_GetProperty(cx, JSVAL_TO_OBJECT(err), "message", &message) || !JSVAL_IS_STRING(message))
        return JS_FALSE;
    size_t n = JS_EncodeStringToBuffer(JSVAL_TO_STRING(message), head, sizeof head - 1);
    if (n == static_cast<size_t>(-1) || n < sizeof head - 1 ||
        std::strncmp(head, "JSON.parse:", 11) != 0)
        return JS_FALSE;
    jsval plain = text(cx, "JSON.parse");
    if (!JSVAL_IS_NULL(plain))
        JS_SetProperty(cx, JSVAL_TO_OBJECT(err), "message", &plain);
    return JS_FALSE;
}

/* A string's HTML method that takes an attribute, which 1.8.5 writes as it
 * is (SpiderMonkey 102 writes a quote in it as &quot;). */
struct HtmlMethod {
    const char *name;
    const char *open; /* up to the attribute's value */
    const char *close;
};

constexpr HtmlMethod kHtmlMethods[] = {
    {"anchor", "<a name=\"", "</a>"},
    {"fontcolor", "<font color=\"", "</font>"},
    {"fontsize", "<font size=\"", "</font>"},
    {"link", "<a href=\"", "</a>"},
};

template <size_t I>
JSBool app_html_method(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *g = callee_global(cx, vp);
    JSString *self = this_string(cx, g, vp[1]);
    JSString *attribute =
        self ? JS_ValueToString(cx, argc > 0 ? JS_ARGV(cx, vp)[0] : JSVAL_VOID) : nullptr;
    if (!attribute)
        return JS_FALSE;
    jsval rest[4] = {STRING_TO_JSVAL(attribute), text(cx, "\">"), STRING_TO_JSVAL(self),
                     text(cx, kHtmlMethods[I].close)};
    jsval open = text(cx, kHtmlMethods[I].open);
    if (JSVAL_IS_NULL(rest[1]) || JSVAL_IS_NULL(rest[3]) || JSVAL_IS_NULL(open))
        return JS_FALSE;
    return concat(cx, g, open, 4, rest, vp);
}

template <size_t... I>
constexpr std::array<JSNative, sizeof...(I)> html_natives(std::index_sequence<I...>)
{
    return {{app_html_method<I>...}};
}

constexpr auto kHtmlNatives =
    html_natives(std::make_index_sequence<sizeof(kHtmlMethods) / sizeof(kHtmlMethods[0])>());

/* ---- the table -------------------------------------------------------------- */

/* A replaced built-in: its owner (a path from the global), its name, the
 * replacement and its length. */
struct Patch {
    const char *owner;
    const char *name;
    JSNative native;
    uintN length;
};

const Patch kPatches[] = {
    {"", "parseInt", app_parseInt, 2},
    {"Object", "defineProperty", app_defineProperty, 3},
    {"Object", "defineProperties", app_defineProperties, 2},
    {"Error.prototype", "toString", app_error_toString, 0},
    {"Date.prototype", "toString", app_date_toString, 0},
    {"Date.prototype", "toTimeString", app_date_toTimeString, 0},
    {"Date.prototype", "toLocaleString", app_date_toLocaleString, 0},
    {"Date.prototype", "toLocaleDateString", app_date_toLocaleDateString, 0},
    {"Date.prototype", "toLocaleTimeString", app_date_toLocaleTimeString, 0},
    {"Date.prototype", "toISOString", app_date_toISOString, 0},
    {"Number.prototype", "toLocaleString", app_number_toLocaleString, 0},
    {"String.prototype", "localeCompare", app_string_localeCompare, 1},
    {"JSON", "parse", app_JSON_parse, 2},
};

/* The objects at paths from one global, each looked up once. */
class Owners {
public:
    Owners(JSContext *cx, JSObject *global) : cx_(cx), global_(global) {}

    /* The object at path ("" is the global), or null. */
    JSObject *at(const std::string &path)
    {
        if (path.empty())
            return global_;
        for (const auto &known : known_) {
            if (known.first == path)
                return known.second;
        }
        size_t dot = path.rfind('.');
        JSObject *owner = dot == std::string::npos ? global_ : at(path.substr(0, dot));
        jsval v = JSVAL_VOID;
        if (!owner ||
            !JS_GetProperty(cx_, owner, path.c_str() + (dot == std::string::npos ? 0 : dot + 1),
                            &v) ||
            JSVAL_IS_PRIMITIVE(v))
            return nullptr;
        known_.emplace_back(path, JSVAL_TO_OBJECT(v));
        return known_.back().second;
    }

    /* The value at path ("A.B.name"). */
    bool value(const std::string &path, jsval *v)
    {
        size_t dot = path.rfind('.');
        JSObject *owner = dot == std::string::npos ? global_ : at(path.substr(0, dot));
        return owner && JS_GetProperty(cx_, owner,
                                       path.c_str() + (dot == std::string::npos ? 0 : dot + 1), v);
    }

private:
    JSContext *cx_;
    JSObject *global_;
    std::vector<std::pair<std::string, JSObject *>> known_;
};

/* The kept values, in slot order. */
bool kept_values(Owners &owners, std::vector<jsval> &values)
{
    for (const KeptPath &k : kKeptPaths) {
        values.push_back(JSVAL_VOID);
        if (!owners.value(k.path, &values.back()))
            return false;
    }
    for (const ObjectCheck &c : kObjectChecks) {
        values.push_back(JSVAL_VOID);
        if (!owners.value(std::string("Object.") + c.name, &values.back()))
            return false;
    }
    return true;
}

/* The prototypes of Error and its kin hold, enumerable and in this order,
 * name, message "", fileName "" and lineNumber 0. */
bool shape_error_prototypes(JSContext *cx, Owners &owners)
{
    static const char *const kErrors[] = {"Error",          "EvalError",    "RangeError",
                                          "ReferenceError", "SyntaxError",  "TypeError",
                                          "URIError",       "InternalError"};
    for (const char *ctor : kErrors) {
        JSObject *proto = owners.at(std::string(ctor) + ".prototype");
        jsval name = JSVAL_VOID;
        if (!proto || !JS_GetProperty(cx, proto, "name", &name) ||
            !JS_DeleteProperty(cx, proto, "name") || !JS_DeleteProperty(cx, proto, "message") ||
            !JS_DefineProperty(cx, proto, "name", name, nullptr, nullptr, JSPROP_ENUMERATE) ||
            !JS_DefineProperty(cx, proto, "message", JS_GetEmptyStringValue(cx), nullptr, nullptr,
                               JSPROP_ENUMERATE) ||
            !JS_DefineProperty(cx, proto, "fileName", JS_GetEmptyStringValue(cx), nullptr, nullptr,
                               JSPROP_ENUMERATE) ||
            !JS_DefineProperty(cx, proto, "lineNumber", INT_TO_JSVAL(0), nullptr, nullptr,
                               JSPROP_ENUMERATE))
            return false;
    }
    return true;
}

} // namespace

bool language_patch_builtins(JSContext *cx, JSObject *global)
{
    Owners owners(cx, global);
    std::vector<jsval> values;
    if (!kept_values(owners, values))
        return false;

    auto record = std::make_unique<Kept>();
    record->holder = JS_NewArrayObject(cx, static_cast<jsint>(values.size()), values.data());
    if (!record->holder ||
        !JS_AddNamedObjectRoot(cx, &record->holder, "the application's built-ins"))
        return false;
    kept_by_global()[global] = std::move(record);

    JSObject *object_ctor = owners.at("Object");
    bool ok = object_ctor != nullptr;
    for (const Patch &p : kPatches) {
        JSObject *owner = ok ? owners.at(p.owner) : nullptr;
        ok = owner && JS_DefineFunction(cx, owner, p.name, p.native, p.length, 0);
    }
    for (size_t i = 0; ok && i < kObjectCheckNatives.size(); i++)
        ok = JS_DefineFunction(cx, object_ctor, kObjectChecks[i].name, kObjectCheckNatives[i],
                               kObjectChecks[i].length, 0);
    JSObject *string_proto = ok ? owners.at("String.prototype") : nullptr;
    ok = ok && string_proto;
    for (size_t i = 0; ok && i < kHtmlNatives.size(); i++)
        ok = JS_DefineFunction(cx, string_proto, kHtmlMethods[i].name, kHtmlNatives[i], 1, 0);
    if (ok && shape_error_prototypes(cx, owners))
        return true;
    language_release_builtins(cx, global); // the global is not used
    return false;
}

void language_release_builtins(JSContext *cx, JSObject *global)
{
    auto &map = kept_by_global();
    auto it = map.find(global);
    if (it == map.end())
        return;
    JS_RemoveObjectRoot(cx, &it->second->holder);
    map.erase(it);
}

} // namespace zhost
