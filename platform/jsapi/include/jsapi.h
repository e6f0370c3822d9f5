/*
 * jsapi.h -- the SpiderMonkey 1.8.5 embedding API, as this project serves it.
 *
 * Code written against SpiderMonkey 1.8.5 compiles against this header
 * unchanged: the types, macros and functions carry 1.8.5's names and
 * signatures.  The library behind it (libjs185) runs them on SpiderMonkey
 * 102 and gives them 1.8.5's meaning: objects never move, collection is a
 * full mark and sweep, roots are taken by address, values a call hands out
 * stay alive until the native, hook or request bracket that made the call
 * returns, class getProperty/setProperty hooks run where 1.8.5 ran them
 * (a table property's with its tiny id), and numbers reach natives and
 * hooks as the engine holds them.  A value handed out outside every native, hook and request is kept until
 * the next JS_GC made outside every one of them: hold it longer by a root.
 *
 *     JSContext *cx = JS_NewContext(rt, 8192);
 *     JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &global_class, NULL);
 *
 * The ABI is 1.8.5's, 64-bit: jsval carries 1.8.5's bits (JS_PUNBOX64: a
 * double, or tag 0x1FFF0 | type above a 47-bit payload), jsid its ids, and
 * every type, struct layout, constant and macro this header shares with
 * 1.8.5's public headers has 1.8.5's value, so a module built against it
 * is right for an application whose engine is SpiderMonkey 1.8.5 itself.
 * The library converts values to and from 102's at its boundary (natives'
 * vp, hook slots, out-parameters, vectors, roots, exceptions); a symbol or
 * BigInt, which 1.8.5 had not, crosses as MAGIC (see the jsval bits).
 *
 * Not offered at all (code calling these fails to compile): the rest of
 * 1.8.5's API, among it JS_GetReservedSlot and friends, JS_ConvertArguments,
 * the UC (two-byte) variants, JS_CompileFunction, principals, JSXDR, the
 * debugger API, watchpoints, E4X, JS_SetOperationCallback and threads other
 * than the one that made the runtime -- the module and its tests never
 * needed them.  Engine-internal headers (jscntxt.h, jsobj.h, ...) are not
 * given either: their structures do not exist over SpiderMonkey 102.
 *
 * Where the behaviour still differs from 1.8.5, and why:
 *  - Class hooks.  getProperty and setProperty run as 1.8.5 ran them: for a
 *    property whose op is null (JS_DefineProperty(ies), JS_DefineFunction(s)
 *    without JSFUN_STUB_GSOPS, script-added ones), for a missing property,
 *    never for a property with an op of its own nor for one found on an
 *    object of another class (Object.prototype).  delProperty runs on each
 *    delete, addProperty when a property is added (before setProperty),
 *    resolve before an own property is looked up (it may define it lazily),
 *    enumerate before for-in, Object.keys and JSON list the properties,
 *    convert when an instance is converted to a primitive (JSTYPE_VOID,
 *    _STRING or _NUMBER; an object left in *vp means the ordinary valueOf
 *    and toString), call and construct when an instance is called (its
 *    typeof is then "function"), hasInstance for `v instanceof instance`.
 *    A class setting checkAccess, xdrObject or mark, or JSCLASS_NEW_RESOLVE
 *    or JSCLASS_NEW_ENUMERATE (their other signatures), is refused by
 *    JS_InitClass and JS_NewObject with a reported error naming the hook
 *    (the stubs count as unset): 102 gives the layer no place to run them.
 *    A global's class may set no hook but finalize (a global is no proxy).
 *  - Ids, as in 1.8.5: a JSPropertySpec entry's ops, its own or the class's,
 *    get INT_TO_JSID(tinyid); once an assignment through an instance gives
 *    the instance its own copy of a prototype's entry, that copy's hooks
 *    get the name; a JSPROP_SHARED entry keeps its tiny id and stores
 *    nothing.  Other properties' hooks get their names, an index an int
 *    id, so a hook cannot tell api[1] from tiny id 1 (nor could 1.8.5's).
 *    What differs: the class's hooks get the name for a table given to
 *    JS_DefineProperties on an instance (102 has no shortids: the layer
 *    keeps each class's table ids for its prototypes only).
 *  - setProperty's strict argument is always JS_FALSE: 102 does not tell a
 *    proxy trap or accessor whether the assigning code is strict.  Strict
 *    code still gets its TypeError for a read-only property.
 *  - Failures, as in 1.8.5: while a script runs, a failed call leaves its
 *    exception pending for the caller.  Outside every script, a failed
 *    JS_EvaluateScript, JS_ExecuteScript, JS_CompileScript or
 *    JS_CallFunction* reports its exception and clears it (unless
 *    JSOPTION_DONT_REPORT_UNCAUGHT); any other call leaves an exception
 *    thrown by script code it ran (a getter, a toString) or set by the
 *    host pending, and reports an error raised while no script ran (a value
 *    of the wrong type, a hook's JS_ReportError, calling a value that is no
 *    function) at once, whatever the options.  102 raises every error as a
 *    pending exception; the layer tells one raised outside script code by
 *    its missing stack.  What differs: natives and hooks count as running
 *    script (JS_IsRunning), where 1.8.5 counted script frames only, so a
 *    script-running call made in a hook that a host's call ran leaves its
 *    exception pending rather than reporting it.
 *  - Symbol-keyed properties, which 1.8.5 did not have, run no property hook.
 *    A symbol or BigInt value reaches 1.8.5 code as MAGIC (primitive, not
 *    a GC thing, JS_TypeOfValue JSTYPE_VOID) and comes back as itself.
 *  - Reads and writes made on a class prototype itself (not through an
 *    instance) run no hook: prototypes are plain objects, so that lookups
 *    through instances stay fast.
 *  - An instance of a class with hooks keeps the prototype it was made
 *    with for its property lookups: a script's `__proto__ =` or
 *    Object.setPrototypeOf changes what Object.getPrototypeOf answers, not
 *    where its reads look (the instance is a proxy whose target's
 *    prototype stays).
 *  - A property with ops keeps one value slot where it was defined, and its
 *    ops keep their id; 1.8.5 gave an object that inherits it and assigns
 *    it a shadowing copy with the class's ops, which get the name.  Such a
 *    property reads as an accessor to Object.getOwnPropertyDescriptor.
 *  - What a getProperty hook leaves in *vp is the value of that read only.
 *    1.8.5 also stored it in the property's slot (for a table property on
 *    the prototype: the one slot every instance reads through), so the
 *    next read through any instance started from it.  Storing it would
 *    cost a redefinition of a read-only prototype property on every read
 *    the hook answers; code that wants a value kept stores it itself.
 *  - Numbers: what the engine holds reaches natives, hooks and the host,
 *    as in 1.8.5 (Math.sqrt(16) a double, 2.5 * 2 an int).  Where 102
 *    holds another kind than 1.8.5 did, that kind arrives: code hot enough
 *    for 102's JIT can keep an integral result of double arithmetic as a
 *    double (1.8.5 stored an int), negating an integral double gives an int
 *    (-Math.pow(2, 31)), and Date's getTime gives a double.
 *  - JS_EvaluateScript with an object as scope puts the script's var and
 *    function declarations on that object, as 1.8.5 did, also with
 *    JSOPTION_VAROBJFIX (1.8.5 put them on the global then: 102 chooses
 *    the object that holds them).  On an instance of a class with hooks the
 *    declaration runs setProperty, which 1.8.5 did not.
 *  - Messages are 102's texts: a syntax error names what was expected
 *    (1.8.5 said "syntax error"); a bad regular expression literal is a
 *    SyntaxError at its line, where 1.8.5 reported a plain error (flags 0,
 *    line 0).
 *  - JSFUN_GENERIC_NATIVE is accepted and makes no static copy of the
 *    method; JSCLASS_HAS_RESERVED_SLOTS is accepted and gives no slots.
 *  - JS_SetVersion keeps the version; scripts run in 102's language.  Every
 *    global shares one compartment, so compartment entry changes nothing.
 *  - A script object keeps its text and runs it again on each
 *    JS_ExecuteScript (102's compiled scripts are not values to hold).
 *  - C strings as UTF-8 (JS_SetCStringsAreUTF8): an uncaught exception
 *    whose message holds a lone surrogate is reported with U+FFFD in its
 *    place (102's UTF-8), where 1.8.5 reported only "bad surrogate
 *    character 0x...".  A JS_ReportError message whose bytes are no UTF-8
 *    reaches the reporter as it is, or inside a native or hook becomes an
 *    Error of those bytes read as Latin-1; 1.8.5 reported the decoding
 *    error first, and inside a native threw it (the script caught "buffer
 *    too small") while the message went to the reporter.  A JSPropertySpec
 *    name with characters above U+00FF is an unpinned atom (102 pins only
 *    one-byte text), so its tiny id is found by the atom only while the
 *    prototype holding it lives.
 *
 * Modes: by default this header sees no header of SpiderMonkey 102 and
 * declares everything at global scope with C linkage.  The layer's own
 * units define JS185_LAYER and include it after 102's headers: then every
 * declaration lands in namespace js185 (JSContext there is the layer's own
 * per-script-object record; JSObject and JSString are the engine's) and
 * the macros that 102 also defines are left out.
 */
