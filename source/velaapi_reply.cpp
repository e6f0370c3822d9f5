/*
 * velaapi_reply.cpp -- what the device sends back: the "api_sendmessage"
 * handler keeps replies in v_reply for the waiting request, re-points the
 * instance on path notifications, and hands notifications to the observer
 * callback, which calls the script function stored in "cb_private".
 *
 *     velaapi_api_sendmessage(x, "obj_get", "21.5");     // a reply: v_reply = [21.5]
 *     velaapi_api_sendmessage(x, "obs_int_val", "5");    // the callback gets [N, 5]
 *
 * Both are re-entered: a callback's own requests, and its read of
 * `property`, bring nested replies through the handler while an outer
 * notification is still being handled.
 */
#include <string.h>

#include "velaapi.h"

static t_symbol *sym_pushcontextframe = NULL;
static t_symbol *sym_popcontextframe = NULL;
static t_symbol *sym_VelaAPI = NULL;

/* What the handler does with a selector of the table. */
enum {
    SEL_OBSERVE = 0, /* straight to the observer callback */
    SEL_REPOINT = 1, /* re-point to the id when v_mode matches, then the callback */
    SEL_OUTPUT = 2   /* split off the first token as the prefix, then the callback */
};

typedef struct t_velaapi_selector {
    const char *name;  /* the selector, compared whole and case-sensitively */
    size_t len;        /* strlen(name): most replies differ from every entry in length */
    int action;        /* SEL_... */
    uint8_t as_string; /* callback: the whole text as one string */
    int32_t lead;      /* callback: LEAD_... */
    uint8_t id_prefix; /* callback: sym_id right after the lead */
    uint8_t mode;      /* SEL_REPOINT: the v_mode this notification serves */
} t_velaapi_selector;

/* A selector name and its length, for the table. */
#define VELAAPI_SEL(name) name, sizeof name - 1

/* The notification selectors; every other selector is a reply. */
static const t_velaapi_selector velaapi_selectors[] = {
    /* name                          action       as_string lead           id_prefix mode */
    {VELAAPI_SEL("obs_int_val"), SEL_OBSERVE, 0, LEAD_PROPERTY, 0, 0},
    {VELAAPI_SEL("obs_float_val"), SEL_OBSERVE, 0, LEAD_PROPERTY, 0, 0},
    {VELAAPI_SEL("obs_list_val"), SEL_OBSERVE, 0, LEAD_PROPERTY, 0, 0},
    {VELAAPI_SEL("obs_dict_val"), SEL_OBSERVE, 0, LEAD_DICT, 0, 0},
    {VELAAPI_SEL("obs_string_val"), SEL_OBSERVE, 1, LEAD_PROPERTY, 0, 0},
    {VELAAPI_SEL("obs_id_val"), SEL_OBSERVE, 0, LEAD_PROPERTY, 1, 0},
    {VELAAPI_SEL("path_orig_id"), SEL_REPOINT, 0, LEAD_ID, 0, 0},
    {VELAAPI_SEL("path_curr_id"), SEL_REPOINT, 0, LEAD_ID, 0, 1},
    {VELAAPI_SEL("obj_output"), SEL_OUTPUT, 0, LEAD_PROPERTY, 0, 0},
    {NULL, 0, 0, 0, 0, 0, 0},
};

/* The table entry of selector, or null for a reply.  Most replies differ
 * from every entry in length, so few texts are compared. */
static const t_velaapi_selector *velaapi_find_selector(const char *selector)
{
    size_t len = strlen(selector);
    const t_velaapi_selector *sel;

    for (sel = velaapi_selectors; sel->name; sel++)
        if (sel->len == len && memcmp(sel->name, selector, len) == 0)
            return sel;
    return NULL;
}

/* Replaces v_reply with the reply in text (the escaped copy): one string
 * object during a raw request, else the atoms read from it (the empty
 * symbol when there are none), owned by the array through its flag 1. */
static void velaapi_store_reply(t_velaapi *x, const char *text)
{
    int32_t count = 0;
    t_atom *atoms = NULL;
    t_atom a;
    char allocated = 0;

    if (x->v_reply) {
        object_free(x->v_reply);
        x->v_reply = NULL;
    }
    if (x->v_rawreply) {
        atom_setobj(&a, string_new(text));
        x->v_reply = atomarray_new(1, &a);
        return;
    }
    velaapi_parse_atoms(text, &count, &atoms);
    if (count == 0 || !atoms) {
        if (atoms)
            sysmem_freeptr(atoms);
        count = 0;
        atoms = NULL;
        atom_alloc(&count, &atoms, &allocated);
        if (atoms)
            atom_setsym(atoms, sym_empty);
    }
    if (count > 0 && atoms) {
        x->v_reply = atomarray_new(count, atoms);
        if (x->v_reply)
            atomarray_flags(x->v_reply, 1);
        sysmem_freeptr(atoms);
    }
}

