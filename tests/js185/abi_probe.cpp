// Prints what the SpiderMonkey 1.8.5 API header it is compiled against
// compiles into a module: the bits of values and ids its macros make, the
// answers of the value predicates, struct sizes and field offsets, and the
// constants.  Built twice, against 1.8.5's own headers and against ours
// (platform/jsapi/include), then compare_probe.py holds the two outputs line
// for line.  It uses macros, inline functions and layouts only, so it links
// no engine library.
//
// A name our header may still lack prints "missing" instead of failing the
// build, so a difference shows as a line of the comparison.
#include <jsapi.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace probe_fallback {
// Result type of the fallbacks below. The overloads of bits and pointer that take it print
// "missing", so callers need no #ifdef of their own.
struct Missing {};
#ifndef PRIVATE_TO_JSVAL
// The #ifndef sees only macros. If the header supplies an inline function of this name instead,
// this one is compiled too, but an ellipsis parameter ranks last in overload resolution, so the
// header's function is chosen.
inline Missing PRIVATE_TO_JSVAL(...) { return Missing(); }
#endif
#ifndef JSVAL_TO_PRIVATE
// Also accepts a Missing argument, so the nested JSVAL_TO_PRIVATE(PRIVATE_TO_JSVAL(p)) still
// compiles and prints "missing" when the header has neither.
inline Missing JSVAL_TO_PRIVATE(...) { return Missing(); }
#endif
} // namespace probe_fallback
using namespace probe_fallback;