#ifndef JS185_JSAPI_H
#define JS185_JSAPI_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(JS185_LAYER)
#define JS185_BEGIN namespace js185 {
#define JS185_END   }
/* Layer units give each function its 1.8.5 symbol name with an asm label. */
#define JS185_SYM(name) __asm__(#name)
#elif defined(__cplusplus)
#define JS185_BEGIN extern "C" {
#define JS185_END   }
#define JS185_SYM(name)
#else
#define JS185_BEGIN
#define JS185_END
#define JS185_SYM(name)
#endif

/* The C++ classes sit outside the C linkage block. */
#if defined(JS185_LAYER)
#define JS185_BEGIN_CXX namespace js185 {
#define JS185_END_CXX   }
#else
#define JS185_BEGIN_CXX
#define JS185_END_CXX
#endif

#if !defined(JS185_LAYER)
#define JS_PUBLIC_API(t) t
#define JS_FRIEND_API(t) t
#endif

#if defined(JS185_LAYER)
struct JSObject;
struct JSString;
struct JSFunction;
struct JSRuntime;
#endif

JS185_BEGIN

/* ---- basic types ---------------------------------------------------- */

typedef int JSIntn;
typedef unsigned int JSUintn;
typedef JSIntn intN;
typedef JSUintn uintN;
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef int32_t jsint;
typedef uint32_t jsuint;
typedef double jsdouble;
typedef uint16_t jschar;
typedef intptr_t jsword;
typedef uintptr_t jsuword;
typedef JSIntn JSBool;

#define JS_TRUE  1
#define JS_FALSE 0

#if defined(JS185_LAYER)
using ::JSFunction;
using ::JSObject;
using ::JSRuntime;
using ::JSString;
struct JSContext; /* the layer's per-script-object context record */
#else
typedef struct JSContext JSContext;
typedef struct JSObject JSObject;
typedef struct JSString JSString;
typedef struct JSFunction JSFunction;
typedef struct JSRuntime JSRuntime;
#endif
struct JSPrincipals;
struct JSScript;
struct JSFlatString;
struct JSCrossCompartmentCall;
typedef struct JSScript JSScript;
typedef struct JSFlatString JSFlatString;
typedef struct JSCrossCompartmentCall JSCrossCompartmentCall;
struct JSXDRState;
struct JSTracer;
struct JSErrorReport;
typedef struct JSPrincipals JSPrincipals;
typedef struct JSXDRState JSXDRState;
typedef struct JSTracer JSTracer;
typedef struct JSErrorReport JSErrorReport;

/* A value: 1.8.5's names over SpiderMonkey 102's 64-bit boxing. */
typedef uint64_t jsval;
/* A property id: bit-identical to 102's property key (string, int, symbol). */
typedef jsword jsid;

typedef enum JSType {
    JSTYPE_VOID,     /* undefined */
    JSTYPE_OBJECT,   /* object */
    JSTYPE_FUNCTION, /* function */
    JSTYPE_STRING,   /* string */
    JSTYPE_NUMBER,   /* number */
    JSTYPE_BOOLEAN,  /* boolean */
    JSTYPE_NULL,     /* null */
    JSTYPE_XML,      /* xml object (never given) */
    JSTYPE_LIMIT
} JSType;

/* Language versions; SpiderMonkey 102 runs one language whatever is set. */
typedef enum JSVersion {
    JSVERSION_1_0 = 100,
    JSVERSION_1_1 = 110,
    JSVERSION_1_2 = 120,
    JSVERSION_1_3 = 130,
    JSVERSION_1_4 = 140,
    JSVERSION_ECMA_3 = 148,
    JSVERSION_1_5 = 150,
    JSVERSION_1_6 = 160,
    JSVERSION_1_7 = 170,
    JSVERSION_1_8 = 180,
    JSVERSION_ECMA_5 = 185,
    JSVERSION_DEFAULT = 0,
    JSVERSION_UNKNOWN = -1,
    JSVERSION_LATEST = JSVERSION_ECMA_5
} JSVersion;

typedef enum JSAccessMode {
    JSACC_PROTO = 0,
    JSACC_PARENT = 1,
    JSACC_WATCH = 3,
    JSACC_READ = 4,
    JSACC_WRITE = 8,
    JSACC_LIMIT
} JSAccessMode;

/* ---- jsval bits ------------------------------------------------------ */

/* 1.8.5's 64-bit encoding: a jsval is a double, or a 17-bit tag
 * 0x1FFF0 | type above a 47-bit payload (an int32, a boolean, a pointer).
 * These are the bits the application's engine hands a module, so every
 * macro below is compiled into the module with exactly 1.8.5's meaning. */
