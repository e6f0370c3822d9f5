/*
 * velaapi_convert.cpp -- value conversion: script values to request text,
 * reply atoms to script values, and the reading of reply and notification
 * texts (escaping, atoms, the "obj_output" target, quoted dictionaries).
 *
 *     velaapi_args_to_string(x, cx, argc, argv, &text);   // request text, or null
 *     velaapi_atoms_to_jsval(x, cx, n, atoms, vp, CONV_ARRAY);
 *
 * Request text is words separated by single spaces: a word holding a space
 * is wrapped in double quotes, a double quote inside a word is written as
 * "&quot;", and a word beginning with "id " is never wrapped, so that an id
 * reference stays two words.  Incoming text is first rewritten by
 * velaapi_escape_separators; everything else reads that copy.
 *
 * Nothing here keeps state.  Engine values held across engine calls are
 * registered as roots for that time; host memory is freed by the function
 * that allocated it, except results documented as the caller's.
 */
#include <string.h>

#include "velaapi.h"

/* Evaluated with an object element as scope and `this` (velaapi_evaluate_local,
 * so that `cn` stays the script's own): a host Dict gives its dictionary text,
 * any other object its JSON text. */
static const char velaapi_objtext_script[] =
    "var cn = /(\\w+)\\(/.exec(this.constructor.toString())[1]; "
    "if (!cn.localeCompare('Dict')) this.stringify(); else JSON.stringify(this);";
static_assert(sizeof velaapi_objtext_script - 1 == 132, "the object text script is 132 characters");

/* A function of one text that runs it as a direct eval: the text sees the
 * function's scope and `this`, and its `var`s are the function's locals. */
static const char velaapi_local_eval[] = "(function (s) { return eval(s); })";

static const char velaapi_quot[] = "&quot;";
#define VELAAPI_QUOT_LEN 6
static const char velaapi_escaped[] = "&,;"; /* where escaping may change the text */
#define VELAAPI_PARSE_FLAGS 11               /* the atom reader's flags for reply text */

static t_symbol *sym_atomarray; /* class name of nested atom arrays, made on first use */
static t_symbol *sym_nobox;
static t_symbol *sym_jsonreader;
static t_symbol *sym_parse;

/* ---- host blocks ------------------------------------------------------------- */

/* A zero-filled host block of count * size bytes; null when there is no
 * memory, and also when the block would reach 2^31 bytes: the host's size
 * argument is a long, 32 bits on 64-bit Windows, so a block one platform
 * cannot ask for is refused on every platform alike. */
void *velaapi_newblock(size_t count, size_t size)
{
    if (size && count > (size_t)INT32_MAX / size)
        return NULL;
    return sysmem_newptr((long)(count * size));
}

/* ---- scripts run on an object ------------------------------------------------ */

/*
 * evaluate_local(cx, obj, script, result) -> 1 with the completion value of
 * script in *result (the caller's root), 0 when it fails, its exception left
 * pending.  The script runs with obj as its scope and `this`, but its `var`s
 * and functions stay local: evaluated with obj as scope, SpiderMonkey 1.8.5
 * defines them on obj, changing the script's object and, for the object text
 * script, the text made of it.  Here obj's scope makes a function, called with
 * obj as `this`, that evaluates the text; the function declares nothing.  A name
 * `eval` that obj has, own or inherited, hides the engine's: the text does not run.
 * [may collect] [runs script]
 */
int velaapi_evaluate_local(JSContext *cx, JSObject *obj, const char *script, jsval *result)
{
    jsval fn = JSVAL_NULL;
    jsval text = JSVAL_NULL;
    int ok = 0;

    JS_AddValueRoot(cx, &fn);
    JS_AddValueRoot(cx, &text);
    if (JS_EvaluateScript(cx, obj, velaapi_local_eval, sizeof velaapi_local_eval - 1, "script", 1,
                          &fn)) {
        JSString *s = JS_NewStringCopyZ(cx, script);
        if (s) {
            text = STRING_TO_JSVAL(s);
            ok = JS_CallFunctionValue(cx, obj, fn, 1, &text, result) != JS_FALSE;
        }
    }
    JS_RemoveValueRoot(cx, &text);
    JS_RemoveValueRoot(cx, &fn);
    return ok;
}