namespace {

// Copies the bytes rather than converting, so no conversion rule can change the bits being
// compared.
template <typename T>
unsigned long long bits_of(const T &v)
{
    static_assert(sizeof(T) <= sizeof(unsigned long long), "a word at most");
    // Zeroed first because a type narrower than eight bytes fills only part of b. On a
    // little-endian machine a 4-byte -1 gives 0x00000000ffffffff.
    unsigned long long b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

template <typename T>
void bits(const char *what, const T &v)
{
    std::printf("%s = 0x%016llx\n", what, bits_of(v));
}
// A non-template wins over the template above on an equal match, so a Missing lands here. Nothing
// calls it when the header has both private macros, hence maybe_unused.
[[maybe_unused]] void bits(const char *what, Missing) { std::printf("%s = missing\n", what); }
void number(const char *what, long long n) { std::printf("%s = %lld\n", what, n); }
void hex(const char *what, unsigned long long n) { std::printf("%s = 0x%llx\n", what, n); }
void missing(const char *what) { std::printf("%s = missing\n", what); }
// The C library decides how %p looks, null included, so two outputs compare only when both builds
// print through the same library.
void pointer(const char *what, const void *p) { std::printf("%s = %p\n", what, p); }
[[maybe_unused]] void pointer(const char *what, Missing) { missing(what); }

// Builds the double from its bytes because a literal cannot spell a particular NaN payload.
double from_bits(unsigned long long b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// Addresses as an allocator hands them out: 8-byte aligned, below 2^47.
const uintptr_t fake_addresses[] = {0x1000, 0x7f0012345678, 0x7ffffffffff8, 0x555500000010};

// What the predicates say of a value, on one line, so that a difference
// names the value and the predicate.
void predicates(const char *what, jsval v)
{
    // The !! turns any nonzero answer into 1, so two headers that say "true" with different
    // numbers still print the same line.
    std::printf("predicates %s = null %d void %d int %d double %d number %d string %d object %d "
                "boolean %d primitive %d gcthing %d\n",
                what, !!JSVAL_IS_NULL(v), !!JSVAL_IS_VOID(v), !!JSVAL_IS_INT(v),
                !!JSVAL_IS_DOUBLE(v), !!JSVAL_IS_NUMBER(v), !!JSVAL_IS_STRING(v),
                !!JSVAL_IS_OBJECT(v), !!JSVAL_IS_BOOLEAN(v), !!JSVAL_IS_PRIMITIVE(v),
                !!JSVAL_IS_GCTHING(v));
}

// A string or object value made from the address p: its bits, what the
// predicates say of it, and the address read back by the value's own macro
// and by JSVAL_TO_GCTHING.
void gcthing(const char *to_jsval, const char *from_jsval, uintptr_t p, jsval v, const void *back)
{
    // One buffer serves each label in turn; the longest,
    // JSVAL_TO_STRING(STRING_TO_JSVAL(0x7ffffffffff8)), is 48 characters. The macro names arrive
    // as text and their results ready-made, because a macro cannot be passed as an argument.
    char what[96];
    std::snprintf(what, sizeof what, "%s(0x%llx)", to_jsval, (unsigned long long)p);
    bits(what, v);
    predicates(what, v);
    std::snprintf(what, sizeof what, "%s(%s(0x%llx))", from_jsval, to_jsval, (unsigned long long)p);
    pointer(what, back);
    std::snprintf(what, sizeof what, "JSVAL_TO_GCTHING(%s(0x%llx))", to_jsval,
                  (unsigned long long)p);
    pointer(what, JSVAL_TO_GCTHING(v));
}

// Prints what the header's own value macros make and then reads each value back, so a difference
// in packing shows apart from one in unpacking. handed_over covers reading alone, from fixed bits.
void values()
{
    bits("JSVAL_NULL", JSVAL_NULL);
    bits("JSVAL_VOID", JSVAL_VOID);
    bits("JSVAL_TRUE", JSVAL_TRUE);
    bits("JSVAL_FALSE", JSVAL_FALSE);
    bits("JSVAL_ZERO", JSVAL_ZERO);
    bits("JSVAL_ONE", JSVAL_ONE);
    // A truthy number other than 1 shows whether the macro normalizes its argument or stores the 7
    // as it is.
    bits("BOOLEAN_TO_JSVAL(7)", BOOLEAN_TO_JSVAL(7));
    number("JSVAL_INT_MIN", JSVAL_INT_MIN);
    number("JSVAL_INT_MAX", JSVAL_INT_MAX);
    number("JSVAL_INT_BITS", JSVAL_INT_BITS);

    // The negatives and INT32_MIN would show a sign extension spilling out of the low 32 bits into
    // the tag. With the tags described above handed_over, -1 should give 0xfff88000ffffffff.
    const int32_t ints[] = {0, 1, -1, 5, 123456, -98765, INT32_MAX, INT32_MIN};
    for (int32_t i : ints) {
        char what[64];
        std::snprintf(what, sizeof what, "INT_TO_JSVAL(%d)", i);
        jsval v = INT_TO_JSVAL(i);
        bits(what, v);
        predicates(what, v);
        std::snprintf(what, sizeof what, "JSVAL_TO_INT(INT_TO_JSVAL(%d))", i);
        number(what, JSVAL_TO_INT(v));
    }

    // Doubles by their bits: signed zeros, infinities, a denormal, the
    // canonical NaN and NaNs with other payloads or a sign (which must not
    // read as a tagged value).
    const unsigned long long doubles[] = {
        0x0000000000000000ull, 0x8000000000000000ull, 0x3ff8000000000000ull, 0xc002000000000000ull,
        0x4010000000000000ull, 0x7fefffffffffffffull, 0x0000000000000001ull, 0x7ff0000000000000ull,
        0xfff0000000000000ull, 0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff4000000000001ull,
        0xfffb800000001000ull};
    // The last entry has exactly the bits of an object value for address 0x1000, as listed in
    // handed_over. Copied through unchanged it would read as an object, so its predicates line
    // shows whether the macro canonicalizes NaNs.
    for (unsigned long long b : doubles) {
        char what[64];
        std::snprintf(what, sizeof what, "DOUBLE_TO_JSVAL(bits 0x%016llx)", b);
        jsval v = DOUBLE_TO_JSVAL(from_bits(b));
        bits(what, v);
        predicates(what, v);
        std::snprintf(what, sizeof what, "JSVAL_TO_DOUBLE(DOUBLE_TO_JSVAL(bits 0x%016llx))", b);
        bits(what, JSVAL_TO_DOUBLE(v));
    }
    // Here the NaNs come from the compiler and library instead of the table, the second with its
    // sign flipped.
    bits("DOUBLE_TO_JSVAL(quiet_NaN)", DOUBLE_TO_JSVAL(std::numeric_limits<double>::quiet_NaN()));
    bits("DOUBLE_TO_JSVAL(-quiet_NaN)", DOUBLE_TO_JSVAL(-std::numeric_limits<double>::quiet_NaN()));
    // The square root is exactly 4.0, whose bits 0x4010000000000000 are also in the table, so both
    // lines should show the same value. An integral double must not turn into an int value on the
    // way.
    bits("DOUBLE_TO_JSVAL(sqrt(16))", DOUBLE_TO_JSVAL(std::sqrt(16.0)));

    // These numbers are only packed into values and unpacked again; nothing is read through them.
    // 0x7ffffffffff8 is the highest 8-byte aligned address below 2^47, so it would reveal a
    // payload mask that is one bit too narrow.
    for (uintptr_t p : fake_addresses) {
        jsval s = STRING_TO_JSVAL(reinterpret_cast<JSString *>(p));
        gcthing("STRING_TO_JSVAL", "JSVAL_TO_STRING", p, s, JSVAL_TO_STRING(s));
        jsval o = OBJECT_TO_JSVAL(reinterpret_cast<JSObject *>(p));
        gcthing("OBJECT_TO_JSVAL", "JSVAL_TO_OBJECT", p, o, JSVAL_TO_OBJECT(o));

        char what[80];
        std::snprintf(what, sizeof what, "PRIVATE_TO_JSVAL(0x%llx)", (unsigned long long)p);
        // The result is a jsval or a Missing, and overload resolution picks the matching bits; no
        // test of the header is needed here.
        bits(what, PRIVATE_TO_JSVAL(reinterpret_cast<void *>(p)));
        std::snprintf(what, sizeof what, "JSVAL_TO_PRIVATE(PRIVATE_TO_JSVAL(0x%llx))",
                      (unsigned long long)p);
        pointer(what, JSVAL_TO_PRIVATE(PRIVATE_TO_JSVAL(reinterpret_cast<void *>(p))));
    }
    // Compare with the JSVAL_NULL line: it shows whether a null object pointer becomes the null
    // value or an object tag with an empty payload.
    bits("OBJECT_TO_JSVAL(NULL)", OBJECT_TO_JSVAL(nullptr));
    pointer("JSVAL_TO_OBJECT(JSVAL_NULL)", JSVAL_TO_OBJECT(JSVAL_NULL));

    const struct {
        const char *what;
        jsval v;
    } named[] = {{"JSVAL_NULL", JSVAL_NULL},
                 {"JSVAL_VOID", JSVAL_VOID},
                 {"JSVAL_TRUE", JSVAL_TRUE},
                 {"JSVAL_FALSE", JSVAL_FALSE},
                 {"JSVAL_ZERO", JSVAL_ZERO}};
    // The bits of these constants were printed at the top; this asks the predicates about them.
    // Null is the telling one, since in 1.8.5 it answers yes to both object and primitive.
    for (const auto &n : named) {
        predicates(n.what, n.v);
    }
    number("JSVAL_TO_BOOLEAN(JSVAL_TRUE)", JSVAL_TO_BOOLEAN(JSVAL_TRUE));
    number("JSVAL_TO_BOOLEAN(JSVAL_FALSE)", JSVAL_TO_BOOLEAN(JSVAL_FALSE));
}

// Values as the engine hands them to a module, by their bits alone: a double,
// or a 17-bit tag 0x1FFF0 | type above a 47-bit payload (int32 1, undefined 2,
// boolean 3, magic 4, string 5, null 6, object 7).  What the header's
// predicates say of each, and what its macro for the value's type reads from
// it, whatever bits the header itself makes.
enum Kind { DOUBLE, INT, BOOLEAN, STRING, OBJECT, OTHER };

// "MACRO(what)" in buf[96].
const char *applied(char *buf, const char *macro, const char *what)
{
    // The limit is written out because sizeof buf would give the size of a pointer here. A
    // caller's buffer must hold at least 96 bytes; the label is returned so the call can sit
    // inside bits, number or pointer.
    std::snprintf(buf, 96, "%s(%s)", macro, what);
    return buf;
}

void handed_over()
{
    // The payload runs into the tag's last hex digit, so addresses need care to read:
    // 0xfffbd55500000010 less the object tag 0xfffb800000000000 leaves 0x555500000010. Likewise
    // 0xfff88000fffffff9 is the int -7. Rows marked OTHER carry undefined, magic or null, which
    // have no payload to extract.
    const struct {
        unsigned long long bits;
        Kind kind;
    } handed[] = {{0x3ff0000000000000ull, DOUBLE},  {0xfff8800000000007ull, INT},
                  {0xfff88000fffffff9ull, INT},     {0xfff9000000000000ull, OTHER},
                  {0xfff9800000000001ull, BOOLEAN}, {0xfff9800000000000ull, BOOLEAN},
                  {0xfffa000000000000ull, OTHER},   {0xfffa800000001000ull, STRING},
                  {0xfffb000000000000ull, OTHER},   {0xfffb800000001000ull, OBJECT},
                  {0xfffbd55500000010ull, OBJECT}};
    for (const auto &h : handed) {
        jsval v;
        // The bits go in directly, bypassing the header's own constructors, so a differing line
        // here points at a predicate or a reading macro.
        std::memcpy(&v, &h.bits, sizeof v);
        char what[64];
        std::snprintf(what, sizeof what, "handed over 0x%016llx", h.bits);
        predicates(what, v);
        char read[96];
        // Only the macro for the value's own type is applied, because these macros expect that
        // type and debug builds of the header assert it.
        switch (h.kind) {
        case DOUBLE:
            bits(applied(read, "JSVAL_TO_DOUBLE", what), JSVAL_TO_DOUBLE(v));
            break;
        case INT:
            number(applied(read, "JSVAL_TO_INT", what), JSVAL_TO_INT(v));
            break;
        case BOOLEAN:
            number(applied(read, "JSVAL_TO_BOOLEAN", what), JSVAL_TO_BOOLEAN(v));
            break;
        case STRING:
            pointer(applied(read, "JSVAL_TO_STRING", what), JSVAL_TO_STRING(v));
            break;
        case OBJECT:
            pointer(applied(read, "JSVAL_TO_OBJECT", what), JSVAL_TO_OBJECT(v));
            break;
        case OTHER:
            break;
        }
    }
}

// Covers property ids, which have their own tagging in the low bits, separate from that of values.
void ids()
{
    hex("JSID_TYPE_STRING", JSID_TYPE_STRING);
    hex("JSID_TYPE_INT", JSID_TYPE_INT);
    hex("JSID_TYPE_VOID", JSID_TYPE_VOID);
    hex("JSID_TYPE_MASK", JSID_TYPE_MASK);
#ifdef JSID_INT_MIN
    // These names are tested with #ifdef, and the other branch prints the same labels, so the
    // number and order of lines stay equal in both builds.
    number("JSID_INT_MIN", JSID_INT_MIN);
    number("JSID_INT_MAX", JSID_INT_MAX);
#else
    missing("JSID_INT_MIN");
    missing("JSID_INT_MAX");
#endif
    bits("JSID_VOID", JSID_VOID);
    // Three predicates are asked of the same id, to show that the void tag is not taken for an int
    // or a string.
    number("JSID_IS_VOID(JSID_VOID)", !!JSID_IS_VOID(JSID_VOID));
    number("JSID_IS_INT(JSID_VOID)", !!JSID_IS_INT(JSID_VOID));
    number("JSID_IS_STRING(JSID_VOID)", !!JSID_IS_STRING(JSID_VOID));

    // The last two are the ends of the range, 1073741823 and -1073741824: an int id keeps 31 bits
    // because the low bit is the tag. In 1.8.5 the number is shifted left once and that bit set,
    // so 3 makes 0x7.
    const int32_t ints[] = {0, 1, -1, 3, 1000, (1 << 30) - 1, -(1 << 30)};
    for (int32_t i : ints) {
        char what[64];
        jsid id = INT_TO_JSID(i);
        std::snprintf(what, sizeof what, "INT_TO_JSID(%d)", i);
        bits(what, id);
        std::snprintf(what, sizeof what, "JSID_TO_INT(INT_TO_JSID(%d))", i);
        number(what, JSID_TO_INT(id));
        std::snprintf(what, sizeof what, "JSID_IS_INT/STRING/VOID(INT_TO_JSID(%d))", i);
        std::printf("%s = %d %d %d\n", what, !!JSID_IS_INT(id), !!JSID_IS_STRING(id),
                    !!JSID_IS_VOID(id));
    }
    // An interned string's id is its address.
    for (uintptr_t p : fake_addresses) {
        jsid id;
        // The address is copied in as it stands since no engine is linked to intern a string.
        // Being 8-byte aligned, it has its low three bits clear, which is the string tag.
        std::memcpy(&id, &p, sizeof id);
        char what[80];
        std::snprintf(what, sizeof what, "JSID_IS_INT/STRING/VOID(string id 0x%llx)",
                      (unsigned long long)p);
        std::printf("%s = %d %d %d\n", what, !!JSID_IS_INT(id), !!JSID_IS_STRING(id),
                    !!JSID_IS_VOID(id));
        std::snprintf(what, sizeof what, "JSID_TO_STRING(string id 0x%llx)", (unsigned long long)p);
        pointer(what, JSID_TO_STRING(id));
    }
}

// Where a native's vp macros read and write, and what the function table
// initializers put in a JSFunctionSpec.
void natives()
{
    // Four different ints fill the slots, so that a later change to one of them can be told apart
    // from the rest.
    jsval vp[4] = {INT_TO_JSVAL(10), INT_TO_JSVAL(11), INT_TO_JSVAL(12), INT_TO_JSVAL(13)};
    // The macros take a context but do not use it, so null will do; the cast to void keeps the
    // compiler from warning about an unused variable.
    JSContext *cx = nullptr;
    (void)cx;
    // These differences count jsval slots, not bytes. In 1.8.5 the arguments begin at slot 2,
    // after the callee and this, while callee and return value share slot 0.
    number("JS_ARGV(cx, vp) - vp", JS_ARGV(cx, vp) - vp);
    number("&JS_CALLEE(cx, vp) - vp", &JS_CALLEE(cx, vp) - vp);
    number("&JS_RVAL(cx, vp) - vp", &JS_RVAL(cx, vp) - vp);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    // All slots started as ints, so a 1 marks a slot that JS_SET_RVAL wrote, and a stray write
    // elsewhere would show as well.
    for (int i = 0; i < 4; i++) {
        char what[64];
        std::snprintf(what, sizeof what, "vp[%d] after JS_SET_RVAL(cx, vp, JSVAL_VOID) is void", i);
        number(what, !!JSVAL_IS_VOID(vp[i]));
    }

    // The two initializers get different names, counts and flags so their fields cannot be
    // confused. Any bits a macro adds to the flags it was given show up in the printed value.
    const JSFunctionSpec fs[] = {JS_FS("f", nullptr, 2, JSPROP_ENUMERATE),
                                 JS_FN("g", nullptr, 3, JSPROP_READONLY | JSFUN_CONSTRUCTOR),
                                 JS_FS_END};
    for (const JSFunctionSpec &f : fs) {
        // The terminator has a null name, which must not reach %s, hence "(end)". The casts match
        // %u and %x whatever integer types the header gives the fields.
        std::printf("JSFunctionSpec %s = call %p nargs %u flags 0x%x\n", f.name ? f.name : "(end)",
                    reinterpret_cast<const void *>(f.call), unsigned(f.nargs), unsigned(f.flags));
    }
}

// The # operator turns the argument into the label, so label and measured type cannot drift apart.
#define SIZE(T)     number("sizeof(" #T ")", sizeof(T))
// Casting -1 gives a negative number only in a signed type; for uint16 it becomes 65535, so the
// line prints 0.
#define SIGNED(T)   number("signed(" #T ")", (T)-1 < (T)0)
#define FIELD(T, f) number("offsetof(" #T ", " #f ")", offsetof(T, f))

// Sizes and offsets are fixed into a module when it is compiled, so a field that moved would be
// read from the wrong place without any error. There is no "missing" fallback here: a type or
// field absent from a header stops the build.
void layouts()
{
    SIZE(jsval);
    SIZE(jsid);
    SIZE(JSBool);
    SIZE(jsdouble);
    SIZE(jschar);
    SIZE(jsint);
    SIZE(uintN);
    SIZE(jsword);
    SIZE(jsuword);
    SIGNED(jsval);
    SIGNED(jsid);
    SIGNED(JSBool);
    SIGNED(jschar);
    SIGNED(jsint);
    SIGNED(jsuint);
    SIGNED(jsword);
    SIGNED(int8);
    SIGNED(uint16);
    // Extensions fill this struct by position in static tables, so the order of the fields matters
    // as much as the total size.
    SIZE(JSClass);
    FIELD(JSClass, name);
    FIELD(JSClass, flags);
    FIELD(JSClass, addProperty);
    FIELD(JSClass, delProperty);
    FIELD(JSClass, getProperty);
    FIELD(JSClass, setProperty);
    FIELD(JSClass, enumerate);
    FIELD(JSClass, resolve);
    FIELD(JSClass, convert);
    FIELD(JSClass, finalize);
    FIELD(JSClass, reserved0);
    FIELD(JSClass, checkAccess);
    FIELD(JSClass, call);
    FIELD(JSClass, construct);
    FIELD(JSClass, xdrObject);
    FIELD(JSClass, hasInstance);
    FIELD(JSClass, mark);
    FIELD(JSClass, reserved1);
    FIELD(JSClass, reserved);
    SIZE(JSPropertySpec);
    FIELD(JSPropertySpec, name);
    FIELD(JSPropertySpec, tinyid);
    FIELD(JSPropertySpec, flags);
    FIELD(JSPropertySpec, getter);
    FIELD(JSPropertySpec, setter);
    SIZE(JSFunctionSpec);
    FIELD(JSFunctionSpec, name);
    FIELD(JSFunctionSpec, call);
    FIELD(JSFunctionSpec, nargs);
    FIELD(JSFunctionSpec, flags);
    // Here the direction is reversed: the engine fills the report and a module's error reporter
    // reads it.
    SIZE(JSErrorReport);
    FIELD(JSErrorReport, filename);
    FIELD(JSErrorReport, lineno);
    FIELD(JSErrorReport, linebuf);
    FIELD(JSErrorReport, tokenptr);
    FIELD(JSErrorReport, uclinebuf);
    FIELD(JSErrorReport, uctokenptr);
    FIELD(JSErrorReport, flags);
    FIELD(JSErrorReport, errorNumber);
    FIELD(JSErrorReport, ucmessage);
    FIELD(JSErrorReport, messageArgs);
}

// # keeps the name as written while the value is expanded, so the label is the source spelling.
// Hex makes a differing flag bit easy to spot.
#define CONSTANT(c)   hex(#c, (unsigned long long)(c))
// Signed decimal, because an enumerator may be negative: JSVERSION_UNKNOWN prints as -1 rather
// than a row of f digits.
#define ENUMERATOR(c) number(#c, (long long)(c))

// Modules carry these numbers as compiled, so a header that changes one would make the same source
// ask the engine for something else.
void constants()
{
    CONSTANT(JS_TRUE);
    CONSTANT(JS_FALSE);
    ENUMERATOR(JSTYPE_VOID);
    ENUMERATOR(JSTYPE_OBJECT);
    ENUMERATOR(JSTYPE_FUNCTION);
    ENUMERATOR(JSTYPE_STRING);
    ENUMERATOR(JSTYPE_NUMBER);
    ENUMERATOR(JSTYPE_BOOLEAN);
    ENUMERATOR(JSTYPE_NULL);
    ENUMERATOR(JSTYPE_XML);
    ENUMERATOR(JSTYPE_LIMIT);
    CONSTANT(JSPROP_ENUMERATE);
    CONSTANT(JSPROP_READONLY);
    CONSTANT(JSPROP_PERMANENT);
    CONSTANT(JSPROP_GETTER);
    CONSTANT(JSPROP_SETTER);
    CONSTANT(JSPROP_SHARED);
    CONSTANT(JSPROP_INDEX);
    CONSTANT(JSPROP_SHORTID);
    CONSTANT(JSFUN_LAMBDA);
    CONSTANT(JSFUN_HEAVYWEIGHT);
    CONSTANT(JSFUN_CONSTRUCTOR);
    CONSTANT(JSFUN_STUB_GSOPS);
#ifdef JSFUN_GENERIC_NATIVE
    CONSTANT(JSFUN_GENERIC_NATIVE);
#else
    // The text must equal what CONSTANT would have printed as the label, or the comparison would
    // see a different name instead of a missing value.
    missing("JSFUN_GENERIC_NATIVE");
#endif
    CONSTANT(JSCLASS_HAS_PRIVATE);
    CONSTANT(JSCLASS_NEW_ENUMERATE);
    CONSTANT(JSCLASS_NEW_RESOLVE);
    CONSTANT(JSCLASS_PRIVATE_IS_NSISUPPORTS);
    CONSTANT(JSCLASS_IS_GLOBAL);
    CONSTANT(JSCLASS_GLOBAL_FLAGS);
#ifdef JSCLASS_HAS_RESERVED_SLOTS
    // The macro packs a slot count into the class flags. 0 and 255 are the ends of its 8-bit
    // field, and the values between show how far the count is shifted.
    CONSTANT(JSCLASS_HAS_RESERVED_SLOTS(0));
    CONSTANT(JSCLASS_HAS_RESERVED_SLOTS(1));
    CONSTANT(JSCLASS_HAS_RESERVED_SLOTS(3));
    CONSTANT(JSCLASS_HAS_RESERVED_SLOTS(255));
    // Combined with another flag, to show that the slot count does not overlap the private bit.
    CONSTANT(JSCLASS_HAS_PRIVATE | JSCLASS_HAS_RESERVED_SLOTS(2));
#else
    missing("JSCLASS_HAS_RESERVED_SLOTS(0)");
    missing("JSCLASS_HAS_RESERVED_SLOTS(1)");
    missing("JSCLASS_HAS_RESERVED_SLOTS(3)");
    missing("JSCLASS_HAS_RESERVED_SLOTS(255)");
    missing("JSCLASS_HAS_PRIVATE | JSCLASS_HAS_RESERVED_SLOTS(2)");
#endif
    CONSTANT(JSREPORT_ERROR);
    CONSTANT(JSREPORT_WARNING);
    CONSTANT(JSREPORT_EXCEPTION);
    CONSTANT(JSREPORT_STRICT);
    CONSTANT(JSOPTION_STRICT);
    CONSTANT(JSOPTION_WERROR);
    CONSTANT(JSOPTION_VAROBJFIX);
    CONSTANT(JSOPTION_PRIVATE_IS_NSISUPPORTS);
    CONSTANT(JSOPTION_COMPILE_N_GO);
    CONSTANT(JSOPTION_ATLINE);
    CONSTANT(JSOPTION_XML);
    CONSTANT(JSOPTION_DONT_REPORT_UNCAUGHT);
    CONSTANT(JSOPTION_RELIMIT);
    CONSTANT(JSOPTION_ANONFUNFIX);
    CONSTANT(JSOPTION_JIT);
    CONSTANT(JSOPTION_NO_SCRIPT_RVAL);
    CONSTANT(JSOPTION_UNROOTED_GLOBAL);
    CONSTANT(JSOPTION_METHODJIT);
    CONSTANT(JSOPTION_PROFILING);
    CONSTANT(JSOPTION_METHODJIT_ALWAYS);
    // These masks are built from other options, so a difference here may only repeat one in an
    // option above.
    CONSTANT(JSCOMPILEOPTION_MASK);
    CONSTANT(JSRUNOPTION_MASK);
    CONSTANT(JSALLOPTION_MASK);
    // A macro that computes its result: seventeen low bits set, 0x1ffff.
    CONSTANT(JS_BITMASK(17));
    ENUMERATOR(JSVERSION_1_0);
    ENUMERATOR(JSVERSION_1_1);
    ENUMERATOR(JSVERSION_1_2);
    ENUMERATOR(JSVERSION_1_3);
    ENUMERATOR(JSVERSION_1_4);
    ENUMERATOR(JSVERSION_ECMA_3);
    ENUMERATOR(JSVERSION_1_5);
    ENUMERATOR(JSVERSION_1_6);
    ENUMERATOR(JSVERSION_1_7);
    ENUMERATOR(JSVERSION_1_8);
    ENUMERATOR(JSVERSION_ECMA_5);
    ENUMERATOR(JSVERSION_DEFAULT);
    ENUMERATOR(JSVERSION_UNKNOWN);
    ENUMERATOR(JSVERSION_LATEST);
}

} // namespace

// Takes no input and runs the sections in a fixed order, so the two outputs line up. The exit
// status is 0 whatever the values are; judging them is left to the comparison.
int main()
{
    values();
    handed_over();
    ids();
    natives();
    layouts();
    constants();
    return 0;
}