#define JS185_TAG_SHIFT          47
#define JS185_TAG_MAX_DOUBLE     0x1FFF0u
#define JS185_TAG_INT32          (JS185_TAG_MAX_DOUBLE | 0x01u)
#define JS185_TAG_UNDEFINED      (JS185_TAG_MAX_DOUBLE | 0x02u)
#define JS185_TAG_BOOLEAN        (JS185_TAG_MAX_DOUBLE | 0x03u)
#define JS185_TAG_MAGIC          (JS185_TAG_MAX_DOUBLE | 0x04u)
#define JS185_TAG_STRING         (JS185_TAG_MAX_DOUBLE | 0x05u)
#define JS185_TAG_NULL           (JS185_TAG_MAX_DOUBLE | 0x06u)
#define JS185_TAG_OBJECT         (JS185_TAG_MAX_DOUBLE | 0x07u)
#define JS185_PAYLOAD_MASK       ((((uint64_t)1) << JS185_TAG_SHIFT) - 1)
#define JS185_SHIFTED(tag)       (((uint64_t)(tag)) << JS185_TAG_SHIFT)
#define JS185_SHIFTED_MAX_DOUBLE (JS185_SHIFTED(JS185_TAG_MAX_DOUBLE) | 0xFFFFFFFFu)

/*
 * Values 1.8.5 had no type for cross with the MAGIC tag, which no 1.8.5
 * value a native or hook sees carries (JSVAL_IS_PRIMITIVE is true,
 * JSVAL_IS_GCTHING false, JS_TypeOfValue gives JSTYPE_VOID): a symbol as
 * MAGIC | its address, a BigInt as MAGIC | its address | 1.  The layer
 * turns them back into the same symbol or BigInt when they return, and
 * traces them in a rooted jsval, so nothing is lost.  The engine's own
 * markers (a constructor call's `this`) are MAGIC with a payload below
 * 4096, 0 for a constructor call, as 1.8.5 gave it.
 */

static inline uint32_t JS185_TagOf(jsval v) { return (uint32_t)(v >> JS185_TAG_SHIFT); }

static inline JSBool JSVAL_IS_NULL(jsval v) { return v == JS185_SHIFTED(JS185_TAG_NULL); }
static inline JSBool JSVAL_IS_VOID(jsval v) { return v == JS185_SHIFTED(JS185_TAG_UNDEFINED); }
static inline JSBool JSVAL_IS_INT(jsval v) { return JS185_TagOf(v) == JS185_TAG_INT32; }
static inline jsint JSVAL_TO_INT(jsval v) { return (jsint)(uint32_t)v; }
static inline jsval INT_TO_JSVAL(int32 i) { return JS185_SHIFTED(JS185_TAG_INT32) | (uint32_t)i; }
static inline JSBool JSVAL_IS_DOUBLE(jsval v) { return v <= JS185_SHIFTED_MAX_DOUBLE; }
static inline jsdouble JSVAL_TO_DOUBLE(jsval v)
{
    jsdouble d;
    memcpy(&d, &v, sizeof d);
    return d;
}
static inline jsval DOUBLE_TO_JSVAL(jsdouble d)
{
    jsval v;
    if (d != d) {
        v = 0x7FF8000000000000ull; /* the canonical NaN */
        return v;
    }
    memcpy(&v, &d, sizeof v);
    return v;
}
static inline jsval UINT_TO_JSVAL(uint32 i)
{
    return i <= 0x7fffffffu ? INT_TO_JSVAL((int32)i) : DOUBLE_TO_JSVAL((jsdouble)i);
}
static inline JSBool JSVAL_IS_NUMBER(jsval v) { return v < JS185_SHIFTED(JS185_TAG_UNDEFINED); }
static inline JSBool JSVAL_IS_STRING(jsval v) { return JS185_TagOf(v) == JS185_TAG_STRING; }
static inline JSString *JSVAL_TO_STRING(jsval v)
{
    return (JSString *)(uintptr_t)(v & JS185_PAYLOAD_MASK);
}
static inline jsval STRING_TO_JSVAL(JSString *s)
{
    return JS185_SHIFTED(JS185_TAG_STRING) | (uint64_t)(uintptr_t)s;
}
/* As in 1.8.5, null counts as an object value (JSVAL_TO_OBJECT gives NULL). */
static inline JSBool JSVAL_IS_OBJECT(jsval v) { return v >= JS185_SHIFTED(JS185_TAG_NULL); }
static inline JSObject *JSVAL_TO_OBJECT(jsval v)
{
    return (JSObject *)(uintptr_t)(v & JS185_PAYLOAD_MASK);
}
static inline jsval OBJECT_TO_JSVAL(JSObject *o)
{
    return o ? (JS185_SHIFTED(JS185_TAG_OBJECT) | (uint64_t)(uintptr_t)o)
             : JS185_SHIFTED(JS185_TAG_NULL);
}
static inline JSBool JSVAL_IS_BOOLEAN(jsval v) { return JS185_TagOf(v) == JS185_TAG_BOOLEAN; }
static inline JSBool JSVAL_TO_BOOLEAN(jsval v) { return (JSBool)(uint32_t)v; }
static inline jsval BOOLEAN_TO_JSVAL(JSBool b)
{
    return JS185_SHIFTED(JS185_TAG_BOOLEAN) | (uint32_t)b;
}
static inline JSBool JSVAL_IS_PRIMITIVE(jsval v) { return v < JS185_SHIFTED(JS185_TAG_OBJECT); }
/* Strings, objects and (as in 1.8.5) null. */
static inline JSBool JSVAL_IS_GCTHING(jsval v) { return v >= JS185_SHIFTED(JS185_TAG_STRING); }
static inline void *JSVAL_TO_GCTHING(jsval v)
{
    return (void *)(uintptr_t)(v & JS185_PAYLOAD_MASK);
}
/* A pointer (2-byte aligned) kept as a double, which no collector reads. */
static inline jsval PRIVATE_TO_JSVAL(void *p) { return (uint64_t)(uintptr_t)p >> 1; }
static inline void *JSVAL_TO_PRIVATE(jsval v) { return (void *)(uintptr_t)(v << 1); }

#define JSVAL_NULL  JS185_SHIFTED(JS185_TAG_NULL)
#define JSVAL_VOID  JS185_SHIFTED(JS185_TAG_UNDEFINED)
#define JSVAL_ZERO  (JS185_SHIFTED(JS185_TAG_INT32) | 0)
#define JSVAL_ONE   (JS185_SHIFTED(JS185_TAG_INT32) | 1)
#define JSVAL_FALSE (JS185_SHIFTED(JS185_TAG_BOOLEAN) | JS_FALSE)
#define JSVAL_TRUE  (JS185_SHIFTED(JS185_TAG_BOOLEAN) | JS_TRUE)
#if !defined(JS185_LAYER)
#define JSVAL_INT_BITS 32
#define JSVAL_INT_MIN  ((jsint)0x80000000)
#define JSVAL_INT_MAX  ((jsint)0x7fffffff)
#endif