/* ---- script values to request text ----------------------------------------- */

/* The length of the id prefix these bytes begin with: 3 for "id ", 4 for a
 * double quote and "id ", else 0.  Such a text is an id reference. */
size_t velaapi_id_prefix(const char *bytes)
{
    /* the first character is tested inline: most texts begin with neither */
    if (bytes[0] == 'i' && !strncmp(bytes, "id ", 3))
        return 3;
    if (bytes[0] == '"' && !strncmp(bytes, "\"id ", 4))
        return 4;
    return 0;
}

/* 1 when the quoting rule wraps these len bytes in double quotes: they hold a
 * space and are not an id reference. */
static int velaapi_quote_wraps(const char *bytes, size_t len)
{
    if (velaapi_id_prefix(bytes))
        return 0;
    return memchr(bytes, ' ', len) != NULL;
}

/* The number of double quotes among len bytes; memchr finds the first, so a
 * text without any (the usual word) is not walked byte by byte. */
static size_t velaapi_count_quotes(const char *bytes, size_t len)
{
    const char *p = (const char *)memchr(bytes, '"', len);
    size_t quotes = 0;

    if (!p)
        return 0;
    for (const char *end = bytes + len; p < end; p++)
        quotes += *p == '"';
    return quotes;
}

/*
 * quote_string(cx, str, &changed) -> str itself (changed 0) when the quoting
 * rule leaves it as it is, else a new string (changed 1); null when the new
 * string could not be made (a console line when no buffer could be had).
 * [may collect]
 */
JSString *velaapi_quote_string(JSContext *cx, JSString *str, uint8_t *changed)
{
    *changed = 0;
    if (!str)
        return NULL;
    char *bytes = JS_EncodeString(cx, str);
    if (!bytes)
        return str;
    size_t len = strlen(bytes);
    int wrap = velaapi_quote_wraps(bytes, len);
    size_t quotes = velaapi_count_quotes(bytes, len);
    if (!quotes && !wrap) {
        JS_free(cx, bytes);
        return str;
    }
    /* Sending the text unquoted would change how the device splits it, so a
     * failed allocation gives no text at all rather than a wrong one. */
    /* Each quote becomes the entity, VELAAPI_QUOT_LEN - 1 bytes longer; the
     * wrapping quotes and the terminator take the rest. */
    char *buf =
        (char *)velaapi_newblock(len + (VELAAPI_QUOT_LEN - 1) * quotes + (wrap ? 2 : 0) + 1, 1);
    if (!buf) {
        JS_free(cx, bytes);
        error("jsvelaapi: out of memory quoting a request text");
        return NULL;
    }
    char *w = buf;
    if (wrap)
        *w++ = '"';
    for (size_t i = 0; i < len; i++) {
        if (bytes[i] == '"') {
            memcpy(w, velaapi_quot, VELAAPI_QUOT_LEN);
            w += VELAAPI_QUOT_LEN;
        } else {
            *w++ = bytes[i];
        }
    }
    if (wrap)
        *w++ = '"';
    *w = 0;
    JSString *quoted = JS_NewStringCopyZ(cx, buf);
    sysmem_freeptr(buf);
    JS_free(cx, bytes);
    if (quoted)
        *changed = 1;
    return quoted;
}

/* array.join(" ") -> its string, or null when the call fails (its exception
 * cleared) or gives no string.  [may collect] [runs script: element conversions] */
JSString *velaapi_join(t_velaapi *x, JSContext *cx, JSObject *array)
{
    JSString *sep = JS_NewStringCopyZ(cx, " ");
    if (!sep)
        return NULL;
    JS_AddStringRoot(cx, &sep);
    jsval arg = STRING_TO_JSVAL(sep);
    jsval rval = JSVAL_VOID;
    JSBool ok = JS_CallFunctionName(cx, array, "join", 1, &arg, &rval);
    JS_RemoveStringRoot(cx, &sep);
    if (!ok) {
        JS_ClearPendingException(cx); /* an element without text: no text at all */
        return NULL;
    }
    return JSVAL_IS_STRING(rval) ? JSVAL_TO_STRING(rval) : NULL;
}