/* Acts on a notification of the table; text is the escaped copy. */
static void velaapi_notification(t_velaapi *x, JSContext *cx, const t_velaapi_selector *sel,
                                 const char *text)
{
    char token[VELAAPI_TOKEN_SIZE];
    const char *rest;

    switch (sel->action) {
    case SEL_REPOINT:
        if (x->v_mode != sel->mode)
            return;
        velaapi_send(x, "obj_set_id", text, 0);
        velaapi_send(x, "obs_set_id", text, 0);
        velaapi_observer_callback(x, cx, text, sel->as_string, sel->lead, NULL);
        return;
    case SEL_OUTPUT:
        memset(token, 0, sizeof token);
        rest = velaapi_split_target(text, token);
        if (!rest)
            return;
        velaapi_observer_callback(x, cx, rest, sel->as_string, sel->lead,
                                  token[0] ? gensym(token) : NULL);
        return;
    default:
        velaapi_observer_callback(x, cx, text, sel->as_string, sel->lead,
                                  sel->id_prefix ? sym_id : NULL);
        return;
    }
}

/* Handler of "api_sendmessage", sent by the device: a reply while one of
 * the instance's requests runs, or a notification at any time.
 * -> 0 when the message was taken (handled or dropped), -1 for a null
 * selector or no memory for the escaped copy.
 * [may collect] [calls the device] [re-entered by replies] */
t_ptr_int velaapi_api_sendmessage(t_velaapi *x, const char *selector, const char *text)
{
    JSContext *cx = velaapi_current_context();
    const t_velaapi_selector *sel;
    JSObject *keep;
    void *frame;
    char *copy;

    if (!sym_pushcontextframe)
        sym_pushcontextframe = gensym("pushcontextframe");
    if (!sym_popcontextframe)
        sym_popcontextframe = gensym("popcontextframe");
    if (!sym_VelaAPI)
        sym_VelaAPI = gensym("VelaAPI");
    if (x && x->v_freed)
        return 0;
    if (!velaapi_has_device(x))
        return 0;
    copy = velaapi_escape_separators(text ? text : "");
    if (!selector || !copy) {
        if (copy)
            sysmem_freeptr(copy);
        return -1;
    }
    if (cx)
        JS_BeginRequest(cx);
    /* The script may have dropped its object: a collection inside the
     * callback (or one it runs itself) must not finalize it, and free this
     * record, while a notification is being handled.  A reply runs no script
     * and calls nothing of the engine, so no collection can come while it
     * is stored, and it takes no root. */
    sel = velaapi_find_selector(selector);
    keep = sel ? x->v_jsobj : NULL;
    if (cx && keep)
        JS_AddObjectRoot(cx, &keep);
    frame = object_method_imp(x->v_contextobj, sym_pushcontextframe, cx, sym_VelaAPI, NULL, NULL,
                              NULL, NULL, NULL, NULL);
    if (!sel)
        velaapi_store_reply(x, copy);
    else
        velaapi_notification(x, cx, sel, copy);
    object_method_imp(x->v_contextobj, sym_popcontextframe, frame, NULL, NULL, NULL, NULL, NULL,
                      NULL, NULL);
    if (cx && keep)
        JS_RemoveObjectRoot(cx, &keep);
    if (cx)
        JS_EndRequest(cx);
    sysmem_freeptr(copy);
    return 0;
}

/* ---- the observer callback ------------------------------------------------- */

/* The property text N: the value of `property` as request text, as a
 * symbol; sym_property when it reads null, fails or gives no text.
 * [calls the device] */
static t_symbol *velaapi_property_symbol(t_velaapi *x, JSContext *cx)
{
    t_symbol *result = sym_property;
    jsval value = JSVAL_NULL;
    JSString *str = NULL;
    char *bytes;

    JS_AddValueRoot(cx, &value);
    JS_AddStringRoot(cx, &str);
    if (!JS_GetProperty(cx, x->v_jsobj, "property", &value))
        JS_ClearPendingException(cx);
    else if (!JSVAL_IS_NULL(value)) {
        velaapi_args_to_string(x, cx, 1, &value, &str);
        if (str) {
            bytes = JS_EncodeString(cx, str);
            if (bytes) {
                result = gensym(bytes);
                JS_free(cx, bytes);
            }
        }
    }
    JS_RemoveStringRoot(cx, &str);
    JS_RemoveValueRoot(cx, &value);
    return result;
}

/* The dictionary path: when text holds a quoted JSON object, evaluates
 * [this.property, JSON.parse(d.stringify())] over its registered Dict into
 * *result (a registered root).  -> 1 evaluated, 0 not a dictionary text,
 * -1 a dictionary whose script failed.  [may collect] [calls the device] */
