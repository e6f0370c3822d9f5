/*
 * values.cpp -- values, strings and ids: type queries, conversions, string
 * creation and encoding (one byte per character, as 1.8.5 did), ids, and
 * the engine's allocator.
 *
 *     char *bytes = JS_EncodeString(cx, JS_ValueToString(cx, v));
 *     use(bytes); JS_free(cx, bytes);
 */
#include "layer.h"

#include <string>

namespace js185 {

namespace detail {

namespace {
constexpr uint64_t kPayload = (uint64_t(1) << 47) - 1;
constexpr uint64_t shifted(uint64_t tag) { return tag << 47; }
/* A marker of the engine's, told from an address by its size: no cell lies in the first page. */
constexpr uint64_t kMarkerLimit = 4096;
/* The kind of a value 1.8.5 had no type for, in the low bits of its cell's address. */
enum CellKind : uint64_t { kSymbol = 0, kBigInt = 1, kExtended = 2, kPrivateCell = 3 };
constexpr uint64_t kKindMask = 7;
} // namespace

jsval to_jsval_slow(uint64_t bits)
{
    uint64_t payload = bits & kPayload;
    switch (bits >> 47) {
    case 0x1FFF5: // magic: the why, 0 for a constructor call as in 1.8.5
        return shifted(JS185_TAG_MAGIC) | (uint32_t(payload) ^ uint32_t(JS_IS_CONSTRUCTING));
    case 0x1FFF7:
        return shifted(JS185_TAG_MAGIC) | payload | kSymbol;
    case 0x1FFF9:
        return shifted(JS185_TAG_MAGIC) | payload | kBigInt;
    case 0x1FFFB:
        return shifted(JS185_TAG_MAGIC) | payload | kExtended;
    case 0x1FFF8:
        return shifted(JS185_TAG_MAGIC) | payload | kPrivateCell;
    default:
        return JSVAL_VOID;
    }
}

uint64_t to_value_slow(jsval v)
{
    uint64_t payload = v & kPayload;
    switch (v >> 47) {
    case JS185_TAG_MAGIC: {
        if (payload < kMarkerLimit)
            return shifted(0x1FFF5) | (uint32_t(payload) ^ uint32_t(JS_IS_CONSTRUCTING));
        uint64_t cell = payload & ~kKindMask;
        switch (payload & kKindMask) {
        case kSymbol:
            return shifted(0x1FFF7) | cell;
        case kBigInt:
            return shifted(0x1FFF9) | cell;
        case kExtended:
            return shifted(0x1FFFB) | cell;
        case kPrivateCell:
            return shifted(0x1FFF8) | cell;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return JS::UndefinedValue().asRawBits();
}

} // namespace detail

JSType JS_TypeOfValue(JSContext *cx, jsval v)
{
    JS::Value val = V(v);
    if (val.isUndefined())
        return JSTYPE_VOID;
    if (val.isNull())
        return JSTYPE_OBJECT;
    if (val.isBoolean())
        return JSTYPE_BOOLEAN;
    if (val.isNumber())
        return JSTYPE_NUMBER;
    if (val.isString())
        return JSTYPE_STRING;
    if (val.isObject())
        return JS::IsCallable(&val.toObject()) ? JSTYPE_FUNCTION : JSTYPE_OBJECT;
    // Symbols and big integers had no 1.8.5 type: they read as undefined,
    // so that no caller takes them for a string or object it can unbox.
    return JSTYPE_VOID;
}

const char *JS_GetTypeName(JSContext *cx, JSType type)
{
    static const char *const names[] = {"undefined", "object",  "function", "string",
                                        "number",    "boolean", "null",     "xml"};
    return (unsigned)type < JSTYPE_LIMIT ? names[type] : nullptr;
}

JSBool JS_NewNumberValue(JSContext *cx, jsdouble d, jsval *rval)
{
    if (!rval)
        return JS_FALSE;
    *rval = J(JS::NumberValue(d));
    return JS_TRUE;
}

namespace {

/* Runs a conversion in the realm of the value (or cx's home), settling failures. */
template <typename F>
JSBool convert(JSContext *cx, jsval v, F f)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return JS_FALSE;
    JS::Value val = V(v);
    RealmEntry ar(e->cx, val.isObject() ? &val.toObject() : home_of(cx));
    JS::RootedValue rv(e->cx, val);
    if (!f(e->cx, rv)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

} // namespace

JSBool JS_ValueToNumber(JSContext *cx, jsval v, jsdouble *dp)
{
    if (!dp)
        return JS_FALSE;
    if (V(v).isNumber()) {
        *dp = V(v).toNumber();
        return JS_TRUE;
    }
    return convert(cx, v,
                   [&](::JSContext *c, JS::HandleValue rv) { return JS::ToNumber(c, rv, dp); });
}

JSBool JS_ValueToECMAInt32(JSContext *cx, jsval v, int32 *ip)
{
    if (!ip)
        return JS_FALSE;
    if (V(v).isInt32()) {
        *ip = V(v).toInt32();
        return JS_TRUE;
    }
    return convert(cx, v, [&](::JSContext *c, JS::HandleValue rv) {
        int32_t i = 0;
        if (!JS::ToInt32(c, rv, &i))
            return false;
        *ip = i;
        return true;
    });
}

JSBool JS_ValueToBoolean(JSContext *cx, jsval v, JSBool *bp)
{
    if (!bp)
        return JS_FALSE;
    JS::Value val = V(v); // ToBoolean cannot collect: no root needed
    *bp = JS::ToBoolean(JS::HandleValue::fromMarkedLocation(&val)) ? JS_TRUE : JS_FALSE;
    return JS_TRUE;
}

/* null and undefined give a null object, as in 1.8.5. */
JSBool JS_ValueToObject(JSContext *cx, jsval v, JSObject **objp)
{
    if (!objp)
        return JS_FALSE;
    JS::Value val = V(v);
    if (val.isNullOrUndefined()) {
        *objp = nullptr;
        return JS_TRUE;
    }
    if (val.isObject()) {
        *objp = &val.toObject();
        return JS_TRUE;
    }
    return convert(cx, v, [&](::JSContext *c, JS::HandleValue rv) {
        JS::RootedObject o(c);
        if (!::JS_ValueToObject(c, rv, &o))
            return false;
        *objp = hand_out(o.get());
        return true;
    });
}

JSString *JS_ValueToString(JSContext *cx, jsval v)
{
    if (V(v).isString())
        return V(v).toString();
    ::JSString *result = nullptr;
    convert(cx, v, [&](::JSContext *c, JS::HandleValue rv) {
        result = JS::ToString(c, rv);
        return result != nullptr;
    });
    return hand_out(result);
}

/* v converted to type as 1.8.5 converted it: an object (null for null and
 * undefined), the function v is, a string, a number (always a double
 * value, as 1.8.5 gave it), a boolean or undefined; another type is an
 * error. */
JSBool JS_ConvertValue(JSContext *cx, jsval v, JSType type, jsval *vp)
{
    if (!vp)
        return JS_FALSE;
    switch (type) {
    case JSTYPE_VOID:
        *vp = JSVAL_VOID;
        return JS_TRUE;
    case JSTYPE_OBJECT: {
        JSObject *obj = nullptr;
        if (!JS_ValueToObject(cx, v, &obj))
            return JS_FALSE;
        *vp = OBJECT_TO_JSVAL(obj);
        return JS_TRUE;
    }
    case JSTYPE_FUNCTION: {
        JSFunction *fun = JS_ValueToFunction(cx, v);
        if (!fun)
            return JS_FALSE;
        *vp = OBJECT_TO_JSVAL(::JS_GetFunctionObject(fun));
        return JS_TRUE;
    }
    case JSTYPE_STRING: {
        JSString *str = JS_ValueToString(cx, v);
        if (!str)
            return JS_FALSE;
        *vp = STRING_TO_JSVAL(str);
        return JS_TRUE;
    }
    case JSTYPE_NUMBER: {
        jsdouble d = 0;
        if (!JS_ValueToNumber(cx, v, &d))
            return JS_FALSE;
        *vp = DOUBLE_TO_JSVAL(d);
        return JS_TRUE;
    }
    case JSTYPE_BOOLEAN: {
        JSBool b = JS_FALSE;
        JS_ValueToBoolean(cx, v, &b);
        *vp = BOOLEAN_TO_JSVAL(b);
        return JS_TRUE;
    }
    default:
        JS_ReportError(cx, "invalid type: %d", (int)type);
        return JS_FALSE;
    }
}

jsval JS_GetEmptyStringValue(JSContext *cx)
{
    Engine *e = engine();
    return e ? J(::JS_GetEmptyStringValue(e->cx)) : JSVAL_VOID;
}

jsval JS_GetNaNValue(JSContext *cx) { return J(JS::NaNValue()); }

namespace {

/* A new string of the n bytes at s.  A string belongs to its zone, not to a
 * realm, and every global of the layer shares one compartment (one zone):
 * inside a native or hook the context is in a realm of that zone already,
 * so only a call from outside every realm enters cx's home. */
::JSString *new_string(Engine *e, JSContext *cx, const char *s, size_t n)
{
    if (!may_allocate(e))
        return nullptr;
    if (!s) {
        s = "";
        n = 0;
    }
    // Bytes above 0x7F of a UTF-8 C string are decoded here; all other text is 102's Latin-1.
    std::u16string chars;
    bool wide = cstrings_utf8() && !all_ascii(s, n);
    if (wide && !inflate(cx, s, n, chars))
        return nullptr;
    if (js::GetContextRealm(e->cx))
        return hand_out(wide ? ::JS_NewUCStringCopyN(e->cx, chars.data(), chars.size())
                             : ::JS_NewStringCopyN(e->cx, s, n));
    RealmEntry ar(e->cx, home_of(cx));
    return hand_out(wide ? ::JS_NewUCStringCopyN(e->cx, chars.data(), chars.size())
                         : ::JS_NewStringCopyN(e->cx, s, n));
}

/* The characters of str as a C string; false when they are none (a fault,
 * reported through cx when report, or a failed copy). */
bool encode_text(Engine *e, JSContext *cx, JSString *str, std::string &out, bool report)
{
    RealmEntry ar(e->cx, home_of(cx));
    std::u16string chars;
    if (!string_chars(e->cx, str, chars))
        return false;
    TextFault fault;
    deflate(chars.data(), chars.size(), out, fault);
    if (fault && report)
        report_text_fault(cx, fault);
    return !fault;
}

/* A flat string of characters below 0x80 (of any one-byte character while
 * C strings are Latin-1), which is its own encoding; null for any other. */
const JS::Latin1Char *own_encoding(JSString *str, size_t &n)
{
    const JS::shadow::String *flat = JS::shadow::AsShadowString(str);
    if (!flat->isLinear() || !flat->hasLatin1Chars())
        return nullptr;
    n = flat->length();
    const JS::Latin1Char *chars = flat->latin1LinearChars();
    if (cstrings_utf8() && !all_ascii(reinterpret_cast<const char *>(chars), n))
        return nullptr;
    return chars;
}

/* JS_EncodeString of a string that is not flat one-byte text (or when the
 * copy failed): the engine's encoder, in cx's home realm.  Apart, so that
 * the common case sets up no realm entry and no root. */
__attribute__((noinline)) char *encode_by_engine(Engine *e, JSContext *cx, JSString *str)
{
    RealmEntry ar(e->cx, home_of(cx));
    JS::RootedString s(e->cx, str);
    return JS_EncodeStringToLatin1(e->cx, s).release();
}

} // namespace

JSString *JS_NewStringCopyN(JSContext *cx, const char *s, size_t n)
{
    return new_string(engine(), cx, s, n);
}

JSString *JS_NewStringCopyZ(JSContext *cx, const char *s)
{
    return new_string(engine(), cx, s, s ? std::strlen(s) : 0);
}

size_t JS_GetStringLength(JSString *str) { return str ? ::JS_GetStringLength(str) : 0; }

size_t JS_GetStringEncodingLength(JSContext *cx, JSString *str)
{
    if (!str)
        return 0;
    size_t n = 0;
    if (!cstrings_utf8() || own_encoding(str, n))
        return ::JS_GetStringLength(str);
    Engine *e = engine();
    std::string bytes;
    if (!e || !may_allocate(e) || !encode_text(e, cx, str, bytes, true))
        return (size_t)-1;
    return bytes.size();
}

char *JS_EncodeString(JSContext *cx, JSString *str)
{
    Engine *e = engine();
    if (!e || !str || !may_allocate(e))
        return nullptr;
    // A flat string that is its own encoding is copied without entering a
    // realm or rooting (the copy cannot collect).  The module encodes a few
    // short names of this kind on every request.
    size_t n = 0;
    if (const JS::Latin1Char *chars = own_encoding(str, n)) {
        if (char *bytes = js_pod_malloc<char>(n + 1)) {
            std::memcpy(bytes, chars, n);
            bytes[n] = '\0';
            return bytes;
        }
    }
    if (!cstrings_utf8())
        return encode_by_engine(e, cx, str);
    std::string text;
    if (!encode_text(e, cx, str, text, true))
        return nullptr;
    char *bytes = js_pod_malloc<char>(text.size() + 1);
    if (!bytes)
        return nullptr;
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    return bytes;
}

/* Copies up to length bytes (no terminator) and returns the length of the
 * whole encoding; -1, reporting nothing, when it has none.  A UTF-8
 * character cut by the end of the buffer becomes zero bytes, as in 1.8.5. */
size_t JS_EncodeStringToBuffer(JSString *str, char *buffer, size_t length)
{
    Engine *e = engine();
    if (!e || !str || !may_allocate(e))
        return (size_t)-1;
    RealmEntry ar(e->cx, e->system_global);
    size_t n = ::JS_GetStringLength(str);
    size_t own = 0;
    if (!cstrings_utf8() || own_encoding(str, own)) {
        if (buffer && length) {
            JS::RootedString s(e->cx, str);
            if (!::JS_EncodeStringToBuffer(e->cx, s, buffer, length))
                return (size_t)-1;
        }
        return n;
    }
    // The characters before a bad surrogate are written, as 1.8.5 wrote them.
    std::string text;
    bool encoded = encode_text(e, nullptr, str, text, false);
    if (buffer && length) {
        size_t whole = std::min(length, text.size());
        // The bytes of the characters that fit whole.
        if (whole < text.size())
            while (whole > 0 && ((unsigned char)text[whole] & 0xC0) == 0x80)
                whole--;
        std::memcpy(buffer, text.data(), whole);
        if (encoded)
            std::memset(buffer + whole, 0, std::min(length, text.size()) - whole);
    }
    return encoded ? text.size() : (size_t)-1;
}

JSBool JS_CompareStrings(JSContext *cx, JSString *str1, JSString *str2, int32 *result)
{
    Engine *e = engine();
    if (!e || !str1 || !str2 || !result || !may_allocate(e))
        return JS_FALSE;
    int32_t r = 0;
    if (!::JS_CompareStrings(e->cx, str1, str2, &r))
        return JS_FALSE;
    *result = r;
    return JS_TRUE;
}

JSBool JS_StringEqualsAscii(JSContext *cx, JSString *str, const char *asciiBytes, JSBool *match)
{
    Engine *e = engine();
    if (!e || !str || !asciiBytes || !match || !may_allocate(e))
        return JS_FALSE;
    // A flat string of one-byte characters is compared in place, without a
    // call into the engine (the module compares reply selectors this way).
    const JS::shadow::String *flat = JS::shadow::AsShadowString(str);
    if (flat->isLinear() && flat->hasLatin1Chars()) {
        const JS::Latin1Char *chars = flat->latin1LinearChars();
        size_t n = flat->length();
        // strnlen reads no further than asciiBytes' terminator.
        bool same = strnlen(asciiBytes, n + 1) == n && std::memcmp(asciiBytes, chars, n) == 0;
        *match = same ? JS_TRUE : JS_FALSE;
        return JS_TRUE;
    }
    bool m = false;
    if (!::JS_StringEqualsAscii(e->cx, str, asciiBytes, &m))
        return JS_FALSE;
    *match = m ? JS_TRUE : JS_FALSE;
    return JS_TRUE;
}

JSBool JS_IdToValue(JSContext *cx, jsid id, jsval *vp)
{
    Engine *e = engine();
    if (!e || !vp)
        return JS_FALSE;
    // An int id may be negative (a tiny id), which 102's keys cannot hold.
    if (JSID_IS_INT(id)) {
        *vp = INT_TO_JSVAL(JSID_TO_INT(id));
        return JS_TRUE;
    }
    JS::RootedValue v(e->cx);
    JS::RootedId rid(e->cx, K(id));
    if (!::JS_IdToValue(e->cx, rid, &v))
        return JS_FALSE;
    *vp = J(v);
    return JS_TRUE;
}

JSBool JS_ValueToId(JSContext *cx, jsval v, jsid *idp)
{
    if (!idp)
        return JS_FALSE;
    Engine *e = engine();
    if (!e)
        return JS_FALSE;
    return convert(cx, v, [&](::JSContext *c, JS::HandleValue rv) {
        JS::RootedId id(c);
        if (!::JS_ValueToId(c, rv, &id))
            return false;
        // Atoms the id names stay alive through the bracket, like any value handed out.
        if (id.isString())
            hand_out(JS::StringValue(id.toString()));
        *idp = I(id);
        return true;
    });
}

void *JS_malloc(JSContext *cx, size_t nbytes)
{
    Engine *e = engine();
    void *p = js_malloc(nbytes ? nbytes : 1);
    if (!p && e && may_allocate(e))
        ::JS_ReportOutOfMemory(e->cx);
    return p;
}

void JS_free(JSContext *cx, void *p) { js_free(p); }

char *JS_strdup(JSContext *cx, const char *s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char *p = static_cast<char *>(JS_malloc(cx, n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

} // namespace js185
