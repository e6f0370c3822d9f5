/*
 * velaapi_link.cpp -- the device link: finds the device through the owner's
 * patcher, gives the instance its two registered names and request targets,
 * sends requests to the device as "api_handlemessage" (with the teardown
 * sequence for "free"), and points an instance at a path or an id.
 *
 *     if (velaapi_send(x, "obj_get", "name", 0) == 0 && x->v_reply) { ... }
 *     velaapi_set_path(x, "\"garden beds 0\"");
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "velaapi.h"

static t_symbol *sym_api_handlemessage = NULL;

/* Request names interned before, each slot chosen by the address of the
 * name's text: a request names one of a few literals, so the same text at
 * the same address comes again and again.  A slot is used only when its
 * symbol's text is the name's, so the symbol is always gensym's. */
#define VELAAPI_NAME_CACHE 16
static struct {
    const char *text;
    t_symbol *sym;
} velaapi_name_cache[VELAAPI_NAME_CACHE];

/* -> 1 when the symbol field s is unset: null or the empty symbol. */
int velaapi_unset(t_symbol *s) { return s == NULL || s == sym_empty; }

/* -> 1 when both names and both targets are set: what every request needs,
 * and then velaapi_register_names has nothing to make. */
static int velaapi_names_complete(const t_velaapi *x)
{
    return !velaapi_unset(x->v_objname) && !velaapi_unset(x->v_objtarget) &&
           !velaapi_unset(x->v_pathname) && !velaapi_unset(x->v_pathtarget);
}

/* ---- device discovery and target names --------------------------------------- */

/* Steps of velaapi_has_device for an instance without a device yet: finds
 * it through the owner's patcher, attaches to it and completes the names.
 * -> 1 when it was found. */
static int velaapi_find_device(t_velaapi *x)
{
    t_object *patcher = NULL;

    if (x->v_freed || !x->v_owner)
        return 0;
    object_obex_lookup(x->v_owner, gensym("#P"), &patcher);
    if (!patcher)
        return 0;
    object_obex_lookup(patcher, gensym("##plugdevice##"), &x->v_device);
    if (!x->v_device)
        return 0;
    object_attach_byptr_register(x, x->v_device, gensym("nobox"));
    velaapi_register_names(x);
    return x->v_device != NULL;
}

/* -> 1 when the instance has a device (found now or before), else 0.
 * Completes the names and targets as far as it can; an instance refused its
 * names has lost its device.  x may be null.  A device known and names
 * complete, the usual case, costs a few field reads. */
int velaapi_has_device(t_velaapi *x)
{
    if (!x) {
        object_error(NULL, "jsvelaapi: no device (likely due to an invalid 'this')");
        return 0;
    }
    if (!x->v_device)
        return velaapi_find_device(x);
    if (!velaapi_names_complete(x))
        velaapi_register_names(x);
    return x->v_device != NULL;
}

/* Refuses the instance its names when the host could make no unique one:
 * every such instance would share one name, and one's release would take
 * another's registry entry.  It lets go of the device and, from then on,
 * behaves as an instance without one.  Posts one line. */
static void velaapi_refuse_names(t_velaapi *x)
{
    object_error(NULL, "jsvelaapi: no unique name could be made, the VelaAPI object has no device");
    if (x->v_device)
        object_detach_byptr(x, x->v_device);
    x->v_device = NULL;
    x->v_freed = 1;
}

/* A fresh "jsvelaapi_<unique>" symbol, stored in the owner's registry with
 * the record as its value; null when none could be made (refused when the
 * host gave no unique symbol). */
static t_symbol *velaapi_make_name(t_velaapi *x)
{
    char buf[VELAAPI_NAME_SIZE];
    t_symbol *unique = symbol_unique();
    t_symbol *name;

    if (!unique) {
        velaapi_refuse_names(x);
        return NULL;
    }
    snprintf_zero(buf, sizeof buf, "jsvelaapi_%s", unique->s_name);
    name = gensym(buf);
    if (velaapi_unset(name))
        return NULL;
    object_obex_storeflags(x->v_owner, name, x, 1);
    return name;
}

