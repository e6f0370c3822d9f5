/*
 * velaapi_class.cpp -- the script class VelaAPI: its constructor, its six
 * methods (getcount, goto, get, getstring, set, call) and the getProperty
 * and setProperty hooks behind its twelve properties.
 *
 *     var api = new VelaAPI(function (a) { post(a); }, "garden");
 *     api.property = "temperature"; post(api.get("name"), api.valid);
 *
 * No native or hook raises a script exception: failures show as the
 * result 0, a property reading undefined, or one console line.  Only the
 * constructor returns false, and only before it has made a record.
 *
 * In SpiderMonkey 1.8.5 a table property has one value slot for all
 * instances, on the prototype, until a write gives an instance its own: each
 * read starts from that slot and the engine keeps there what the hook
 * leaves.  So a read with no value of its own to give (no reply, children
 * without a device) gives undefined, what a slot no read has filled holds,
 * never what the slot kept from another instance's read.
 */
#include <string.h>

#include "velaapi.h"

/* What a property read gives without a device. */
enum {
    NODEV_KEEP = 0,    /* the slot as it came in: a plain stored property */
    NODEV_ZERO = 1,    /* the integer 0 */
    NODEV_EMPTY = 2,   /* the empty string */
    NODEV_PATCHER = 3, /* v_patcherval */
    NODEV_VOID = 4     /* undefined */
};

typedef struct t_velaapi_propread {
    const char *request; /* the request a read sends with a device, or null */
    uint8_t raw;         /* the reply held whole, as one string */
    int mode;            /* CONV_... for the reply */
    int nodevice;        /* NODEV_... */
} t_velaapi_propread;

/* Property reads, by tiny id. */
static const t_velaapi_propread velaapi_propreads[] = {
    /* tiny id            request              raw mode         without a device */
    /* (none)       */ {NULL, 0, CONV_AUTO, NODEV_KEEP},
    /* id           */ {"obj_get_id", 1, CONV_AUTO, NODEV_ZERO},
    /* path         */ {"obj_get_path", 1, CONV_STRING, NODEV_EMPTY},
    /* children     */ {"path_get_children", 0, CONV_ARRAY, NODEV_VOID},
    /* mode         */ {NULL, 0, CONV_AUTO, NODEV_ZERO},
    /* type         */ {"obj_get_type", 0, CONV_STRING, NODEV_EMPTY},
    /* info         */ {"obj_get_info", 1, CONV_STRING, NODEV_EMPTY},
    /* property     */ {"obs_get_prop", 0, CONV_STRING, NODEV_EMPTY},
    /* proptype     */ {"obs_get_type", 0, CONV_STRING, NODEV_EMPTY},
    /* patcher      */ {NULL, 0, CONV_AUTO, NODEV_PATCHER},
    /* cb_private   */ {NULL, 0, CONV_AUTO, NODEV_KEEP},
    /* unquotedpath */ {"obj_get_path", 1, CONV_FIRST, NODEV_EMPTY},
    /* valid        */ {NULL, 0, CONV_AUTO, NODEV_ZERO},
};
static_assert(sizeof velaapi_propreads / sizeof velaapi_propreads[0] == PROP_COUNT + 1,
              "one read per tiny id, after the unused slot 0");

typedef struct t_velaapi_method {
    const char *op;      /* the method's name, for the invalid-'this' message */
    const char *request; /* the request it sends */
    int mode;            /* CONV_... for the reply */
    uint8_t reads_reply; /* 0: the reply is freed unread */
} t_velaapi_method;

/* The five methods that send their arguments as request text. */
static const t_velaapi_method velaapi_method_goto = {"goto", "path_goto", CONV_ARRAY, 0};
static const t_velaapi_method velaapi_method_get = {"get", "obj_get", CONV_ARRAY, 1};
static const t_velaapi_method velaapi_method_getstring = {"getstring", "obj_get", CONV_STRING, 1};
static const t_velaapi_method velaapi_method_set = {"set", "obj_set", CONV_AUTO, 1};
static const t_velaapi_method velaapi_method_call = {"call", "obj_call", CONV_AUTO, 1};

/* ---- shared steps ------------------------------------------------------------ */

/* The receiver accessor: the record behind obj when it is a VelaAPI object
 * with a private, else null.  With op set, a miss posts op's message. */