/* ---- jsid bits ------------------------------------------------------- */

/* 1.8.5's ids: an interned string's address, or an int shifted left above
 * a 1 bit (sign-extended, as 1.8.5 made them).  The layer hands hooks no
 * other kind (symbol-keyed properties run no hook). */
#define JSID_TYPE_STRING                0x0
#define JSID_TYPE_INT                   0x1
#define JSID_TYPE_VOID                  0x2
#define JSID_TYPE_OBJECT                0x4
#define JSID_TYPE_DEFAULT_XML_NAMESPACE 0x6
#define JSID_TYPE_MASK                  0x7

static inline JSBool JSID_IS_STRING(jsid id) { return (id & JSID_TYPE_MASK) == JSID_TYPE_STRING; }
static inline JSString *JSID_TO_STRING(jsid id) { return (JSString *)id; }
static inline JSBool JSID_IS_ZERO(jsid id) { return id == 0; }
static inline JSBool JSID_IS_INT(jsid id) { return (id & JSID_TYPE_INT) != 0; }
static inline int32 JSID_TO_INT(jsid id) { return ((int32)id) >> 1; }
#define JSID_INT_MIN (-(1 << 30))
#define JSID_INT_MAX ((1 << 30) - 1)
static inline JSBool INT_FITS_IN_JSID(int32 i)
{
    return (uint32)i - (uint32)JSID_INT_MIN <= (uint32)(JSID_INT_MAX - JSID_INT_MIN);
}
static inline jsid INT_TO_JSID(int32 i) { return (jsid)(int32)(((uint32)i << 1) | JSID_TYPE_INT); }
static inline JSBool JSID_IS_VOID(jsid id) { return id == JSID_TYPE_VOID; }
#define JSID_VOID ((jsid)JSID_TYPE_VOID)

/* ---- callbacks and class records -------------------------------------- */

typedef JSBool (*JSPropertyOp)(JSContext *cx, JSObject *obj, jsid id, jsval *vp);
typedef JSBool (*JSStrictPropertyOp)(JSContext *cx, JSObject *obj, jsid id, JSBool strict,
                                     jsval *vp);
typedef JSBool (*JSEnumerateOp)(JSContext *cx, JSObject *obj);
typedef JSBool (*JSResolveOp)(JSContext *cx, JSObject *obj, jsid id);
typedef JSBool (*JSConvertOp)(JSContext *cx, JSObject *obj, JSType type, jsval *vp);
typedef void (*JSFinalizeOp)(JSContext *cx, JSObject *obj);
typedef JSBool (*JSCheckAccessOp)(JSContext *cx, JSObject *obj, jsid id, JSAccessMode mode,
                                  jsval *vp);
typedef JSBool (*JSNative)(JSContext *cx, uintN argc, jsval *vp);
typedef JSBool (*JSXDRObjectOp)(JSXDRState *xdr, JSObject **objp);
typedef JSBool (*JSHasInstanceOp)(JSContext *cx, JSObject *obj, const jsval *v, JSBool *bp);
typedef uint32 (*JSMarkOp)(JSContext *cx, JSObject *obj, void *arg);
typedef void (*JSClassInternal)(void);
typedef void (*JSErrorReporter)(JSContext *cx, const char *message, JSErrorReport *report);

struct JSClass;
struct JSClass {
    const char *name;
    uint32 flags;

    /* Mandatory non-null function pointer members. */
    JSPropertyOp addProperty;
    JSPropertyOp delProperty;
    JSPropertyOp getProperty;
    JSStrictPropertyOp setProperty;
    JSEnumerateOp enumerate;
    JSResolveOp resolve;
    JSConvertOp convert;
    JSFinalizeOp finalize;

    /* Optionally non-null members start here. */
    JSClassInternal reserved0;
    JSCheckAccessOp checkAccess;
    JSNative call;
    JSNative construct;
    JSXDRObjectOp xdrObject;
    JSHasInstanceOp hasInstance;
    JSMarkOp mark;

    JSClassInternal reserved1;
    void *reserved[19];
};
typedef struct JSClass JSClass;

#define JSCLASS_HAS_PRIVATE            (1 << 0)
#define JSCLASS_NEW_ENUMERATE          (1 << 1)
#define JSCLASS_NEW_RESOLVE            (1 << 2)
#define JSCLASS_PRIVATE_IS_NSISUPPORTS (1 << 3)
/* JSCLASS_GLOBAL_FLAGS by a name of this header's own, for code that also
 * sees SpiderMonkey 102's headers (whose JSCLASS_GLOBAL_FLAGS differs). */
#define JSCLASS_GLOBAL_FLAGS_185 0x47b00
#if !defined(JS185_LAYER)
/* Reserved slots are accepted in a class's flags and not offered
 * (JS_GetReservedSlot is not served). */
#define JSCLASS_RESERVED_SLOTS_SHIFT 8
#define JSCLASS_RESERVED_SLOTS_WIDTH 8
#define JSCLASS_RESERVED_SLOTS_MASK  JS_BITMASK(JSCLASS_RESERVED_SLOTS_WIDTH)
#define JSCLASS_HAS_RESERVED_SLOTS(n)                                                              \
    (((n)&JSCLASS_RESERVED_SLOTS_MASK) << JSCLASS_RESERVED_SLOTS_SHIFT)
#define JSCLASS_RESERVED_SLOTS(clasp)                                                              \
    (((clasp)->flags >> JSCLASS_RESERVED_SLOTS_SHIFT) & JSCLASS_RESERVED_SLOTS_MASK)
#define JSCLASS_HIGH_FLAGS_SHIFT (JSCLASS_RESERVED_SLOTS_SHIFT + JSCLASS_RESERVED_SLOTS_WIDTH)
#define JSCLASS_IS_GLOBAL        (1 << (JSCLASS_HIGH_FLAGS_SHIFT + 2))
/* Flags of a class for JS_NewCompartmentAndGlobalObject: 1.8.5's, a global
 * and slots for its 39 standard classes (three each) and six more.  Any
 * class serves here. */
#define JSCLASS_GLOBAL_FLAGS (JSCLASS_IS_GLOBAL | JSCLASS_HAS_RESERVED_SLOTS(39 * 3 + 6))
#endif
#define JSCLASS_NO_INTERNAL_MEMBERS                                                                \
    0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
#define JSCLASS_NO_OPTIONAL_MEMBERS 0, 0, 0, 0, 0, 0, 0, JSCLASS_NO_INTERNAL_MEMBERS

struct JSPropertySpec;
struct JSPropertySpec {
    const char *name;
    int8 tinyid;
    uint8 flags;
    JSPropertyOp getter;
    JSStrictPropertyOp setter;
};
typedef struct JSPropertySpec JSPropertySpec;

struct JSFunctionSpec;
struct JSFunctionSpec {
    const char *name;
    JSNative call;
    uint16 nargs;
    uint16 flags;
};
typedef struct JSFunctionSpec JSFunctionSpec;