/* The text of an object element that is not an array: the object text script's
 * result as a string, or null (its exception cleared) when the script or the
 * result's conversion fails.  [may collect] [runs script] */
static JSString *velaapi_object_text(JSContext *cx, JSObject *obj)
{
    jsval result = JSVAL_NULL;
    JS_AddValueRoot(cx, &result);
    JSString *text = NULL;
    if (velaapi_evaluate_local(cx, obj, velaapi_objtext_script, &result))
        text = JS_ValueToString(cx, result);
    if (!text)
        JS_ClearPendingException(cx); /* no text for this element; the join renders it */
    JS_RemoveValueRoot(cx, &result);
    return text;
}

/*
 * array_to_string(x, cx, array) -> the request text of the array's elements
 * joined by single spaces; null for no array, an empty one or a failed join.
 * An element that cannot be read or converted gives no text of its own; the
 * exceptions of such failures are cleared, none is left pending.
 * String elements that quoting changes, and nested arrays (as their joined,
 * quoted text), are replaced in the array itself.  [may collect] [runs script]
 */
JSString *velaapi_array_to_string(t_velaapi *x, JSContext *cx, JSObject *array)
{
    jsuint len = 0;
    if (!array || !JS_IsArrayObject(cx, array))
        return NULL;
    if (!JS_GetArrayLength(cx, array, &len)) {
        JS_ClearPendingException(cx); /* a proxy's length that throws: no text */
        return NULL;
    }
    if (!len)
        return NULL;
    JSString *text = NULL;
    jsval elem = JSVAL_NULL;
    JS_AddStringRoot(cx, &text);
    JS_AddValueRoot(cx, &elem);
    for (jsuint i = 0; i < len; i++) {
        text = NULL;
        int nested = 0;
        if (!JS_GetElement(cx, array, (jsint)i, &elem)) {
            JS_ClearPendingException(cx);
            continue;
        }
        if (JSVAL_IS_STRING(elem)) {
            text = JSVAL_TO_STRING(elem);
        } else if (!JSVAL_IS_PRIMITIVE(elem)) {
            JSObject *obj = JSVAL_TO_OBJECT(elem);
            if (JS_IsArrayObject(cx, obj)) {
                text = velaapi_join(x, cx, obj);
                nested = 1;
            } else {
                text = velaapi_object_text(cx, obj);
            }
        }
        /* numbers, booleans, null and undefined stay as they are for the join */
        if (!text)
            continue;
        uint8_t changed = 0;
        text = velaapi_quote_string(cx, text, &changed);
        if (text && (nested || changed)) {
            jsval v = STRING_TO_JSVAL(text);
            if (!JS_SetElement(cx, array, (jsint)i, &v))
                JS_ClearPendingException(cx); /* a setter that throws: the join renders it */
        }
    }
    text = velaapi_join(x, cx, array);
    JS_RemoveValueRoot(cx, &elem);
    JS_RemoveStringRoot(cx, &text);
    return text;
}

/* The request text of one argument into *out (a string root): null, a
 * non-array object, an empty array and a value without text give none.
 * [may collect] [runs script] */
static void velaapi_one_arg_to_string(t_velaapi *x, JSContext *cx, jsval v, JSString **out)
{
    uint8_t changed = 0;
    if (JSVAL_IS_NULL(v))
        return;
    if (!JSVAL_IS_PRIMITIVE(v)) {
        *out = velaapi_array_to_string(x, cx, JSVAL_TO_OBJECT(v));
        return;
    }
    if (JSVAL_IS_STRING(v)) {
        char *bytes = JS_EncodeString(cx, JSVAL_TO_STRING(v));
        if (!bytes)
            return;
        *out = JS_NewStringCopyZ(cx, bytes);
        JS_free(cx, bytes);
    } else {
        *out = JS_ValueToString(cx, v); /* undefined gives the word undefined */
        if (!*out)
            JS_ClearPendingException(cx); /* a value without text (a symbol) */
    }
    if (*out)
        *out = velaapi_quote_string(cx, *out, &changed);
}

