/*
 * velaapi_main.cpp -- the module's entry and the life of its instances:
 * ext_main registers the host class of the t_velaapi records and its three
 * messages, "jsextension" installs the script class VelaAPI (its class
 * record, property table and method table live here) into each script
 * context the host starts, and the finalizer and "notify" let an instance
 * go of its device and patcher and free its record.
 *
 *     ext_main(NULL);                                    // once, at load
 *     velaapi_jsextension(cls, cx, global, 0, 0, getter); // VelaAPI on global
 */
#include <string.h>

#include "velaapi.h"

#ifdef _WIN32
#include <windows.h>
#endif

/* A handler as the host's generic method pointer; the host calls it back
 * with the arguments its message type gives. */
#define VELAAPI_METHOD(fn) ((zep_method)(void (*)(void))(fn))

/* ---- module-wide state: written by ext_main and "jsextension" only ---------- */

t_class *velaapi_class = NULL;
t_symbol *sym_id = NULL;
t_symbol *sym_property = NULL;
t_symbol *sym_empty = NULL;
t_symbol *sym_jsidtoint = NULL;
t_symbol *sym_free = NULL;
t_object *velaapi_prophelper = NULL;
JSContext *velaapi_saved_context = NULL;
velaapi_getter velaapi_context_getter = NULL;

/* ---- the script class --------------------------------------------------------- */

JSClass velaapi_jsclass = {
    "VelaAPI",           /* name */
    JSCLASS_HAS_PRIVATE, /* flags: the private holds the t_velaapi record */
    JS_PropertyStub,     /* addProperty */
    JS_PropertyStub,     /* delProperty */
    velaapi_getprop,     /* getProperty */
    velaapi_setprop,     /* setProperty */
    JS_EnumerateStub,    /* enumerate */
    JS_ResolveStub,      /* resolve */
    JS_ConvertStub,      /* convert */
    velaapi_finalize,    /* finalize */
    NULL,                /* reserved0 */
    NULL,                /* checkAccess */
    NULL,                /* call */
    NULL,                /* construct */
    NULL,                /* xdrObject */
    NULL,                /* hasInstance */
    NULL,                /* mark */
    NULL,                /* reserved1 */
    {NULL},              /* reserved */
};

/* Null getters and setters: every read and write goes to the class hooks,
 * which learn the tiny id from the property helper. */