struct JSErrorReport {
    const char *filename;     /* source file, or null */
    uintN lineno;             /* the script's own line number */
    const char *linebuf;      /* always null here */
    const char *tokenptr;     /* always null here */
    const jschar *uclinebuf;  /* always null here */
    const jschar *uctokenptr; /* always null here */
    uintN flags;              /* JSREPORT_* */
    uintN errorNumber;
    const jschar *ucmessage;    /* always null here */
    const jschar **messageArgs; /* always null here */
};

#define JSREPORT_ERROR     0x0
#define JSREPORT_WARNING   0x1
#define JSREPORT_EXCEPTION 0x2
#define JSREPORT_STRICT    0x4

#if !defined(JS185_LAYER)
#define JSPROP_ENUMERATE 0x01
#define JSPROP_READONLY  0x02
#define JSPROP_PERMANENT 0x04
#define JSPROP_GETTER    0x10
#define JSPROP_SETTER    0x20
#define JSPROP_SHARED    0x40
#define JSPROP_INDEX     0x80
#define JSPROP_SHORTID   0x100

#define JSFUN_LAMBDA              0x08
#define JSFUN_HEAVYWEIGHT         0x80
#define JSFUN_HEAVYWEIGHT_TEST(f) ((f)&JSFUN_HEAVYWEIGHT)
#define JSFUN_CONSTRUCTOR         0x200
#define JSFUN_FLAGS_MASK          0x07f8
/* A prototype method also offered as a static one taking `this` first:
 * accepted in a table's flags and not acted on (no static copy is made). */
#define JSFUN_GENERIC_NATIVE JSFUN_LAMBDA
/* The function's property runs no class getProperty/setProperty (JS_FN sets it). */
#define JSFUN_STUB_GSOPS 0x1000

#define JS_FS(name, call, nargs, flags)                                                            \
    {                                                                                              \
        name, call, nargs, flags                                                                   \
    }
#define JS_FN(name, call, nargs, flags)                                                            \
    {                                                                                              \
        name, call, nargs, (flags) | JSFUN_STUB_GSOPS                                              \
    }
#define JS_FS_END JS_FS(NULL, NULL, 0, 0)
#define JS_PS_END                                                                                  \
    {                                                                                              \
        NULL, 0, 0, NULL, NULL                                                                     \
    }
#endif

/* ---- natives ------------------------------------------------------------ */

#define JS_CALLEE(cx, vp)      ((vp)[0])
#define JS_ARGV(cx, vp)        ((vp) + 2)
#define JS_RVAL(cx, vp)        (*(vp))
#define JS_SET_RVAL(cx, vp, v) (*(vp) = (v))
#define JS_THIS(cx, vp)        (JSVAL_IS_PRIMITIVE((vp)[1]) ? JS_ComputeThis(cx, vp) : (vp)[1])
#define JS_THIS_OBJECT(cx, vp) (JSVAL_TO_OBJECT(JS_THIS(cx, vp)))
#define JS_THIS_VALUE(cx, vp)  ((vp)[1])
/* True in a native called by `new`: vp[1] is then the engine's marker,
 * MAGIC with a payload below 4096, where 1.8.5 tested the tag alone (it had
 * no symbol or BigInt `this` to tell apart). */
static inline JSBool JS_IsConstructing(JSContext *cx, const jsval *vp)
{
    (void)cx;
    return JS185_TagOf(vp[1]) == JS185_TAG_MAGIC && (vp[1] & JS185_PAYLOAD_MASK) < 4096;
}

/* ---- runtime and contexts ------------------------------------------------ */

/* The runtime of this thread; one per thread, made once.  As in 1.8.5 the
 * library's functions are JS_Init and JS_Finish, and JS_NewRuntime and
 * JS_DestroyRuntime are their other names. */
#if defined(JS185_LAYER)
JSRuntime *JS_NewRuntime(uint32 maxbytes) JS185_SYM(JS_Init);
void JS_DestroyRuntime(JSRuntime *rt) JS185_SYM(JS_Finish);
#else
#define JS_NewRuntime     JS_Init
#define JS_DestroyRuntime JS_Finish
JSRuntime *JS_Init(uint32 maxbytes);
void JS_Finish(JSRuntime *rt);
#endif
void JS_ShutDown(void) JS185_SYM(JS_ShutDown);
/* A context record of its own (global, private, reporter) per script object. */
JSContext *JS_NewContext(JSRuntime *rt, size_t stackChunkSize) JS185_SYM(JS_NewContext);
void JS_DestroyContext(JSContext *cx) JS185_SYM(JS_DestroyContext);
JSRuntime *JS_GetRuntime(JSContext *cx) JS185_SYM(JS_GetRuntime);
void *JS_GetContextPrivate(JSContext *cx) JS185_SYM(JS_GetContextPrivate);
void JS_SetContextPrivate(JSContext *cx, void *data) JS185_SYM(JS_SetContextPrivate);

/* Context options, 1.8.5's bits.  Every one is accepted and kept; the layer
 * acts on JSOPTION_DONT_REPORT_UNCAUGHT only (the others name compilers,
 * JITs and language variants that 102 has not got or sets for itself). */
#define JS_BIT(n)     ((uint32)1 << (n))
#define JS_BITMASK(n) (JS_BIT(n) - 1)

#define JSOPTION_STRICT                 JS_BIT(0)
#define JSOPTION_WERROR                 JS_BIT(1)
#define JSOPTION_VAROBJFIX              JS_BIT(2)
#define JSOPTION_PRIVATE_IS_NSISUPPORTS JS_BIT(3)
#define JSOPTION_COMPILE_N_GO           JS_BIT(4)
#define JSOPTION_ATLINE                 JS_BIT(5)
#define JSOPTION_XML                    JS_BIT(6)
/* When the outermost script-running call fails, leave its exception pending
 * instead of reporting it through the error reporter. */
#define JSOPTION_DONT_REPORT_UNCAUGHT JS_BIT(8)
#define JSOPTION_RELIMIT              JS_BIT(9)
#define JSOPTION_ANONFUNFIX           JS_BIT(10)
#define JSOPTION_JIT                  JS_BIT(11)
#define JSOPTION_NO_SCRIPT_RVAL       JS_BIT(12)
#define JSOPTION_UNROOTED_GLOBAL      JS_BIT(13)
#define JSOPTION_METHODJIT            JS_BIT(14)
#define JSOPTION_PROFILING            JS_BIT(15)
#define JSOPTION_METHODJIT_ALWAYS     JS_BIT(16)

#define JSCOMPILEOPTION_MASK (JSOPTION_XML | JSOPTION_ANONFUNFIX)
#define JSRUNOPTION_MASK     (JS_BITMASK(17) & ~JSCOMPILEOPTION_MASK)
#define JSALLOPTION_MASK     (JSCOMPILEOPTION_MASK | JSRUNOPTION_MASK)

/* The options of cx.  Set and Toggle keep the bits of JSALLOPTION_MASK
 * (others are dropped) and return the options as they were. */
