/*
 * script_show.cpp -- the REPL's two tools over script values: a value written
 * readably, as the REPL prints it, and the names that complete a word.
 *
 * The writing: strings quoted; arrays, typed arrays and objects as their
 * contents, three levels deep (then [Object], [Array], [P]), with their
 * constructor's name when it is not Object (P { a: 1 }) and their class when
 * that says more (Object [Math] {}); cycles as [Circular]; accessors as
 * [Getter] and [Setter], not run; functions by name; dates in ISO form;
 * errors as their text, and at the top with their stack as an uncaught one
 * has it; a VelaAPI object as its path, id and type (its id alone when
 * the device has no object at its path).  A text longer than a
 * line goes on lines of its own, indented.
 *
 * The completion: the word before the cursor, alone (a global, a keyword) or
 * after a chain of names (a.b.c), completed by the names along that object's
 * prototype chain.  Only names are followed, never calls.
 *
 * Both run in a global of the host's own, so a script that replaced its JSON
 * or Object cannot change them; the language is the application's (ES5), as
 * the tools run on either engine.
 *
 *     std::string shown;
 *     script_show(w, rval, shown);   // [ 1, "a", { b: 2 } ]
 */
#include <algorithm>
#include <cstdlib>

#include "world_impl.h"

namespace zhost {

namespace {

/* show(value) -> its readable text; stack(value) -> an error's engine stack,
 * or ""; complete(global, before) -> "LENGTH\nNAME\nNAME...", LENGTH being that of the
 * word completed (of ASCII characters, so bytes too). */
const char kShow[] = R"js(
var identifier = /^[A-Za-z_$][\w$]*$/;
var own = Object.prototype.hasOwnProperty;
var tagOf = Object.prototype.toString;

function classOf(v) { return tagOf.call(v).slice(8, -1); }

/* The name of the constructor whose prototype is first on v's chain. */
function constructorOf(v) {
    for (var p = Object.getPrototypeOf(v); p !== null; p = Object.getPrototypeOf(p)) {
        var d = Object.getOwnPropertyDescriptor(p, "constructor");
        if (d && typeof d.value === "function" && typeof d.value.name === "string" && d.value.name !== "")
            return d.value.name;
    }
    return null;
}

function keyText(k) { return identifier.test(k) ? k : JSON.stringify(k); }

var TYPED = /^(Int8|Uint8|Uint8Clamped|Int16|Uint16|Int32|Uint32|Float32|Float64)Array$/;
var MAX_ITEMS = 100, WIDTH = 72;

/* Entries between open and close: on one line when it fits, else one a line
 * (short ones several a line) at indent. */
function wrap(head, open, close, entries, indent) {
    if (entries.length === 0) return head + open + close;
    var total = head.length + entries.length, i, multi = false, short = true;
    for (i = 0; i < entries.length; i++) {
        total += entries[i].length;
        if (entries[i].indexOf("\n") >= 0) multi = true;
        if (entries[i].length > 6 && entries[i].lastIndexOf("... ", 0) !== 0) short = false;
    }
    if (!multi && total + 4 <= WIDTH)
        return head + open + " " + entries.join(", ") + " " + close;
    var inner = indent + "  ", lines = [], items = entries.slice();
    var more = items[items.length - 1].lastIndexOf("... ", 0) === 0 ? items.pop() : null;
    if (short && !multi && items.length > 6) {
        var widest = 0;
        for (i = 0; i < items.length; i++) widest = Math.max(widest, items[i].length);
        var per = Math.max(1, Math.floor((WIDTH - inner.length) / (widest + 2)));
        for (i = 0; i < items.length; i += per) {
            var row = items.slice(i, i + per);
            for (var j = 0; j < row.length; j++)
                while (row[j].length < widest) row[j] = " " + row[j];
            lines.push(row.join(", "));
        }
    } else {
        lines = items;
    }
    if (more !== null) lines.push(more);
    return head + open + "\n" + inner + lines.join(",\n" + inner) + "\n" + indent + close;
}

function show(value) {
    var seen = [];

    function property(o, k, depth, indent) {
        var d = Object.getOwnPropertyDescriptor(o, k), text;
        if (d && (d.get || d.set))
            text = d.get && d.set ? "[Getter/Setter]" : d.get ? "[Getter]" : "[Setter]";
        else
            text = one(o[k], depth + 1, indent + "  ");
        return keyText(k) + ": " + text;
    }

    function keyed(o, keys, depth, indent) {
        var parts = [];
        for (var i = 0; i < keys.length && i < MAX_ITEMS; i++)
            parts.push(property(o, keys[i], depth, indent));
        if (keys.length > MAX_ITEMS) parts.push("... " + (keys.length - MAX_ITEMS) + " more");
        return parts;
    }

    function items(v, depth, indent) {
        var parts = [], holes = 0, n = Math.min(v.length, MAX_ITEMS);
        for (var i = 0; i < n; i++) {
            if (!(i in v)) { holes++; continue; }
            if (holes) { parts.push("<" + holes + " empty item" + (holes > 1 ? "s" : "") + ">"); holes = 0; }
            parts.push(one(v[i], depth + 1, indent + "  "));
        }
        if (holes) parts.push("<" + holes + " empty item" + (holes > 1 ? "s" : "") + ">");
        if (v.length > MAX_ITEMS) parts.push("... " + (v.length - MAX_ITEMS) + " more items");
        return parts;
    }

    function one(v, depth, indent) {
        switch (typeof v) {
        case "string": return JSON.stringify(v);
        case "number": return v === 0 && 1 / v < 0 ? "-0" : String(v);
        case "function":
            var f = "[Function" + (v.name ? ": " + v.name : " (anonymous)") + "]";
            var fk = Object.keys(v);
            if (fk.length === 0 || depth > 2 || seen.indexOf(v) >= 0) return f;
            seen.push(v);
            f = wrap(f + " ", "{", "}", keyed(v, fk, depth, indent), indent);
            seen.pop();
            return f;
        case "object": break;
        default: return String(v);
        }
        if (v === null) return "null";
        if (seen.indexOf(v) >= 0) return "[Circular]";
        var cls = classOf(v), name = constructorOf(v), text;
        switch (cls) {
        case "Error": return depth === 0 ? String(v) : "[" + String(v) + "]";
        case "RegExp": return String(v);
        case "Date": return isNaN(v.getTime()) ? "Invalid Date" : v.toISOString();
        case "Number": case "Boolean": return "[" + cls + ": " + String(v.valueOf()) + "]";
        case "String": return "[String: " + JSON.stringify(String(v)) + "]";
        case "ArrayBuffer": return "ArrayBuffer { byteLength: " + v.byteLength + " }";
        case "VelaAPI":
            // What names it; each property is a request to the device.
            // Without a device, or at a path where the device has no object, it names nothing.
            if (!v.valid) return "VelaAPI { valid: 0 }";
            var id = v.id;
            if (id == 0) return "VelaAPI { id: " + one(id, 3, indent) + " }";
            return "VelaAPI { path: " + one(v.path, 3, indent) + ", id: " + one(id, 3, indent) +
                   ", type: " + one(v.type, 3, indent) + " }";
        }
        var array = Array.isArray(v), typed = TYPED.test(cls);
        var head = name === null ? "[Object: null prototype] " :
                   array ? (name === "Array" ? "" : name + "(" + v.length + ") ") :
                   typed ? cls + "(" + v.length + ") " :
                   name === "Object" ? (cls === "Object" ? "" : "Object [" + cls + "] ") :
                   name + (cls === "Object" || cls === name ? "" : " [" + cls + "]") + " ";
        if (depth > 2)
            return array || typed ? "[Array]" : "[" + (name === null || name === "Object" ? "Object" : name) + "]";
        seen.push(v);
        if (array) {
            // The names an array has besides its items (a match's index and input) follow them.
            var extra = Object.keys(v).filter(function (k) { return !/^(0|[1-9]\d*)$/.test(k); });
            text = wrap(head, "[", "]", items(v, depth, indent).concat(keyed(v, extra, depth, indent)), indent);
        } else if (typed)
            text = wrap(head, "[", "]", items(v, depth, indent), indent);
        else
            text = wrap(head, "{", "}", keyed(v, Object.keys(v), depth, indent), indent);
        seen.pop();
        return text;
    }

    try {
        return one(value, 0, "");
    } catch (e) {
        // A conversion threw while the value was written out.
        return tagOf.call(value);
    }
}

function stack(value) {
    try {
        if (value !== null && typeof value === "object" && classOf(value) === "Error" &&
            typeof value.stack === "string")
            return value.stack;
    } catch (e) {
    }
    return "";
}

var KEYWORDS = ("break case catch const continue debugger default delete do else false finally for function " +
                "if in instanceof new null return switch this throw true try typeof var void while with").split(" ");

function complete(root, before) {
    var m = /(^|[^\w$.\])'"])((?:[A-Za-z_$][\w$]*\s*\.\s*)*)([A-Za-z_$][\w$]*)?$/.exec(before);
    if (!m) return "";
    var prefix = m[3] || "";
    var chain = m[2] ? m[2].replace(/\s/g, "").split(".").slice(0, -1) : [];
    var names = [], found = {}, o = root, i;
    function add(n) {
        if (n.lastIndexOf(prefix, 0) === 0 && identifier.test(n) && !own.call(found, n)) {
            found[n] = true;
            names.push(n);
        }
    }
    try {
        for (i = 0; i < chain.length && o !== null && o !== undefined; i++)
            o = o[chain[i]];
        if (o === null || o === undefined) return "";
        if (typeof o !== "object" && typeof o !== "function") o = Object(o);
        for (var depth = 0; o !== null && depth < 64; depth++, o = Object.getPrototypeOf(o)) {
            var own_names = Object.getOwnPropertyNames(o);
            for (i = 0; i < own_names.length; i++) add(own_names[i]);
        }
    } catch (e) {
        return "";
    }
    if (chain.length === 0)
        for (i = 0; i < KEYWORDS.length; i++) add(KEYWORDS[i]);
    names.sort();
    return prefix.length + (names.length ? "\n" + names.join("\n") : "");
}
)js";

JSContext *show_context(World::Impl &w)
{
    return tool_context(w, w.show_cx, kShow, sizeof kShow - 1, false);
}

} // namespace

