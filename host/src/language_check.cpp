/*
 * language_check.cpp -- the application's syntax: before a script or prelude
 * runs, the engine's own parser (Reflect.parse, on a global of its own that
 * serves only this check) gives its syntax tree, and a construct that the
 * application's engine lacks refuses the script:
 *
 *     std::string refusal;
 *     if (!language_check(w, source, "a.js", 1, refusal))
 *         w.error_line(refusal);   // "a.js:3:9: not available in the application's engine: arrow functions"
 *
 * Kept, because the old engine had them: const, getters and setters in object
 * literals, destructuring without defaults, rest or computed keys, the regular
 * expression flag y.  Source that does not parse passes: running it reports
 * the engine's own syntax error.  Only what reaches ScriptObject::eval is
 * checked, never what the module or the host evaluate themselves.
 */
#include "world_impl.h"

#include "jsapi_extras.h"
#include "script_text.h"

namespace zhost {

namespace {

/* check(source, line) -> "" or "LINE:COLUMN:WHAT" for the earliest construct
 * the old engine lacks.  Runs in the checking global only. */
const char kChecker[] = R"js(
// check(source, line) -> "" when the source uses only the old engine's syntax
// (or does not parse: the engine reports that itself), else "LINE:COLUMN:WHAT"
// for the earliest construct it lacks.
function check(source, line) {
    var tree;
    try {
        tree = Reflect.parse(source, {loc: true, line: line});
    } catch (e) {
        return "";
    }
    var starts = [0];
    var terminators = /\r\n|[\n\r\u2028\u2029]/g, m;
    while ((m = terminators.exec(source)) !== null)
        starts.push(m.index + m[0].length);
    function offset(pos) { return starts[pos.line - line] + pos.column; }
    function raw(node) { return source.slice(offset(node.loc.start), offset(node.loc.end)); }

    var found = null;
    function refuse(node, what) {
        var at = node.loc ? node.loc.start : {line: line, column: 0};
        if (!found || at.line < found.line || (at.line === found.line && at.column < found.column))
            found = {line: at.line, column: at.column, what: what};
    }
    function literal(node) {
        var v = node.value;
        if (typeof v === "bigint")
            return refuse(node, "BigInt literals");
        if (typeof v === "number") {
            var text = raw(node);
            if (text.indexOf("_") >= 0) refuse(node, "numeric separators");
            if (/^0[bB]/.test(text)) refuse(node, "binary literals");
            if (/^0[oO]/.test(text)) refuse(node, "0o octal literals");
        } else if (typeof v === "string") {
            if (/\\u\{/.test(raw(node))) refuse(node, "\\u{...} escapes");
        } else if (Object.prototype.toString.call(v) === "[object RegExp]") {
            var flags = v.flags.replace(/[gimy]/g, "");
            for (var i = 0; i < flags.length; i++)
                refuse(node, "the regular-expression flag " + flags.charAt(i));
            var group = pattern_group(v.source);
            if (group) refuse(node, group);
        }
    }
    // The first "(?<" group of a pattern outside classes and escapes, which
    // ES5 patterns cannot hold: lookbehind or a named group.
    function pattern_group(p) {
        for (var i = 0, inClass = false; i < p.length; i++) {
            var c = p.charAt(i);
            if (c === "\\") i++;
            else if (c === "[") inClass = true;
            else if (c === "]") inClass = false;
            else if (!inClass && p.substr(i, 3) === "(?<")
                return /[=!]/.test(p.charAt(i + 3)) ? "regular-expression lookbehind"
                                                    : "regular-expression named groups";
        }
        return "";
    }
    // A comma between the last element of a list and the list's end.
    function trailing_comma(last, end) {
        var rest = source.slice(offset(last.loc.end), end);
        return /^\s*,/.test(rest);
    }
    function fn(node) {
        if (node.generator) refuse(node, "generators");
        if (node.async) refuse(node, "async functions");
        for (var i = 0; i < node.defaults.length; i++)
            if (node.defaults[i]) refuse(node.defaults[i], "default parameters");
        if (node.rest) refuse(node.rest, "rest parameters");
        var params = node.params;
        if (params.length && !node.rest && node.body.loc &&
            trailing_comma(params[params.length - 1], offset(node.body.loc.start)))
            refuse(params[params.length - 1], "trailing commas in parameter lists");
    }
    function property(node, parent) {
        var pattern = parent.type === "ObjectPattern";
        if (node.key.type === "ComputedName")
            refuse(node, pattern ? "computed keys in destructuring" : "computed keys");
        if (pattern) {
            if (node.value.type === "AssignmentExpression") refuse(node.value, "defaults in destructuring");
        } else if (node.method) {
            refuse(node, "shorthand methods");
        } else if (node.shorthand) {
            refuse(node, "shorthand properties");
        }
    }
    var simple = {
        ArrowFunctionExpression: "arrow functions", ClassStatement: "classes",
        ClassExpression: "classes", TemplateLiteral: "template literals",
        TaggedTemplate: "tagged templates", ForOfStatement: "for-of",
        OptionalExpression: "optional chaining", MetaProperty: "new.target",
        CallImport: "import()", Super: "super", YieldExpression: "generators"
    };
    var operators = {
        "??": "??", "**": "**", "**=": "**=", "&&=": "logical assignment",
        "||=": "logical assignment", "??=": "logical assignment", "await": "await"
    };
    function visit(node, parent) {
        var t = node.type;
        if (simple.hasOwnProperty(t)) refuse(node, simple[t]);
        if (node.operator && operators.hasOwnProperty(node.operator)) refuse(node, operators[node.operator]);
        switch (t) {
        case "VariableDeclaration":
            if (node.kind === "let") refuse(node, "let");
            break;
        case "FunctionDeclaration": case "FunctionExpression": case "ArrowFunctionExpression":
            fn(node);
            break;
        case "Literal":
            literal(node);
            break;
        case "Property":
            property(node, parent);
            break;
        case "SpreadExpression":
            refuse(node, parent.type === "ObjectExpression" ? "object spread" :
                         /Pattern$/.test(parent.type) ? "rest in destructuring" : "spread");
            break;
        case "AssignmentExpression":
            if (parent.type === "ArrayPattern" && node.operator === "=") refuse(node, "defaults in destructuring");
            break;
        case "CallExpression": case "NewExpression":
            var args = node.arguments;
            if (args.length && trailing_comma(args[args.length - 1], offset(node.loc.end)))
                refuse(args[args.length - 1], "trailing commas in argument lists");
            break;
        case "CatchClause":
            if (!node.param) refuse(node, "optional catch binding");
            break;
        case "LabeledStatement":
            if (node.body.type === "FunctionDeclaration") refuse(node, "labelled function declarations");
            break;
        }
        for (var key in node) {
            if (key === "loc" || !node.hasOwnProperty(key)) continue;
            var child = node[key];
            if (Array.isArray(child)) {
                for (var i = 0; i < child.length; i++)
                    if (child[i] && typeof child[i] === "object" && child[i].type) visit(child[i], node);
            } else if (child && typeof child === "object" && typeof child.type === "string") {
                visit(child, node);
            }
        }
    }
    visit(tree, {type: ""});
    return found ? found.line + ":" + (found.column + 1) + ":" + found.what : "";
}
)js";

/* The class of the host's own tool globals: nothing of its own. */
JSClass tool_class = {
    "tool",                                         /* name */
    JSCLASS_GLOBAL_FLAGS_185,                       /* flags */
    JS_PropertyStub,                                /* addProperty */
    JS_PropertyStub,                                /* delProperty */
    JS_PropertyStub,                                /* getProperty */
    JS_StrictPropertyStub,                          /* setProperty */
    JS_EnumerateStub,                               /* enumerate */
    JS_ResolveStub,                                 /* resolve */
    JS_ConvertStub,                                 /* convert */
    JS_FinalizeStub,                                /* finalize */
    JSCLASS_NO_OPTIONAL_MEMBERS,                    /* checkAccess ... reserved1: none */
    {0}                                             /* reserved */
};

}  // namespace

JSContext *tool_context(World::Impl &w, JSContext *&slot, const char *source, size_t length,
                        bool reflect)
{
    if (slot)
        return slot;
    JSContext *cx = JS_NewContext(JS_GetRuntime(w.host_cx), 8192);
    if (!cx)
        return nullptr;
    JS_BeginRequest(cx);
    JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &tool_class, nullptr);
    bool ok = global && JS_InitStandardClasses(cx, global) &&
              (!reflect || JS185_InitReflectParse(cx, global)) &&
              JS_EvaluateScript(cx, global, source, static_cast<uintN>(length), kToolFile, 1, nullptr);
    JS_EndRequest(cx);
    if (!ok) {
        JS_DestroyContext(cx);
        return nullptr;
    }
    slot = cx;
    return cx;
}