static t_velaapi *velaapi_record(JSContext *cx, JSObject *obj, const char *op)
{
    t_velaapi *x = NULL;

    if (obj && JS_GetClass(cx, obj) == &velaapi_jsclass)
        x = (t_velaapi *)JS_GetPrivate(cx, obj);
    if (!x && op)
        object_error(NULL, "jsvelaapi: invalid 'this' for '%s' operation. Aborting.", op);
    return x;
}

/* The record behind a native's `this` (computed for a primitive). */
static t_velaapi *velaapi_this_record(JSContext *cx, jsval *vp, const char *op)
{
    jsval thisv = JS_THIS(cx, vp);

    return velaapi_record(cx, JSVAL_IS_PRIMITIVE(thisv) ? NULL : JSVAL_TO_OBJECT(thisv), op);
}

/* Takes the held reply out of v_reply, converts it in mode into *out and
 * frees it.  -> 1 when a reply was held.  The record is left without a
 * reply before converting, so nothing that re-enters it meanwhile can
 * free the atoms being read. */
static int velaapi_take_reply(t_velaapi *x, JSContext *cx, jsval *out, int mode)
{
    t_atomarray *reply = x->v_reply;
    int32_t count = 0;
    t_atom *atoms = NULL;

    if (!reply)
        return 0;
    x->v_reply = NULL;
    atomarray_getatoms(reply, &count, &atoms);
    velaapi_atoms_to_jsval(x, cx, count, atoms, out, mode);
    object_free(reply);
    return 1;
}

/* Frees a held reply unread. */
static void velaapi_drop_reply(t_velaapi *x)
{
    if (x->v_reply) {
        object_free(x->v_reply);
        x->v_reply = NULL;
    }
}

/* The id of an id text (velaapi_id_prefix), else 0: after the first word and
 * any white space, an optional sign and decimal digits, read the way "%ld"
 * reads them; what follows the digits is ignored.  A number outside the
 * signed 32-bit range is refused (0), so that the text is used as a path,
 * whatever the width of long. */
static int32_t velaapi_text_id(const char *bytes)
{
    const char *p = bytes + velaapi_id_prefix(bytes);
    int64_t number = 0;
    int negative = 0;

    if (p == bytes)
        return 0;
    while (charset_isspace((unsigned char)*p))
        p++;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        number = number * 10 + (*p - '0');
        if (number > (int64_t)INT32_MAX + 1)
            return 0;
    }
    if (negative)
        number = -number;
    return number < INT32_MIN || number > INT32_MAX ? 0 : (int32_t)number;
}

/* ---- constructor ----------------------------------------------------------------- */

/* Skips null arguments from *next on. */
static void velaapi_skip_nulls(uintN argc, jsval *argv, uintN *next)
{
    while (*next < argc && JSVAL_IS_NULL(argv[*next]))
        (*next)++;
}

/* The patcher whose script object v is, or null. */
static t_object *velaapi_value_patcher(JSContext *cx, jsval v, int want_class)
{
    JSObject *obj;
    JSClass *cls;
    void *priv;

    if (JSVAL_IS_PRIMITIVE(v))
        return NULL;
    obj = JSVAL_TO_OBJECT(v);
    if (want_class) {
        cls = JS_GetClass(cx, obj);
        if (!cls || !cls->name || strcmp(cls->name, "Patcher") != 0)
            return NULL;
    }
    priv = JS_GetPrivate(cx, obj);
    return priv && jpatcher_is_patcher(priv) ? (t_object *)priv : NULL;
}

/* The object on the scope chain that has "jsarguments", or null. */
static JSObject *velaapi_arguments_object(JSContext *cx)
{
    JSObject *obj;
    JSBool found;

    for (obj = JS_GetScopeChain(cx); obj; obj = JS_GetParent(cx, obj)) {
        found = JS_FALSE;
        JS_HasProperty(cx, obj, "jsarguments", &found);
        if (found)
            return obj;
    }
    return NULL;
}

/* Points a new instance at the path or id that args make. */
static void velaapi_construct_target(t_velaapi *x, JSContext *cx, uintN argc, jsval *argv)
{
    JSString *text = NULL;
    char *bytes;
    int32_t id;

    JS_AddStringRoot(cx, &text);
    velaapi_args_to_string(x, cx, argc, argv, &text);
    if (text) {
        bytes = JS_EncodeString(cx, text);
        if (bytes) {
            id = velaapi_text_id(bytes);
            if (id != 0)
                velaapi_set_id(x, cx, id);
            else if (bytes[0])
                velaapi_set_path(x, bytes);
            JS_free(cx, bytes);
        }
    }
    JS_RemoveStringRoot(cx, &text);
}