static int velaapi_dict_value(t_velaapi *x, JSContext *cx, const char *text, jsval *result)
{
    t_dictionary *dict = NULL;
    t_symbol *name = NULL;
    t_string *source;
    const char *bytes;
    JSBool ok = JS_FALSE;

    if (velaapi_parse_dict(text, &dict, &name) != 0)
        return 0;
    source = string_new("");
    if (source) {
        string_append(source, "var d = new Dict('");
        string_append(source, name ? name->s_name : "");
        string_append(source, "'); [this.property, JSON.parse(d.stringify())];");
        bytes = string_getptr(source);
        /* `d` stays the script's own, not a new property of the VelaAPI object */
        ok = velaapi_evaluate_local(cx, x->v_jsobj, bytes, result);
        object_free(source);
        /* a failed script falls back to the text itself; its exception goes */
        if (!ok)
            JS_ClearPendingException(cx);
    }
    if (dict)
        dictobj_release(dict);
    return ok ? 1 : -1;
}

/* Calls the callback with one argument, this being v_jsobj.  Its result and
 * its success are not looked at: an exception it leaves is cleared, so that
 * none escapes to the script whose request brought the notification.
 * [may collect] */
static void velaapi_call_callback(t_velaapi *x, JSContext *cx, jsval callback, jsval *arg)
{
    jsval rval = JSVAL_VOID;

    if (!JS_CallFunctionValue(cx, x->v_jsobj, callback, 1, arg, &rval))
        JS_ClearPendingException(cx);
}

/* Frees the objects among count atoms, then the block. */
static void velaapi_free_atoms(int32_t count, t_atom *atoms)
{
    int32_t i;

    if (!atoms)
        return;
    for (i = 0; i < count; i++)
        if (atom_gettype(&atoms[i]) == ZEP_ATOM_OBJ && atom_getobj(&atoms[i]))
            object_free(atom_getobj(&atoms[i]));
    sysmem_freeptr(atoms);
}

/* The atom path: calls the callback with [lead, prefix, the atoms of text],
 * or with text whole as one string when as_string is set or the dictionary
 * script failed (dict < 0), converted into *result (a registered root).
 * [may collect] [calls the device] */
static void velaapi_callback_atoms(t_velaapi *x, JSContext *cx, jsval callback, const char *text,
                                   uint8_t as_string, int32_t lead, t_symbol *prefix, int dict,
                                   jsval *result)
{
    t_atom *list = NULL, *block;
    int32_t n = 0, count;

    if (as_string || dict < 0) {
        list = (t_atom *)velaapi_newblock(1, sizeof(t_atom));
        if (list) {
            atom_setobj(list, string_new(text));
            n = 1;
        }
    } else {
        velaapi_parse_atoms(text, &n, &list);
    }
    count = n + 1 + (prefix ? 1 : 0);
    block = (t_atom *)velaapi_newblock((size_t)count, sizeof(t_atom));
    if (block) {
        atom_setsym(&block[0], lead == LEAD_ID && dict == 0 ? sym_id : sym_property);
        if (lead == LEAD_PROPERTY || dict < 0)
            atom_setsym(&block[0], velaapi_property_symbol(x, cx));
        if (prefix)
            atom_setsym(&block[1], prefix);
        if (n > 0 && list)
            sysmem_copyptr(list, &block[count - n], (long)(sizeof(t_atom) * (size_t)n));
        *result = JSVAL_NULL;
        velaapi_atoms_to_jsval(x, cx, count, block, result, CONV_ARRAY);
        velaapi_call_callback(x, cx, callback, result);
        sysmem_freeptr(block);
    }
    if (n > 0)
        velaapi_free_atoms(n, list);
    else if (list)
        sysmem_freeptr(list);
}

/* Calls the function in "cb_private" of v_jsobj once, with one array built
 * from a notification: the lead, the prefix when not null, then the atoms of
 * text (or text whole when as_string); [P, O] for a dictionary text.
 * LEAD_DICT outside the dictionary path leads with sym_property, the same
 * word LEAD_PROPERTY falls back to, without reading `property`.  Both roots
 * are taken once and given back on the one way out.
 * [may collect] [calls the device] [re-entered by replies] */
void velaapi_observer_callback(t_velaapi *x, JSContext *cx, const char *text, uint8_t as_string,
                               int32_t lead, t_symbol *prefix)
{
    jsval callback = JSVAL_NULL;
    jsval result = JSVAL_NULL;
    int dict;

    if (!x || !cx || !x->v_jsobj)
        return;
    JS_MaybeGC(cx);
    if (x->v_freed || !velaapi_has_device(x))
        return;
    JS_AddValueRoot(cx, &callback);
    JS_AddValueRoot(cx, &result);
    if (!JS_GetProperty(cx, x->v_jsobj, "cb_private", &callback)) {
        JS_ClearPendingException(cx);
        callback = JSVAL_NULL;
    }
    if (JS_TypeOfValue(cx, callback) == JSTYPE_FUNCTION) {
        dict = velaapi_dict_value(x, cx, text, &result);
        if (dict == 1)
            velaapi_call_callback(x, cx, callback, &result);
        else
            velaapi_callback_atoms(x, cx, callback, text, as_string, lead, prefix, dict, &result);
    }
    JS_RemoveValueRoot(cx, &result);
    JS_RemoveValueRoot(cx, &callback);
}