/*
 * args_to_string(x, cx, argc, argv, out) -> 0 with the request text of the
 * arguments in *out, -1 with null there when they give no text.  *out is the
 * caller's slot, registered by the caller as a string root.  Several
 * arguments are converted as one new array of them, so the script's own
 * values are left alone.  [may collect] [runs script]
 */
int velaapi_args_to_string(t_velaapi *x, JSContext *cx, uintN argc, jsval *argv, JSString **out)
{
    *out = NULL;
    if (argc == 1) {
        velaapi_one_arg_to_string(x, cx, argv[0], out);
    } else if (argc > 1) {
        JSObject *array = JS_NewArrayObject(cx, (jsint)argc, argv);
        if (array) {
            JS_AddObjectRoot(cx, &array);
            *out = velaapi_array_to_string(x, cx, array);
            JS_RemoveObjectRoot(cx, &array);
        }
    }
    return *out ? 0 : -1;
}

/* ---- reply atoms to script values ---------------------------------------------- */

/* A new script string copying text into *elem; *elem stays as it was when
 * none could be made.  [may collect] */
static void velaapi_text_element(JSContext *cx, const char *text, jsval *elem)
{
    JSString *s = JS_NewStringCopyZ(cx, text ? text : "");
    if (s)
        *elem = STRING_TO_JSVAL(s);
}

/*
 * The element made from one atom into *elem, which is JSVAL_VOID on entry and
 * stays so when the atom gives none: a type of no element, an object that is
 * neither a string object nor an atom array, a failed string copy, or a
 * nested atom array that did not start.  [may collect]
 */
static void velaapi_atom_element(t_velaapi *x, JSContext *cx, t_atom *a, jsval *elem, int mode)
{
    switch (atom_gettype(a)) {
    case ZEP_ATOM_LONG:
        /* the low 32 bits, read as signed: wider integers wrap */
        *elem = INT_TO_JSVAL((int32_t)(uint32_t)(uint64_t)atom_getlong(a));
        break;
    case ZEP_ATOM_FLOAT:
        JS_NewNumberValue(cx, atom_getfloat(a), elem);
        break;
    case ZEP_ATOM_SYM:
        if (atom_getsym(a))
            velaapi_text_element(cx, atom_getsym(a)->s_name, elem);
        break;
    case ZEP_ATOM_OBJ: {
        void *o = atom_getobj(a);
        if (!sym_atomarray)
            sym_atomarray = gensym("atomarray");
        if (atomisstring(a)) {
            velaapi_text_element(cx, string_getptr((t_string *)o), elem);
        } else if (o && object_classname_compare(o, sym_atomarray)) {
            int32_t n = 0;
            t_atom *av = NULL;
            atomarray_getatoms((t_atomarray *)o, &n, &av);
            /* the element is what the nested conversion leaves, shaped or partial */
            velaapi_atoms_to_jsval(x, cx, n, av, elem, mode);
        }
        break;
    }
    default:
        break;
    }
}

/* Shapes the complete array in *out by the mode.  [may collect] [runs script] */
static void velaapi_apply_mode(t_velaapi *x, JSContext *cx, JSObject *array, jsval *out, int mode)
{
    jsuint len = 0;
    if (mode == CONV_ARRAY)
        return;
    if (mode == CONV_STRING) {
        JSString *text = velaapi_array_to_string(x, cx, array);
        if (text)
            *out = STRING_TO_JSVAL(text);
        return;
    }
    if (!JS_GetArrayLength(cx, array, &len)) {
        JS_ClearPendingException(cx);
        return;
    }
    if ((mode == CONV_FIRST || len == 1) && !JS_GetElement(cx, array, 0, out))
        JS_ClearPendingException(cx);
}

/*
 * atoms_to_jsval(x, cx, count, atoms, out, mode) -> 1 when every atom became
 * an element and the mode shaped *out; 0 when there were no atoms or no
 * array (*out untouched), or when an atom gave no element (*out holds the
 * array of the elements made before it).  *out is a slot the collector
 * knows (a return slot, a hook's value slot or a registered root); nested
 * atom arrays are converted in the same mode.  [may collect]
 */