/* The patcher phase: the Patcher in the first non-null argument (used up,
 * *next moves past it), else the "patcher" property of the scope's object
 * with "jsarguments", whose private is the owner (*owner, or null).
 * -> the patcher, its script value in *patcherval; null when there is none. */
static t_object *velaapi_construct_patcher(JSContext *cx, uintN argc, jsval *argv, uintN *next,
                                           jsval *patcherval, t_object **owner)
{
    jsval temp = JSVAL_NULL;
    t_object *patcher = NULL;
    JSObject *argsobj;

    velaapi_skip_nulls(argc, argv, next);
    if (*next < argc) {
        patcher = velaapi_value_patcher(cx, argv[*next], 1);
        if (patcher)
            *patcherval = argv[(*next)++];
    }
    argsobj = velaapi_arguments_object(cx);
    *owner = argsobj ? (t_object *)JS_GetPrivate(cx, argsobj) : NULL;
    if (!patcher && argsobj) {
        JS_AddValueRoot(cx, &temp);
        if (JS_GetProperty(cx, argsobj, "patcher", &temp)) {
            patcher = velaapi_value_patcher(cx, temp, 0);
            if (patcher)
                *patcherval = temp;
        }
        JS_RemoveValueRoot(cx, &temp);
    }
    return patcher;
}

/* The record phase: a new record behind obj, with its owner and context
 * object (from cxprivate, the context's private object, else the owner),
 * bound to the patcher (its script value rooted, the record attached).
 * -> the record, or null when none could be allocated. */
static t_velaapi *velaapi_construct_record(JSContext *cx, JSObject *obj, void *cxprivate,
                                           t_object *owner, t_object *patcher, jsval patcherval)
{
    t_velaapi *x = (t_velaapi *)newobject(velaapi_class);

    if (!x)
        return NULL;
    velaapi_store_defaults(x);
    x->v_jsobj = obj;
    x->v_owner = owner;
    if (cxprivate)
        x->v_contextobj = (t_object *)object_attr_getobj(cxprivate, gensym("zepobj"));
    if (!x->v_contextobj)
        x->v_contextobj = owner;
    JS_SetPrivate(cx, obj, x);

    x->v_patcherval = patcherval;
    JS_AddValueRoot(cx, &x->v_patcherval);
    x->v_patcher = patcher;
    object_attach_byptr(x, patcher);
    return x;
}

/* The options phase, from argv[next] on: the mode, the callback (stored in
 * "cb_private", then read-only there), then the path or id from what is
 * left.  [calls the device] [re-entered by replies] */
static void velaapi_construct_options(t_velaapi *x, JSContext *cx, uintN argc, jsval *argv,
                                      uintN next)
{
    jsval fn;
    JSBool found;

    velaapi_skip_nulls(argc, argv, &next);
    if (next < argc && JSVAL_IS_INT(argv[next])) {
        x->v_mode = JSVAL_TO_INT(argv[next]) != 0;
        next++;
    }
    velaapi_skip_nulls(argc, argv, &next);
    if (next < argc && !JSVAL_IS_PRIMITIVE(argv[next]) &&
        JS_ObjectIsFunction(cx, JSVAL_TO_OBJECT(argv[next])) &&
        JS_ValueToFunction(cx, argv[next])) {
        fn = argv[next++];
        JS_SetProperty(cx, x->v_jsobj, "cb_private", &fn);
        found = JS_FALSE;
        JS_SetPropertyAttributes(cx, x->v_jsobj, "cb_private", JSPROP_READONLY | JSPROP_PERMANENT,
                                 &found);
    }
    velaapi_skip_nulls(argc, argv, &next);
    velaapi_construct_target(x, cx, argc - next, argv + next);
}

/* new VelaAPI([patcher], [mode], [callback], [path or id ...]) -> the object.
 * False without an exception off the main thread, or when no patcher can be
 * found (or no object or record made); nothing is left behind then.
 * [calls the device] [re-entered by replies] */