bool script_show(World::Impl &w, jsval v, std::string &shown)
{
    JSContext *cx = show_context(w);
    if (!cx)
        return false;
    JS_BeginRequest(cx);
    std::string stack;
    bool ok = tool_call(cx, "show", 1, &v, shown) && tool_call(cx, "stack", 1, &v, stack);
    JS_EndRequest(cx);
    shown += stack_lines(stack);
    return ok;
}

bool script_complete(World::Impl &w, JSObject *global, const std::string &before, size_t &start,
                     std::vector<std::string> &names)
{
    names.clear();
    JSContext *cx = show_context(w);
    if (!cx)
        return false;
    JS_BeginRequest(cx);
    JSString *text = JS_NewStringCopyN(cx, before.data(), before.size());
    jsval args[2] = {OBJECT_TO_JSVAL(global), text ? STRING_TO_JSVAL(text) : JSVAL_VOID};
    std::string found;
    bool ok = text && tool_call(cx, "complete", 2, args, found);
    JS_EndRequest(cx);
    if (!ok || found.empty())
        return false;
    size_t end = found.find('\n');
    size_t word = std::strtoul(found.substr(0, end).c_str(), nullptr, 10);
    start = before.size() - std::min(word, before.size());
    while (end != std::string::npos) {
        size_t next = found.find('\n', end + 1);
        names.push_back(
            found.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1));
        end = next;
    }
    return true;
}

} // namespace zhost