uint32 JS_GetOptions(JSContext *cx) JS185_SYM(JS_GetOptions);
uint32 JS_SetOptions(JSContext *cx, uint32 options) JS185_SYM(JS_SetOptions);
uint32 JS_ToggleOptions(JSContext *cx, uint32 options) JS185_SYM(JS_ToggleOptions);
/* True while a script runs (a script-running call or a native or hook is
 * under way).  All context records share one engine context, so a script
 * running for one runs for all. */
JSBool JS_IsRunning(JSContext *cx) JS185_SYM(JS_IsRunning);
const char *JS_GetImplementationVersion(void) JS185_SYM(JS_GetImplementationVersion);

void JS_BeginRequest(JSContext *cx) JS185_SYM(JS_BeginRequest);
void JS_EndRequest(JSContext *cx) JS185_SYM(JS_EndRequest);

JSObject *JS_NewCompartmentAndGlobalObject(JSContext *cx, JSClass *clasp, JSPrincipals *principals)
    JS185_SYM(JS_NewCompartmentAndGlobalObject);
JSBool JS_InitStandardClasses(JSContext *cx, JSObject *obj) JS185_SYM(JS_InitStandardClasses);
JSObject *JS_GetGlobalObject(JSContext *cx) JS185_SYM(JS_GetGlobalObject);
void JS_SetGlobalObject(JSContext *cx, JSObject *obj) JS185_SYM(JS_SetGlobalObject);
JSObject *JS_GetScopeChain(JSContext *cx) JS185_SYM(JS_GetScopeChain);
JSObject *JS_GetParent(JSContext *cx, JSObject *obj) JS185_SYM(JS_GetParent);
JSObject *JS_GetPrototype(JSContext *cx, JSObject *obj) JS185_SYM(JS_GetPrototype);
/* The version is kept and returned; scripts run in SpiderMonkey 102's language. */
JSVersion JS_GetVersion(JSContext *cx) JS185_SYM(JS_GetVersion);
JSVersion JS_SetVersion(JSContext *cx, JSVersion version) JS185_SYM(JS_SetVersion);

/* Every global shares one compartment and each call enters the realm of the
 * object it works on, so entering a compartment changes nothing; the calls
 * answer as 1.8.5's did (null only without a context or target). */
JSCrossCompartmentCall *JS_EnterCrossCompartmentCall(JSContext *cx, JSObject *target)
    JS185_SYM(JS_EnterCrossCompartmentCall);
void JS_LeaveCrossCompartmentCall(JSCrossCompartmentCall *call)
    JS185_SYM(JS_LeaveCrossCompartmentCall);

/* ---- errors and exceptions -------------------------------------------------- */

JSErrorReporter JS_SetErrorReporter(JSContext *cx, JSErrorReporter er)
    JS185_SYM(JS_SetErrorReporter);
void JS_ReportError(JSContext *cx, const char *format, ...) JS185_SYM(JS_ReportError);
void JS_ReportOutOfMemory(JSContext *cx) JS185_SYM(JS_ReportOutOfMemory);
JSBool JS_IsExceptionPending(JSContext *cx) JS185_SYM(JS_IsExceptionPending);
JSBool JS_GetPendingException(JSContext *cx, jsval *vp) JS185_SYM(JS_GetPendingException);
void JS_SetPendingException(JSContext *cx, jsval v) JS185_SYM(JS_SetPendingException);
void JS_ClearPendingException(JSContext *cx) JS185_SYM(JS_ClearPendingException);
JSBool JS_ReportPendingException(JSContext *cx) JS185_SYM(JS_ReportPendingException);

/* ---- garbage collection and roots -------------------------------------------- */

void JS_GC(JSContext *cx) JS185_SYM(JS_GC);
void JS_MaybeGC(JSContext *cx) JS185_SYM(JS_MaybeGC);
JSBool JS_AddValueRoot(JSContext *cx, jsval *vp) JS185_SYM(JS_AddValueRoot);
JSBool JS_AddStringRoot(JSContext *cx, JSString **rp) JS185_SYM(JS_AddStringRoot);
JSBool JS_AddObjectRoot(JSContext *cx, JSObject **rp) JS185_SYM(JS_AddObjectRoot);
JSBool JS_AddNamedValueRoot(JSContext *cx, jsval *vp, const char *name)
    JS185_SYM(JS_AddNamedValueRoot);
JSBool JS_AddNamedStringRoot(JSContext *cx, JSString **rp, const char *name)
    JS185_SYM(JS_AddNamedStringRoot);
JSBool JS_AddNamedObjectRoot(JSContext *cx, JSObject **rp, const char *name)
    JS185_SYM(JS_AddNamedObjectRoot);
JSBool JS_RemoveValueRoot(JSContext *cx, jsval *vp) JS185_SYM(JS_RemoveValueRoot);
JSBool JS_RemoveStringRoot(JSContext *cx, JSString **rp) JS185_SYM(JS_RemoveStringRoot);
JSBool JS_RemoveObjectRoot(JSContext *cx, JSObject **rp) JS185_SYM(JS_RemoveObjectRoot);

/* ---- stub hooks -------------------------------------------------------------- */

JSBool JS_PropertyStub(JSContext *cx, JSObject *obj, jsid id, jsval *vp) JS185_SYM(JS_PropertyStub);
JSBool JS_StrictPropertyStub(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
    JS185_SYM(JS_StrictPropertyStub);
JSBool JS_EnumerateStub(JSContext *cx, JSObject *obj) JS185_SYM(JS_EnumerateStub);
JSBool JS_ResolveStub(JSContext *cx, JSObject *obj, jsid id) JS185_SYM(JS_ResolveStub);
JSBool JS_ConvertStub(JSContext *cx, JSObject *obj, JSType type, jsval *vp)
    JS185_SYM(JS_ConvertStub);
void JS_FinalizeStub(JSContext *cx, JSObject *obj) JS185_SYM(JS_FinalizeStub);

/* ---- classes and objects --------------------------------------------------------- */

JSObject *JS_InitClass(JSContext *cx, JSObject *obj, JSObject *parent_proto, JSClass *clasp,
                       JSNative constructor, uintN nargs, JSPropertySpec *ps, JSFunctionSpec *fs,
                       JSPropertySpec *static_ps, JSFunctionSpec *static_fs)
    JS185_SYM(JS_InitClass);
JSObject *JS_NewObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent)
    JS185_SYM(JS_NewObject);
JSObject *JS_NewObjectForConstructor(JSContext *cx, const jsval *vp)
    JS185_SYM(JS_NewObjectForConstructor);
JSClass *JS_GetClass(JSContext *cx, JSObject *obj) JS185_SYM(JS_GetClass);
#define JS_GET_CLASS(cx, obj) JS_GetClass(cx, obj)
JSBool JS_InstanceOf(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv)
    JS185_SYM(JS_InstanceOf);
void *JS_GetInstancePrivate(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv)
    JS185_SYM(JS_GetInstancePrivate);