JSBool velaapi_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    void *cxprivate = JS_GetContextPrivate(cx);
    jsval *argv = JS_ARGV(cx, vp);
    jsval patcherval = JSVAL_NULL;
    t_object *patcher, *owner;
    t_velaapi *x;
    uintN next = 0;

    if (!systhread_ismainthread()) {
        object_error(NULL, "js: VelaAPI objects can only be created in the low-priority thread.");
        return JS_FALSE;
    }
    if (!obj) {
        error("js: VelaAPI: out of memory, could not create new VelaAPI object");
        return JS_FALSE;
    }
    patcher = velaapi_construct_patcher(cx, argc, argv, &next, &patcherval, &owner);
    if (!patcher) {
        error("js: VelaAPI: could not retrieve Patcher, could not create new VelaAPI object");
        return JS_FALSE;
    }
    x = velaapi_construct_record(cx, obj, cxprivate, owner, patcher, patcherval);
    if (!x) {
        error("js: VelaAPI: out of memory, could not create new VelaAPI object");
        return JS_FALSE;
    }
    velaapi_construct_options(x, cx, argc, argv, next);
    velaapi_has_device(x);
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

/* ---- methods ---------------------------------------------------------------------- */

/* The shared body of goto, get, getstring, set and call: the arguments as
 * request text, one request, then 1 or the converted reply; 0 on failure.
 * [calls the device] [re-entered by replies] */
static JSBool velaapi_request_method(JSContext *cx, uintN argc, jsval *vp,
                                     const t_velaapi_method *m)
{
    t_velaapi *x = velaapi_this_record(cx, vp, m->op);
    JSString *text = NULL;
    char *bytes;

    JS_SET_RVAL(cx, vp, JSVAL_ZERO);
    if (!x || argc == 0)
        return JS_TRUE;
    JS_AddStringRoot(cx, &text);
    velaapi_args_to_string(x, cx, argc, JS_ARGV(cx, vp), &text);
    if (text) {
        bytes = JS_EncodeString(cx, text);
        if (bytes) {
            if (velaapi_send(x, m->request, bytes, 0) == 0) {
                JS_SET_RVAL(cx, vp, JSVAL_ONE);
                if (m->reads_reply)
                    velaapi_take_reply(x, cx, vp, m->mode);
                else
                    velaapi_drop_reply(x);
            }
            JS_free(cx, bytes);
        }
    }
    JS_RemoveStringRoot(cx, &text);
    return JS_TRUE;
}

/* getcount(child) -> the number of entries of child, or 0.  The reply is
 * read whatever the request's status.  [calls the device] */
JSBool velaapi_getcount(JSContext *cx, uintN argc, jsval *vp)
{
    t_velaapi *x = velaapi_this_record(cx, vp, "getcount");
    jsval *argv = JS_ARGV(cx, vp);
    JSObject *array;
    jsuint length = 0;
    char *bytes;

    JS_SET_RVAL(cx, vp, JSVAL_ZERO);
    if (!x || argc == 0 || !JSVAL_IS_STRING(argv[0]))
        return JS_TRUE;
    bytes = JS_EncodeString(cx, JSVAL_TO_STRING(argv[0]));
    if (!bytes)
        return JS_TRUE;
    velaapi_send(x, "path_get_count", bytes, 0);
    JS_free(cx, bytes);
    if (!velaapi_take_reply(x, cx, vp, CONV_ARRAY))
        return JS_TRUE;
    if (JSVAL_IS_PRIMITIVE(*vp) || !JS_IsArrayObject(cx, JSVAL_TO_OBJECT(*vp)))
        return JS_TRUE;
    array = JSVAL_TO_OBJECT(*vp);
    if (JS_GetArrayLength(cx, array, &length) && length >= 2)
        JS_GetElement(cx, array, 1, vp);
    else
        JS_SET_RVAL(cx, vp, JSVAL_ZERO);
    return JS_TRUE;
}

/* goto(words...) -> 1 when the path side moved, else 0. */
JSBool velaapi_goto(JSContext *cx, uintN argc, jsval *vp)
{
    return velaapi_request_method(cx, argc, vp, &velaapi_method_goto);
}

/* get(property...) -> the reply's values as an array, 1 without a reply, 0 on failure. */
JSBool velaapi_get(JSContext *cx, uintN argc, jsval *vp)
{
    return velaapi_request_method(cx, argc, vp, &velaapi_method_get);
}

/* getstring(property...) -> the reply as one request text, 1 without a reply, 0 on failure. */
JSBool velaapi_getstring(JSContext *cx, uintN argc, jsval *vp)
{
    return velaapi_request_method(cx, argc, vp, &velaapi_method_getstring);
}

/* set(property, values...) -> the new value (one atom) or values, 1 without a reply, 0 on failure. */
JSBool velaapi_set(JSContext *cx, uintN argc, jsval *vp)
{
    return velaapi_request_method(cx, argc, vp, &velaapi_method_set);
}

