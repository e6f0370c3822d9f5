/*
 * language_globals.cpp -- the application's built-ins: a script's global
 * holds ES5.1's built-ins, ArrayBuffer and the typed arrays, and what the
 * old engine added that SpiderMonkey 102 still has (escape and unescape,
 * InternalError, __defineGetter__ and its kin, the RegExp statics, the HTML
 * methods of strings, trimLeft and trimRight, Error's stack); everything
 * SpiderMonkey 102 adds beyond that is removed, by the one table below.
 *
 *     language_restrict_global(cx, global);   // after JS_InitStandardClasses
 *
 * Members that SpiderMonkey 102 makes non-configurable cannot be deleted:
 * they stay, listed under the table.  Then the built-ins that answer
 * otherwise than the old engine's are given its answers
 * (language_builtins.cpp).
 */
#include "world_impl.h"

#include <sstream>

namespace zhost {

namespace {

/* What is removed: the owner (a path from the global; "%TypedArray%" is the
 * constructor the typed arrays inherit from), then its members. */
struct Removed {
    const char *owner;
    const char *members;
};

const Removed kRemoved[] = {
    {"", "AggregateError BigInt BigInt64Array BigUint64Array DataView Intl Map Promise Proxy "
         "Reflect Set Symbol WeakMap WeakSet WebAssembly globalThis"},
    {"Object", "assign entries fromEntries getOwnPropertyDescriptors getOwnPropertySymbols "
               "hasOwn is setPrototypeOf values"},
    {"Array", "from of"},
    {"Array.prototype",
     "at copyWithin entries fill find findIndex flat flatMap includes keys values"},
    {"String", "fromCodePoint raw"},
    {"String.prototype", "at codePointAt endsWith includes matchAll normalize padEnd padStart "
                         "repeat replaceAll startsWith trimEnd trimStart"},
    {"Number", "isFinite isInteger isNaN isSafeInteger parseFloat parseInt"},
    {"Math", "acosh asinh atanh cbrt clz32 cosh expm1 fround hypot imul log10 log1p log2 "
             "sign sinh tanh trunc"},
    {"RegExp.prototype", "dotAll hasIndices unicode"},
    {"ArrayBuffer", "isView"},
    {"%TypedArray%", "from of"},
    {"%TypedArray%.prototype", "at copyWithin entries every fill filter find findIndex forEach "
                               "includes indexOf join keys lastIndexOf map reduce reduceRight "
                               "reverse slice some sort toLocaleString values"},
};

/* Left on every global although the old engine lacked them: Number.EPSILON,
 * Number.MAX_SAFE_INTEGER and Number.MIN_SAFE_INTEGER, which SpiderMonkey 102
 * makes non-configurable, and RegExp.prototype.flags, which its own regular
 * expression methods read (String(/a/g), split and replace need it). */

/* The object at a table owner path, or null. */
JSObject *owner_object(JSContext *cx, JSObject *global, const std::string &path)
{
    JSObject *obj = global;
    std::istringstream steps(path);
    std::string step;
    while (obj && std::getline(steps, step, '.')) {
        if (step == "%TypedArray%") {
            jsval v = JSVAL_VOID;
            if (!JS_GetProperty(cx, obj, "Int8Array", &v) || JSVAL_IS_PRIMITIVE(v))
                return nullptr;
            obj = JS_GetPrototype(cx, JSVAL_TO_OBJECT(v));
            continue;
        }
        jsval v = JSVAL_VOID;
        if (!JS_GetProperty(cx, obj, step.c_str(), &v) || JSVAL_IS_PRIMITIVE(v))
            return nullptr;
        obj = JSVAL_TO_OBJECT(v);
    }
    return obj;
}

} // namespace

bool language_restrict_global(JSContext *cx, JSObject *global)
{
    for (const Removed &r : kRemoved) {
        JSObject *owner = owner_object(cx, global, r.owner);
        if (!owner)
            return false;
        std::istringstream names(r.members);
        std::string name;
        while (names >> name) {
            if (!JS_DeleteProperty(cx, owner, name.c_str()))
                return false;
        }
    }
    return language_patch_builtins(cx, global);
}

} // namespace zhost