void *JS_GetPrivate(JSContext *cx, JSObject *obj) JS185_SYM(JS_GetPrivate);
JSBool JS_SetPrivate(JSContext *cx, JSObject *obj, void *data) JS185_SYM(JS_SetPrivate);
JSObject *JS_ConstructObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent)
    JS185_SYM(JS_ConstructObject);

JSBool JS_DefineProperty(JSContext *cx, JSObject *obj, const char *name, jsval value,
                         JSPropertyOp getter, JSStrictPropertyOp setter, uintN attrs)
    JS185_SYM(JS_DefineProperty);
JSBool JS_DefineProperties(JSContext *cx, JSObject *obj, JSPropertySpec *ps)
    JS185_SYM(JS_DefineProperties);
JSObject *JS_DefineObject(JSContext *cx, JSObject *obj, const char *name, JSClass *clasp,
                          JSObject *proto, uintN attrs) JS185_SYM(JS_DefineObject);
JSFunction *JS_DefineFunction(JSContext *cx, JSObject *obj, const char *name, JSNative call,
                              uintN nargs, uintN attrs) JS185_SYM(JS_DefineFunction);
JSBool JS_DefineFunctions(JSContext *cx, JSObject *obj, JSFunctionSpec *fs)
    JS185_SYM(JS_DefineFunctions);
JSBool JS_GetProperty(JSContext *cx, JSObject *obj, const char *name, jsval *vp)
    JS185_SYM(JS_GetProperty);
JSBool JS_SetProperty(JSContext *cx, JSObject *obj, const char *name, jsval *vp)
    JS185_SYM(JS_SetProperty);
JSBool JS_HasProperty(JSContext *cx, JSObject *obj, const char *name, JSBool *foundp)
    JS185_SYM(JS_HasProperty);
JSBool JS_DeleteProperty(JSContext *cx, JSObject *obj, const char *name)
    JS185_SYM(JS_DeleteProperty);
JSBool JS_GetPropertyAttributes(JSContext *cx, JSObject *obj, const char *name, uintN *attrsp,
                                JSBool *foundp) JS185_SYM(JS_GetPropertyAttributes);
JSBool JS_SetPropertyAttributes(JSContext *cx, JSObject *obj, const char *name, uintN attrs,
                                JSBool *foundp) JS185_SYM(JS_SetPropertyAttributes);

/* ---- arrays ---------------------------------------------------------------------- */

JSObject *JS_NewArrayObject(JSContext *cx, jsint length, jsval *vector)
    JS185_SYM(JS_NewArrayObject);
JSBool JS_IsArrayObject(JSContext *cx, JSObject *obj) JS185_SYM(JS_IsArrayObject);
JSBool JS_GetArrayLength(JSContext *cx, JSObject *obj, jsuint *lengthp)
    JS185_SYM(JS_GetArrayLength);
JSBool JS_SetArrayLength(JSContext *cx, JSObject *obj, jsuint length) JS185_SYM(JS_SetArrayLength);
JSBool JS_GetElement(JSContext *cx, JSObject *obj, jsint index, jsval *vp) JS185_SYM(JS_GetElement);
JSBool JS_SetElement(JSContext *cx, JSObject *obj, jsint index, jsval *vp) JS185_SYM(JS_SetElement);

/* ---- functions and scripts ---------------------------------------------------------- */

JSFunction *JS_NewFunction(JSContext *cx, JSNative call, uintN nargs, uintN flags, JSObject *parent,
                           const char *name) JS185_SYM(JS_NewFunction);
JSObject *JS_GetFunctionObject(JSFunction *fun) JS185_SYM(JS_GetFunctionObject);
JSBool JS_ObjectIsFunction(JSContext *cx, JSObject *obj) JS185_SYM(JS_ObjectIsFunction);
JSFunction *JS_ValueToFunction(JSContext *cx, jsval v) JS185_SYM(JS_ValueToFunction);
jsval JS_ComputeThis(JSContext *cx, jsval *vp) JS185_SYM(JS_ComputeThis);
/* Runs bytes with obj as scope object and `this`; var declarations become
 * obj's properties (see the list above for JSOPTION_VAROBJFIX).  rval gets
 * the completion value. */
JSBool JS_EvaluateScript(JSContext *cx, JSObject *obj, const char *bytes, uintN length,
                         const char *filename, uintN lineno, jsval *rval)
    JS185_SYM(JS_EvaluateScript);
JSBool JS_CallFunction(JSContext *cx, JSObject *obj, JSFunction *fun, uintN argc, jsval *argv,
                       jsval *rval) JS185_SYM(JS_CallFunction);
JSBool JS_CallFunctionName(JSContext *cx, JSObject *obj, const char *name, uintN argc, jsval *argv,
                           jsval *rval) JS185_SYM(JS_CallFunctionName);
JSBool JS_CallFunctionValue(JSContext *cx, JSObject *obj, jsval fval, uintN argc, jsval *argv,
                            jsval *rval) JS185_SYM(JS_CallFunctionValue);

/* A script object: compiled (syntax errors reported) for scope obj, run by
 * JS_ExecuteScript as JS_EvaluateScript runs its text; collected when
 * unreachable, so root it while it is kept. */
JSObject *JS_CompileScript(JSContext *cx, JSObject *obj, const char *bytes, size_t length,
                           const char *filename, uintN lineno) JS185_SYM(JS_CompileScript);
JSBool JS_ExecuteScript(JSContext *cx, JSObject *obj, JSObject *scriptObj, jsval *rval)
    JS185_SYM(JS_ExecuteScript);
/* The script of a script object (an opaque handle), or null for any other object. */
JSScript *JS_GetScriptFromObject(JSObject *scriptObj) JS185_SYM(JS_GetScriptFromObject);

/* ---- values, strings and ids ----------------------------------------------------------- */

JSBool JS_SameValue(JSContext *cx, jsval v1, jsval v2, JSBool *same) JS185_SYM(JS_SameValue);
/* The source text of v, as uneval() gives it. */
JSString *JS_ValueToSource(JSContext *cx, jsval v) JS185_SYM(JS_ValueToSource);
JSFlatString *JS_FlattenString(JSContext *cx, JSString *str) JS185_SYM(JS_FlattenString);
JSBool JS_FlatStringEqualsAscii(JSFlatString *str, const char *asciiBytes)
    JS185_SYM(JS_FlatStringEqualsAscii);
static inline JSFlatString *JS_ASSERT_STRING_IS_FLAT(JSString *str) { return (JSFlatString *)str; }
static inline JSString *JS_FORGET_STRING_FLATNESS(JSFlatString *fstr) { return (JSString *)fstr; }
static inline JSFlatString *JSID_TO_FLAT_STRING(jsid id) { return (JSFlatString *)id; }