/* call(function, args...) -> the return value (one atom) or values, 1 without a reply, 0 on failure. */
JSBool velaapi_call(JSContext *cx, uintN argc, jsval *vp)
{
    return velaapi_request_method(cx, argc, vp, &velaapi_method_call);
}

/* ---- properties ----------------------------------------------------------------------- */

/* The tiny id of property id from the property helper; -1 when id is not
 * a property of the table. */
static int velaapi_tinyid(JSContext *cx, jsid id)
{
    int tiny = 0;

    if (!velaapi_prophelper)
        return -1;
    if (object_method_imp(velaapi_prophelper, sym_jsidtoint, cx, (void *)(intptr_t)id, &tiny, NULL,
                          NULL, NULL, NULL, NULL) != NULL)
        return -1;
    return tiny;
}

/* The getProperty hook: reads of the table's properties ask the device (or
 * give their defaults without one), undefined when that gives nothing;
 * cb_private and every other property pass unchanged.
 * [calls the device] [re-entered by replies] */
JSBool velaapi_getprop(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    t_velaapi *x = velaapi_record(cx, obj, NULL);
    const t_velaapi_propread *read;
    int tiny;

    if (!x)
        return JS_TRUE;
    tiny = velaapi_tinyid(cx, id);
    if (tiny < 0)
        return JS_TRUE;
    /* a tiny id outside the table reads as no property: the slot stays */
    read = &velaapi_propreads[tiny > 0 && tiny <= PROP_COUNT ? tiny : 0];
    if (x->v_freed || !velaapi_has_device(x)) {
        if (read->nodevice == NODEV_ZERO)
            *vp = JSVAL_ZERO;
        else if (read->nodevice == NODEV_EMPTY)
            *vp = JS_GetEmptyStringValue(cx);
        else if (read->nodevice == NODEV_PATCHER)
            *vp = x->v_patcherval;
        else if (read->nodevice == NODEV_VOID)
            *vp = JSVAL_VOID;
        return JS_TRUE;
    }
    if (read->request) {
        *vp = JSVAL_VOID; /* what the read gives without a reply */
        velaapi_send(x, read->request, NULL, read->raw);
        velaapi_take_reply(x, cx, vp, read->mode);
    } else if (tiny == PROP_MODE) {
        *vp = INT_TO_JSVAL(x->v_mode ? 1 : 0);
    } else if (tiny == PROP_PATCHER) {
        *vp = x->v_patcherval;
    } else if (tiny == PROP_VALID) {
        *vp = JSVAL_ONE;
    }
    return JS_TRUE;
}

/* The request text of one value as bytes (JS_free them), or null. */
static char *velaapi_value_text(t_velaapi *x, JSContext *cx, jsval *vp, JSString **text)
{
    velaapi_args_to_string(x, cx, 1, vp, text);
    return *text ? JS_EncodeString(cx, *text) : NULL;
}

/* The setProperty hook: writes of id, path, unquotedpath, mode and property
 * re-point or set the instance; the slot is never changed, so the engine
 * stores the value as it would without the hook.  [calls the device] */
JSBool velaapi_setprop(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    t_velaapi *x = velaapi_record(cx, obj, NULL);
    JSString *text = NULL;
    char *bytes = NULL;
    int tiny;

    (void)strict;
    if (!x || x->v_freed)
        return JS_TRUE;
    JS_AddStringRoot(cx, &text);
    tiny = velaapi_tinyid(cx, id);
    switch (tiny) {
    case PROP_ID:
        if (JSVAL_IS_INT(*vp))
            velaapi_set_id(x, cx, JSVAL_TO_INT(*vp));
        break;
    case PROP_PATH:
    case PROP_UNQUOTEDPATH:
        bytes = velaapi_value_text(x, cx, vp, &text);
        if (bytes)
            velaapi_set_path(x, bytes);
        break;
    case PROP_MODE:
        if (JSVAL_IS_INT(*vp))
            x->v_mode = JSVAL_TO_INT(*vp) != 0;
        break;
    case PROP_PROPERTY:
        bytes = velaapi_value_text(x, cx, vp, &text);
        if (bytes) {
            velaapi_send(x, "obs_set_prop", bytes, 0);
            velaapi_drop_reply(x);
        }
        break;
    default:
        break;
    }
    if (bytes)
        JS_free(cx, bytes);
    JS_RemoveStringRoot(cx, &text);
    return JS_TRUE;
}