/* The target symbol "<box path> <name>", cut at 2047 characters. */
static t_symbol *velaapi_make_target(t_symbol *boxpath, t_symbol *name)
{
    char buf[VELAAPI_TARGET_SIZE];

    strncpy_zero(buf, boxpath->s_name, sizeof buf);
    strncat_zero(buf, " ", sizeof buf);
    strncat_zero(buf, name->s_name, sizeof buf);
    return gensym(buf);
}

/* Makes whichever names and targets are still unset.  Without a box path
 * the object name is made but nothing of the path side; a later call
 * completes both, keeping the names already made. */
void velaapi_register_names(t_velaapi *x)
{
    t_symbol *boxpath = NULL;
    int looked = 0;

    if (x->v_freed)
        return;
    if (velaapi_unset(x->v_objname))
        x->v_objname = velaapi_make_name(x);
    if (x->v_freed)
        return;
    if (!velaapi_unset(x->v_objname) && velaapi_unset(x->v_objtarget)) {
        boxpath = velaapi_boxpath(x);
        looked = 1;
        if (!boxpath)
            return;
        x->v_objtarget = velaapi_make_target(boxpath, x->v_objname);
    }
    if (velaapi_unset(x->v_pathname)) {
        x->v_pathname = velaapi_make_name(x);
        if (velaapi_unset(x->v_pathname))
            return;
    }
    if (velaapi_unset(x->v_pathtarget)) {
        if (!looked)
            boxpath = velaapi_boxpath(x);
        if (!boxpath)
            return;
        x->v_pathtarget = velaapi_make_target(boxpath, x->v_pathname);
    }
}

/* -> the owner's box path, or null when there is no box or the path is empty. */
t_symbol *velaapi_boxpath(t_velaapi *x)
{
    t_symbol *path;

    if (!x->v_ownerbox) {
        if (object_obex_lookup(x->v_owner, gensym("#B"), &x->v_ownerbox) != 0 || !x->v_ownerbox)
            return NULL;
    }
    path = jbox_get_boxpath(x->v_ownerbox);
    if (!path || !path->s_name || !path->s_name[0])
        return NULL;
    return path;
}

/* ---- request channel ------------------------------------------------------------ */

/* Sends one request; the reply, if any, is in v_reply afterwards (the
 * caller frees it).  -> 0 when the device answered the integer 0, else -1;
 * "free" sends the teardown sequence and gives 0.  A null text sends the
 * empty text.  [calls the device] [re-entered by replies] */
int velaapi_send(t_velaapi *x, const char *name, const char *text, uint8_t raw)
{
    t_atom result;
    t_symbol *target;

    if (!systhread_ismainthread()) {
        object_error(NULL, "js: Attempting to communicate with VelaAPI in high-priority thread.");
        if (x)
            x->v_reply = NULL;
        return -1;
    }
    if (!velaapi_has_device(x))
        return -1;
    if (velaapi_unset(x->v_pathtarget) || velaapi_unset(x->v_objtarget))
        return -1;
    /* the first character is tested inline: most names are neither */
    if (name && name[0] == 'f' && strcmp(name, "free") == 0) {
        velaapi_handlemessage(x, x->v_pathtarget, "path_set_path", NULL, 0, &result);
        velaapi_handlemessage(x, x->v_pathtarget, "free", NULL, 0, &result);
        velaapi_handlemessage(x, x->v_objtarget, "obj_set_id", "0", 0, &result);
        velaapi_handlemessage(x, x->v_objtarget, "obs_set_id", "0", 0, &result);
        velaapi_handlemessage(x, x->v_objtarget, "free", NULL, 0, &result);
        return 0;
    }
    target = (name && name[0] == 'p' && strncmp(name, "path_", 5) == 0) ? x->v_pathtarget
                                                                        : x->v_objtarget;
    velaapi_handlemessage(x, target, name, text, raw, &result);
    if (atom_gettype(&result) == ZEP_ATOM_LONG && atom_getlong(&result) == 0)
        return 0;
    return -1;
}

