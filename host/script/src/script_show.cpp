/*
 * script_show.cpp -- a script value written readably, as the REPL prints it:
 * strings quoted, arrays and plain objects as their contents (two levels
 * deep, cycles marked), functions by name, errors, dates and regular
 * expressions as their text, other objects as their class.
 * The writing runs in a global of the host's own, so a script that replaced
 * its JSON or Object cannot change it.
 *
 *     std::string shown;
 *     script_show(w, rval, shown);   // [1, "a", {b: 2}]
 */
#include "world_impl.h"

namespace zhost {

namespace {

/* show(value) -> its readable text. */
const char kShow[] = R"js(
function show(value) {
    var seen = [];
    var name = /^[A-Za-z_$][\w$]*$/;
    function plain(o) {
        var p = Object.getPrototypeOf(o);
        return p === null || (Object.getPrototypeOf(p) === null &&
                              Object.prototype.hasOwnProperty.call(p, "hasOwnProperty"));
    }
    function one(v, depth) {
        switch (typeof v) {
        case "string": return JSON.stringify(v);
        case "function": return "[Function" + (v.name ? ": " + v.name : "") + "]";
        case "number": return v === 0 && 1 / v < 0 ? "-0" : String(v);
        case "object": break;
        default: return String(v);
        }
        if (v === null) return "null";
        if (seen.indexOf(v) >= 0) return "[Circular]";
        var parts = [], i;
        if (Array.isArray(v)) {
            if (depth > 2) return "[Array]";
            seen.push(v);
            for (i = 0; i < v.length; i++) parts.push(i in v ? one(v[i], depth + 1) : "");
            seen.pop();
            return "[" + parts.join(", ") + "]";
        }
        if (!plain(v)) {
            var tag = Object.prototype.toString.call(v);
            return /^\[object (Error|Date|RegExp)\]$/.test(tag) ? String(v) : tag;
        }
        if (depth > 2) return "[Object]";
        seen.push(v);
        var keys = Object.keys(v);
        for (i = 0; i < keys.length; i++)
            parts.push((name.test(keys[i]) ? keys[i] : JSON.stringify(keys[i])) + ": " + one(v[keys[i]], depth + 1));
        seen.pop();
        return parts.length ? "{" + parts.join(", ") + "}" : "{}";
    }
    try {
        return one(value, 0);
    } catch (e) {
        // A getter or a conversion threw while the value was written out.
        return Object.prototype.toString.call(value);
    }
}
)js";

}  // namespace

bool script_show(World::Impl &w, jsval v, std::string &shown)
{
    JSContext *cx = tool_context(w, w.show_cx, kShow, sizeof kShow - 1, false);
    if (!cx)
        return false;
    JS_BeginRequest(cx);
    bool ok = tool_call(cx, "show", 1, &v, shown);
    JS_EndRequest(cx);
    return ok;
}

}  // namespace zhost