int velaapi_atoms_to_jsval(t_velaapi *x, JSContext *cx, int32_t count, t_atom *atoms, jsval *out,
                           int mode)
{
    if (count <= 0 || !atoms)
        return 0;
    JSObject *array = JS_NewArrayObject(cx, 0, NULL);
    if (!array)
        return 0;
    *out = OBJECT_TO_JSVAL(array);
    for (int32_t i = 0; i < count; i++) {
        jsval elem = JSVAL_VOID;
        velaapi_atom_element(x, cx, &atoms[i], &elem, mode);
        if (JSVAL_IS_VOID(elem))
            return 0;
        JS_AddValueRoot(cx, &elem);
        /* an index setter the script put on Array.prototype may throw */
        if (!JS_SetElement(cx, array, i, &elem))
            JS_ClearPendingException(cx);
        JS_RemoveValueRoot(cx, &elem);
    }
    velaapi_apply_mode(x, cx, array, out, mode);
    return 1;
}

/* ---- reply text parsing ------------------------------------------------------------ */

/*
 * escape_separators(text) -> a new copy (sysmem; the caller frees it) in which
 * every "&quot;" is a backslash and a double quote and every comma and
 * semicolon has a backslash before it; null for a null text or no memory.
 */
char *velaapi_escape_separators(const char *text)
{
    if (!text)
        return NULL;
    /* Count first so that one allocation holds the copy; an entity's own
     * semicolon is counted too, leaving one spare byte per entity.  Both
     * passes step from one '&', ',' or ';' to the next with strcspn, so the
     * runs between them are neither tested nor copied byte by byte. */
    size_t entities = 0;
    size_t separators = 0;
    const char *end = text;
    for (end += strcspn(end, velaapi_escaped); *end; end += strcspn(end, velaapi_escaped)) {
        if (*end != '&')
            separators++;
        else if (!strncmp(end, velaapi_quot, VELAAPI_QUOT_LEN))
            entities++;
        end++;
    }
    size_t size = (size_t)(end - text) + 1 + separators - 4 * entities;
    char *copy = (char *)velaapi_newblock(size, 1);
    if (!copy)
        return NULL;
    if (!separators && !entities) {
        memcpy(copy, text, size); /* nothing to escape: the text and its zero */
        return copy;
    }
    char *w = copy;
    for (const char *p = text;;) {
        size_t run = strcspn(p, velaapi_escaped);
        memcpy(w, p, run);
        w += run;
        p += run;
        if (!*p)
            break;
        if (*p == '&' && !strncmp(p, velaapi_quot, VELAAPI_QUOT_LEN)) {
            *w++ = '\\';
            *w++ = '"';
            p += VELAAPI_QUOT_LEN;
            continue;
        }
        if (*p == ',' || *p == ';')
            *w++ = '\\';
        *w++ = *p++;
    }
    *w = 0;
    return copy;
}

/*
 * parse_atoms(text, &count, &atoms): the atoms the host's reader finds in text
 * (flags 11), as a new list (sysmem; the caller frees it, and the object
 * atoms in it); count 0 and a null list when there are none.
 */
void velaapi_parse_atoms(const char *text, int32_t *count, t_atom **atoms)
{
    *count = 0;
    *atoms = NULL;
    t_atomarray *list = atomarray_new(0, NULL);
    if (!list)
        return;
    char scratch[ZEP_READATOM_SCRATCH];
    const char *p = text ? text : "";
    size_t len = strlen(p);
    int32_t end = len > INT32_MAX ? INT32_MAX : (int32_t)len;
    int32_t pos = 0;
    t_atom a;
    while (readatom_flags(scratch, &p, &pos, end, &a, VELAAPI_PARSE_FLAGS)) {
        /* an object atom the list did not take would be lost: free it now */
        if (atomarray_appendatom(list, &a) != ZEP_ERR_NONE && atom_gettype(&a) == ZEP_ATOM_OBJ)
            object_free(atom_getobj(&a));
    }
    /* Made without flags, the list leaves its object atoms to the copy; when no
     * copy could be had they go with the list instead of leaking. */
    if (atomarray_copyatoms(list, count, atoms) != ZEP_ERR_NONE || (!*atoms && *count)) {
        *count = 0;
        *atoms = NULL;
        atomarray_flags(list, 1);
    }
    object_free(list);
}