void tool_close(JSContext *&slot)
{
    if (slot) {
        JS_DestroyContext(slot);
        slot = nullptr;
    }
}

bool tool_call(JSContext *cx, const char *name, unsigned argc, jsval *argv, std::string &out)
{
    jsval rval = JSVAL_VOID;
    bool ok = JS_CallFunctionName(cx, JS_GetGlobalObject(cx), name, argc, argv, &rval) &&
              JSVAL_IS_STRING(rval) && script_string_bytes(cx, JSVAL_TO_STRING(rval), out);
    if (JS_IsExceptionPending(cx))
        JS_ClearPendingException(cx);
    return ok;
}

bool language_check(World::Impl &w, const std::string &source, const std::string &filename, int line,
                    std::string &refusal)
{
    refusal.clear();
    JSContext *cx = tool_context(w, w.checker_cx, kChecker, sizeof kChecker - 1, true);
    if (!cx) {
        refusal = filename + ": the syntax check could not start";
        return false;
    }
    JS_BeginRequest(cx);
    JSString *text = JS_NewStringCopyN(cx, source.data(), source.size());
    jsval args[2] = {text ? STRING_TO_JSVAL(text) : JSVAL_VOID, INT_TO_JSVAL(line)};
    std::string found;
    bool ok = text && tool_call(cx, "check", 2, args, found);
    JS_EndRequest(cx);
    if (!ok) {
        refusal = filename + ": the syntax check failed";
        return false;
    }
    if (found.empty())
        return true;
    // "LINE:COLUMN:WHAT"
    size_t second = found.find(':', found.find(':') + 1);
    refusal = filename + ":" + found.substr(0, second) +
              ": not available in the application's engine: " + found.substr(second + 1);
    return false;
}

}  // namespace zhost