JSType JS_TypeOfValue(JSContext *cx, jsval v) JS185_SYM(JS_TypeOfValue);
const char *JS_GetTypeName(JSContext *cx, JSType type) JS185_SYM(JS_GetTypeName);
JSBool JS_NewNumberValue(JSContext *cx, jsdouble d, jsval *rval) JS185_SYM(JS_NewNumberValue);
JSBool JS_ValueToNumber(JSContext *cx, jsval v, jsdouble *dp) JS185_SYM(JS_ValueToNumber);
JSBool JS_ValueToECMAInt32(JSContext *cx, jsval v, int32 *ip) JS185_SYM(JS_ValueToECMAInt32);
JSBool JS_ValueToBoolean(JSContext *cx, jsval v, JSBool *bp) JS185_SYM(JS_ValueToBoolean);
JSBool JS_ValueToObject(JSContext *cx, jsval v, JSObject **objp) JS185_SYM(JS_ValueToObject);
JSString *JS_ValueToString(JSContext *cx, jsval v) JS185_SYM(JS_ValueToString);
/* v as type: JSTYPE_NUMBER gives a double value, as in 1.8.5; JSTYPE_NULL
 * and JSTYPE_XML are errors. */
JSBool JS_ConvertValue(JSContext *cx, jsval v, JSType type, jsval *vp) JS185_SYM(JS_ConvertValue);
jsval JS_GetEmptyStringValue(JSContext *cx) JS185_SYM(JS_GetEmptyStringValue);
jsval JS_GetNaNValue(JSContext *cx) JS185_SYM(JS_GetNaNValue);
/*
 * C strings -- script bytes, JS_NewStringCopyN/Z, names, what
 * JS_EncodeString and its friends give, reporters' messages and stacks --
 * are Latin-1 (a byte per character; encoding keeps each character's low
 * byte), as in 1.8.5, until JS_SetCStringsAreUTF8 is called: from then on
 * they are UTF-8, for every thread.  Call it before the first
 * JS_NewRuntime; called later it still takes effect from then on, as in
 * 1.8.5's release builds (strings made before keep their characters).
 * Bytes that are no UTF-8 fail the call that decodes them (a string, a
 * script: null or JS_FALSE) with 1.8.5's error: "malformed UTF-8 character
 * sequence at offset N" (a TypeError), "buffer too small" (an
 * InternalError: a sequence cut short by the end of the bytes, or a byte
 * 0xFF) or "UTF-8 character 0x... too large" (an overlong form, above
 * U+10FFFF), reported at once outside every script and pending inside
 * one; a name of fewer than 32 bytes is then the characters before the
 * fault, as 1.8.5 made it.  An encoded surrogate is taken as that
 * character, U+FFFE and U+FFFF become U+FFFD.  Encoding a lone surrogate
 * as UTF-8 is "bad surrogate character 0x..." (JS_EncodeString null,
 * JS_GetStringEncodingLength and JS_EncodeStringToBuffer -1).
 */
JSBool JS_CStringsAreUTF8(void) JS185_SYM(JS_CStringsAreUTF8);
void JS_SetCStringsAreUTF8(void) JS185_SYM(JS_SetCStringsAreUTF8);
JSString *JS_NewStringCopyZ(JSContext *cx, const char *s) JS185_SYM(JS_NewStringCopyZ);
JSString *JS_NewStringCopyN(JSContext *cx, const char *s, size_t n) JS185_SYM(JS_NewStringCopyN);
size_t JS_GetStringLength(JSString *str) JS185_SYM(JS_GetStringLength);
/* The length of JS_EncodeString's bytes, without the terminator; -1 (reported) when it has none. */
size_t JS_GetStringEncodingLength(JSContext *cx, JSString *str)
    JS185_SYM(JS_GetStringEncodingLength);
/* The string's bytes as a C string (above); free with JS_free. */
char *JS_EncodeString(JSContext *cx, JSString *str) JS185_SYM(JS_EncodeString);
/* Writes at most length bytes of the encoding (no terminator; a UTF-8
 * character that does not fit whole becomes zero bytes) and returns the
 * encoding's whole length, or -1 (not reported) when it has none. */
size_t JS_EncodeStringToBuffer(JSString *str, char *buffer, size_t length)
    JS185_SYM(JS_EncodeStringToBuffer);
JSBool JS_CompareStrings(JSContext *cx, JSString *str1, JSString *str2, int32 *result)
    JS185_SYM(JS_CompareStrings);
JSBool JS_StringEqualsAscii(JSContext *cx, JSString *str, const char *asciiBytes, JSBool *match)
    JS185_SYM(JS_StringEqualsAscii);
JSBool JS_IdToValue(JSContext *cx, jsid id, jsval *vp) JS185_SYM(JS_IdToValue);
JSBool JS_ValueToId(JSContext *cx, jsval v, jsid *idp) JS185_SYM(JS_ValueToId);

void *JS_malloc(JSContext *cx, size_t nbytes) JS185_SYM(JS_malloc);
void JS_free(JSContext *cx, void *p) JS185_SYM(JS_free);
char *JS_strdup(JSContext *cx, const char *s) JS185_SYM(JS_strdup);

JS185_END

#if defined(__cplusplus)
JS185_BEGIN_CXX

/* Enters target's compartment until it goes out of scope (see
 * JS_EnterCrossCompartmentCall). */
class JSAutoEnterCompartment {
    JSCrossCompartmentCall *call;

public:
    JSAutoEnterCompartment() : call(0) {}
    bool enter(JSContext *cx, JSObject *target)
    {
        call = JS_EnterCrossCompartmentCall(cx, target);
        return call != 0;
    }
    void enterAndIgnoreErrors(JSContext *cx, JSObject *target) { (void)enter(cx, target); }
    bool entered() const { return call != 0; }
    ~JSAutoEnterCompartment()
    {
        if (call)
            JS_LeaveCrossCompartmentCall(call);
    }
    void swap(JSAutoEnterCompartment &other)
    {
        JSCrossCompartmentCall *tmp = call;
        call = other.call;
        other.call = tmp;
    }

private:
    JSAutoEnterCompartment(const JSAutoEnterCompartment &);
    JSAutoEnterCompartment &operator=(const JSAutoEnterCompartment &);
};

/* The bytes of a string (JS_EncodeString's), freed when it goes out of scope. */
class JSAutoByteString {
public:
    JSAutoByteString(JSContext *cx, JSString *str) : mBytes(JS_EncodeString(cx, str)) {}
    JSAutoByteString() : mBytes(0) {}
    ~JSAutoByteString() { JS_free(0, mBytes); }
    /* Takes bytes, which JS_malloc allocated. */
    void initBytes(char *bytes) { mBytes = bytes; }
    char *encode(JSContext *cx, JSString *str)
    {
        mBytes = JS_EncodeString(cx, str);
        return mBytes;
    }
    void clear()
    {
        JS_free(0, mBytes);
        mBytes = 0;
    }
    char *ptr() const { return mBytes; }
    bool operator!() const { return !mBytes; }

private:
    char *mBytes;
    JSAutoByteString(const JSAutoByteString &);
    JSAutoByteString &operator=(const JSAutoByteString &);
};

JS185_END_CXX
#endif

#endif /* JS185_JSAPI_H */