JSPropertySpec velaapi_properties[PROP_COUNT + 1] = {
    /* name            tiny id            flags                                            getter setter */
    {"id", PROP_ID, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"path", PROP_PATH, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"children", PROP_CHILDREN, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"mode", PROP_MODE, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"type", PROP_TYPE, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"info", PROP_INFO, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"property", PROP_PROPERTY, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"proptype", PROP_PROPTYPE, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"patcher", PROP_PATCHER, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"cb_private", PROP_CB_PRIVATE, JSPROP_PERMANENT, NULL, NULL},
    {"unquotedpath", PROP_UNQUOTEDPATH, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"valid", PROP_VALID, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {NULL, 0, 0, NULL, NULL},
};
static_assert(sizeof velaapi_properties / sizeof velaapi_properties[0] == PROP_COUNT + 1,
              "one entry per tiny id, then the terminator");

JSFunctionSpec velaapi_methods[] = {
    /* name         native              nargs flags */
    {"getcount", velaapi_getcount, 1, 0},
    {"goto", velaapi_goto, 1, 0},
    {"get", velaapi_get, 1, 0},
    {"getstring", velaapi_getstring, 1, 0},
    {"set", velaapi_set, 1, 0},
    {"call", velaapi_call, 1, 0},
    {NULL, NULL, 0, 0},
};

/* ---- module entry ---------------------------------------------------------------- */

/* Called once by the host after loading the module; the argument is unused.
 * No result of the registration calls is checked. */
void ext_main(void *r)
{
    (void)r;
    setup(&velaapi_class, VELAAPI_METHOD(velaapi_new), VELAAPI_METHOD(velaapi_free),
          (long)sizeof(t_velaapi), (zep_method)NULL, 0);
    addmess(VELAAPI_METHOD(velaapi_jsextension), "jsextension", ZEP_MSG_CODE, 0);
    addmess(VELAAPI_METHOD(velaapi_api_sendmessage), "api_sendmessage", ZEP_MSG_CODE, 0);
    addmess(VELAAPI_METHOD(velaapi_notify), "notify", ZEP_MSG_CODE, 0);
    sym_id = gensym("id");
    sym_property = gensym("property");
    sym_empty = gensym("");
    sym_jsidtoint = gensym("jsidtoint");
    sym_free = gensym("free");
}

/* Handler of "jsextension", sent by a script object each time it starts a
 * context: makes a property helper for that context, defines VelaAPI on its
 * global object and keeps the context and getter for host callbacks. */
void velaapi_jsextension(void *x, JSContext *cx, JSObject *global, void *unused4, void *unused5,
                         velaapi_getter getter)
{
    (void)x;
    velaapi_prophelper =
        (t_object *)object_new_imp(gensym("nobox"), gensym("jsprophelper"), cx, velaapi_properties,
                                   NULL, NULL, NULL, NULL, NULL, NULL);
    JS_InitClass(cx, global, NULL, &velaapi_jsclass, velaapi_construct, 0, velaapi_properties,
                 velaapi_methods, NULL, NULL);
    velaapi_saved_context = cx;
    velaapi_context_getter = getter;
}

/* The context to use outside any script call: the latest getter's answer,
 * else the latest "jsextension" context; null before the first one. */
JSContext *velaapi_current_context(void)
{
    if (velaapi_context_getter)
        return velaapi_context_getter(NULL);
    return velaapi_saved_context;
}

#ifdef _WIN32
/* The library's load hook: no per-thread notifications wanted. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif

/* ---- instance records ------------------------------------------------------------------ */

/* Stores the defaults both creation paths give a fresh (all-zero) record:
 * no device, patcher, script object, owner, box, names or targets; mode 0;
 * no patcher value; not freed. */
void velaapi_store_defaults(t_velaapi *x)
{
    x->v_device = NULL;
    x->v_patcher = NULL;
    x->v_jsobj = NULL;
    x->v_owner = NULL;
    x->v_ownerbox = NULL;
    x->v_objtarget = NULL;
    x->v_objname = NULL;
    x->v_pathtarget = NULL;
    x->v_pathname = NULL;
    x->v_mode = 0;
    x->v_patcherval = JSVAL_NULL;
    x->v_freed = 0;
}

/* The class's creation routine, for records the host makes itself; the
 * module never calls it (the constructor allocates its own). */
t_velaapi *velaapi_new(void)
{
    t_velaapi *x = (t_velaapi *)newobject(velaapi_class);
    if (!x)
        return NULL;
    velaapi_store_defaults(x);
    return x;
}

/* The class's release routine, run by freeobject before the memory goes:
 * frees a held reply and takes the record's names out of the owner's
 * registry.  Sends nothing and detaches from nothing. */
void velaapi_free(t_velaapi *x)
{
    if (!x)
        return;
    x->v_freed = 1;
    if (x->v_reply) {
        object_free(x->v_reply);
        x->v_reply = NULL;
    }
    if (!x->v_owner)
        return;
    if (!velaapi_unset(x->v_objname))
        hashtab_chuckkey(object_obex_get(x->v_owner), x->v_objname);
    if (!velaapi_unset(x->v_pathname))
        hashtab_chuckkey(object_obex_get(x->v_owner), x->v_pathname);
}

/* ---- detach and finalization --------------------------------------------------------------- */

/* Lets go of the device: detaches, then sends the teardown requests while
 * v_device and the targets are still set.  [calls the device] */
void velaapi_detach_device(t_velaapi *x)
{
    if (x->v_device) {
        object_detach_byptr(x, x->v_device);
        velaapi_send(x, "free", NULL, 0);
    }
    x->v_device = NULL;
    x->v_freed = 1;
}

/* Lets go of the patcher and unroots its script value. */
void velaapi_detach_patcher(t_velaapi *x)
{
    if (x->v_patcher)
        object_detach_byptr(x, x->v_patcher);
    if (!JSVAL_IS_NULL(x->v_patcherval))
        JS_RemoveValueRoot(velaapi_current_context(), &x->v_patcherval);
    x->v_patcherval = JSVAL_NULL;
    x->v_patcher = NULL;
}

/* The class finalizer, run by the engine's collection on whatever thread it
 * runs: tears the instance down and frees its record.  Calls no script;
 * replies the device sends during the teardown are dropped (v_freed). */
void velaapi_finalize(JSContext *cx, JSObject *obj)
{
    t_velaapi *x;

    if (!cx || !obj)
        return;
    x = (t_velaapi *)JS_GetPrivate(cx, obj);
    JS_SetPrivate(cx, obj, NULL);
    if (!x)
        return;
    x->v_freed = 1;
    velaapi_detach_patcher(x);
    velaapi_detach_device(x);
    freeobject(&x->v_ob);
}

/* Handler of "notify" from an object the record is attached to; only "free"
 * matters: the device or patcher going away, or any other attached object. */
t_zep_err velaapi_notify(t_velaapi *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    (void)s;
    (void)data;
    if (msg != sym_free)
        return 0;
    if (sender == x->v_device)
        velaapi_detach_device(x);
    else if (sender == x->v_patcher)
        velaapi_detach_patcher(x);
    else
        object_detach_byptr(x, sender);
    return 0;
}