/* gensym(name), from the cache when its slot holds name's text. */
static t_symbol *velaapi_request_name(const char *name)
{
    unsigned slot = (unsigned)(((uintptr_t)name >> 3) % VELAAPI_NAME_CACHE);
    t_symbol *sym = velaapi_name_cache[slot].sym;

    if (velaapi_name_cache[slot].text == name && strcmp(sym->s_name, name) == 0)
        return sym;
    sym = gensym(name);
    if (sym) {
        velaapi_name_cache[slot].sym = sym;
        velaapi_name_cache[slot].text = name;
    }
    return sym;
}

/* One "api_handlemessage" call on the device with the atoms target, name
 * and a string object of text; the device fills *result.  The atoms and the
 * string are the call's own, since replies re-enter the instance. */
void velaapi_handlemessage(t_velaapi *x, t_symbol *target, const char *name, const char *text,
                           uint8_t raw, t_atom *result)
{
    t_atom atoms[3];
    t_string *str;

    if (!sym_api_handlemessage)
        sym_api_handlemessage = gensym("api_handlemessage");
    str = string_new(text ? text : "");
    atom_setsym(&atoms[0], target);
    atom_setsym(&atoms[1], name ? velaapi_request_name(name) : sym_empty);
    atom_setobj(&atoms[2], str);
    result->a_type = ZEP_ATOM_NONE;
    result->a_w.w_long = 0;
    x->v_rawreply = raw;
    object_method_typed(x->v_device, sym_api_handlemessage, 3, atoms, result);
    x->v_rawreply = 0;
    if (str)
        object_free(str);
}

/* ---- path and id ------------------------------------------------------------------- */

static int velaapi_is_quote(char c) { return c == '"' || c == '\''; }

/* Points the path side at path, without one quote character and one
 * "&quot;" at each end; any reply is freed unread.  [calls the device] */
void velaapi_set_path(t_velaapi *x, const char *path)
{
    static const char entity[] = "&quot;";
    const size_t entity_len = sizeof entity - 1;
    size_t len;
    char *buf;
    char *rest;

    if (!path)
        return;
    len = strlen(path);
    buf = (char *)velaapi_newblock(len + 1, 1);
    if (!buf)
        return;
    memcpy(buf, path, len + 1);
    rest = buf;
    if (velaapi_is_quote(*rest))
        rest++;
    if (strncmp(rest, entity, entity_len) == 0)
        rest += entity_len;
    len = strlen(rest);
    if (len > 0 && velaapi_is_quote(rest[len - 1]))
        rest[--len] = '\0';
    if (len >= entity_len && strcmp(rest + len - entity_len, entity) == 0)
        rest[len - entity_len] = '\0';
    velaapi_send(x, "path_set_path", rest, 0);
    if (x->v_reply) {
        object_free(x->v_reply);
        x->v_reply = NULL;
    }
    sysmem_freeptr(buf);
}

/* Points the object side at id, then the path side at the path the device
 * reports for it (read back through the `path` property).  [calls the device]
 * [may collect] */
void velaapi_set_id(t_velaapi *x, JSContext *cx, int32_t id)
{
    char buf[VELAAPI_ID_TEXT_SIZE];
    jsval path = JSVAL_NULL;
    char *bytes;

    /* Widened to long: "%ld" must be given a long, not a 32-bit int. */
    snprintf_zero(buf, sizeof buf, "%ld", (long)id);
    velaapi_send(x, "obj_set_id", buf, 0);
    if (!cx || !x->v_jsobj)
        return;
    JS_AddValueRoot(cx, &path);
    if (JS_GetProperty(cx, x->v_jsobj, "path", &path) && JSVAL_IS_STRING(path)) {
        bytes = JS_EncodeString(cx, JSVAL_TO_STRING(path));
        if (bytes) {
            velaapi_set_path(x, bytes);
            JS_free(cx, bytes);
        }
    }
    JS_RemoveValueRoot(cx, &path);
}