/*
 * split_target(text, dest) -> the rest of an "obj_output" text after its
 * first token and the white space behind it; the token (without quotes) is
 * copied into dest, the caller's zeroed buffer of VELAAPI_TOKEN_SIZE bytes.
 * A quoted token ends at the next double quote, a plain one at the first
 * space (0x20).  Null, with dest untouched, when the token has no end.  A
 * longer token is cut to fit dest.
 */
const char *velaapi_split_target(const char *text, char *dest)
{
    if (!text)
        return NULL;
    const char *start = text;
    const char *end;
    if (*text == '"') {
        start = text + 1;
        end = strchr(start, '"');
    } else {
        end = strchr(text, ' ');
    }
    if (!end)
        return NULL;
    size_t len = (size_t)(end - start);
    strncpy_zero(dest, start, (long)(len < VELAAPI_TOKEN_SIZE ? len + 1 : VELAAPI_TOKEN_SIZE));
    const char *rest = end + 1;
    while (*rest && charset_isspace((unsigned char)*rest))
        rest++;
    return rest;
}

/* Copies a quoted JSON text for the reader into buf (strlen(text) bytes or more):
 * the leading quote left out, each backslash dropped and the character after
 * it kept, a final double quote removed.  A lone backslash at the very end
 * has nothing after it: the copy stops there. */
static void velaapi_unescape_json(const char *text, char *buf)
{
    size_t n = 0;
    for (const char *p = text + 1; *p; p++) {
        if (*p == '\\') {
            if (!p[1])
                break;
            p++;
        }
        buf[n++] = *p;
    }
    if (n && buf[n - 1] == '"')
        n--;
    buf[n] = 0;
}

/* Registers the dictionary that the reader gave; 0 with *dict set, -1 (and the
 * object freed) when the registration fails. */
static int64_t velaapi_register_dict(t_object *d, t_dictionary **dict, t_symbol **name)
{
    t_dictionary *registered = dictobj_register((t_dictionary *)d, name);
    if (!registered) {
        object_free(d);
        return -1;
    }
    *dict = registered;
    return 0;
}

/*
 * parse_dict(text, &dict, &name) -> 0 when text holds a quoted JSON object
 * ("{ ... }" in double quotes, as escaped by velaapi_escape_separators) that
 * the host's JSON reader made into a dictionary, now registered: *dict holds
 * it (the caller releases it with dictobj_release) and *name the name the
 * host gave it.  -1 otherwise, with nothing left registered or allocated.
 */
int64_t velaapi_parse_dict(const char *text, t_dictionary **dict, t_symbol **name)
{
    if (!text || !dict || !name || text[0] != '"' || text[1] != '{')
        return -1;
    if (!sym_nobox) {
        sym_nobox = gensym("nobox");
        sym_jsonreader = gensym("jsonreader");
        sym_parse = gensym("parse");
    }
    void *reader = object_new_imp(sym_nobox, sym_jsonreader, 0, 0, 0, 0, 0, 0, 0, 0);
    if (!reader)
        return -1;
    int64_t status = -1;
    char *buf = (char *)velaapi_newblock(strlen(text) + 1, 1);
    if (buf) {
        velaapi_unescape_json(text, buf);
        t_atom result;
        memset(&result, 0, sizeof result);
        t_ptr_int err =
            (t_ptr_int)object_method_imp(reader, sym_parse, buf, &result, 0, 0, 0, 0, 0, 0);
        void *obj = atom_gettype(&result) == ZEP_ATOM_OBJ ? atom_getobj(&result) : NULL;
        if (!err && obj && atomisdictionary(&result))
            status = velaapi_register_dict((t_object *)obj, dict, name);
        else if (obj)
            object_free(obj);
        sysmem_freeptr(buf);
    }
    object_free(reader);
    return status;
}
