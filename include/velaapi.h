/*
 * velaapi.h -- the VelaAPI module's instance record and the operations that
 * cross its subsystems.
 *
 * The module adds the script class VelaAPI to every script context the
 * host starts; each VelaAPI object owns one t_velaapi record, a host
 * object through which it reaches the device's object model:
 *
 *     var api = new VelaAPI(function (a) { post(a.join(" ")); }, "garden");
 *     api.property = "temperature";
 *     post(api.get("temperature"));
 *
 * Source files, one per subsystem:
 *   velaapi_main.cpp     module entry, registration, instance lifecycle, teardown
 *   velaapi_link.cpp     device discovery, target names, request channel, path and id
 *   velaapi_convert.cpp  script values to request text, reply atoms to values, reply text
 *   velaapi_reply.cpp    the "api_sendmessage" handler and the observer callback
 *   velaapi_class.cpp    the VelaAPI constructor, methods and properties
 */
#ifndef VELAAPI_H
#define VELAAPI_H

#include <stddef.h>
#include <stdint.h>

#include "jsapi.h"
#include "zepapi.h"

/* ---- the instance record ----------------------------------------------- */

typedef struct t_velaapi {
    t_object v_ob;          /* host object header (newobject fills it) */
    t_object *v_device;     /* the device, attached while set */
    t_object *v_patcher;    /* the script's patcher, attached while set */
    JSObject *v_jsobj;      /* the script object whose private this is (not rooted) */
    t_atomarray *v_reply;   /* the last reply, owned; whoever reads it frees it */
    uint8_t v_rawreply;     /* 1 while a raw request is with the device */
    uint8_t v_mode;         /* script property `mode`: 0 follows path_orig_id, 1 path_curr_id */
    jsval v_patcherval;     /* the Patcher script object; a value root while not JSVAL_NULL */
    t_object *v_owner;      /* the owner script object (private of the global) */
    t_object *v_ownerbox;   /* the owner's box, looked up under "#B" once */
    t_symbol *v_objtarget;  /* box path, space, v_objname */
    t_symbol *v_objname;    /* "jsvelaapi_<unique>", a key in the owner's registry */
    t_symbol *v_pathtarget; /* box path, space, v_pathname */
    t_symbol *v_pathname;   /* "jsvelaapi_<unique>", a key in the owner's registry */
    uint8_t v_freed;        /* 1 once torn down or without device for good */
    t_object *v_contextobj; /* receives pushcontextframe / popcontextframe */
} t_velaapi;

/* Tiny ids of the script properties: the property table (velaapi_properties)
 * gives each its id, and the property hooks' read table is indexed by it. */
enum {
    PROP_ID = 1,
    PROP_PATH = 2,
    PROP_CHILDREN = 3,
    PROP_MODE = 4,
    PROP_TYPE = 5,
    PROP_INFO = 6,
    PROP_PROPERTY = 7,
    PROP_PROPTYPE = 8,
    PROP_PATCHER = 9,
    PROP_CB_PRIVATE = 10,
    PROP_UNQUOTEDPATH = 11,
    PROP_VALID = 12,
    PROP_COUNT = 12 /* properties in the table; ids run 1 to PROP_COUNT */
};

/* Buffer sizes, each for one kind of buffer. */
#define VELAAPI_NAME_SIZE    256  /* a unique name, "jsvelaapi_<unique>" */
#define VELAAPI_TARGET_SIZE  2048 /* a request target: box path, space, name; longer is cut */
#define VELAAPI_ID_TEXT_SIZE 256  /* the decimal text of an id, for "obj_set_id" */
#define VELAAPI_TOKEN_SIZE   2048 /* the first token of an "obj_output" text */

/* Conversion modes of velaapi_atoms_to_jsval. */
enum {
    CONV_AUTO = 0,   /* one atom: its value; several: the array */
    CONV_FIRST = 1,  /* element 0 */
    CONV_STRING = 2, /* the request text of the array */
    CONV_ARRAY = 3   /* the array */
};

/* What leads the observer callback's array. */
enum {
    LEAD_ID = 0,       /* the string "id" */
    LEAD_PROPERTY = 1, /* the observed property's text, else "property" */
    LEAD_DICT = 2      /* obs_dict_val */
};

/* The module's one exported function. */
#ifdef _WIN32
#define VELAAPI_EXPORT __declspec(dllexport)
#else
#define VELAAPI_EXPORT __attribute__((visibility("default")))
#endif

/* The host's context getter, passed with "jsextension": gives the context now running. */
typedef JSContext *(*velaapi_getter)(void *unused);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- module-wide state (velaapi_main.cpp) ------------------------------ */

extern t_class *velaapi_class;
extern t_symbol *sym_id;
extern t_symbol *sym_property;
extern t_symbol *sym_empty;
extern t_symbol *sym_jsidtoint;
extern t_symbol *sym_free;
extern t_object *velaapi_prophelper;
extern JSContext *velaapi_saved_context;
extern velaapi_getter velaapi_context_getter;

extern JSClass velaapi_jsclass;
extern JSPropertySpec velaapi_properties[PROP_COUNT + 1]; /* and the null terminator */
extern JSFunctionSpec velaapi_methods[];

/* ---- module entry and lifecycle (velaapi_main.cpp) --------------------- */

VELAAPI_EXPORT void ext_main(void *r);
void velaapi_jsextension(void *x, JSContext *cx, JSObject *global, void *unused4, void *unused5,
                         velaapi_getter getter);
JSContext *velaapi_current_context(void);
void velaapi_store_defaults(t_velaapi *x);
t_velaapi *velaapi_new(void);
void velaapi_free(t_velaapi *x);
void velaapi_finalize(JSContext *cx, JSObject *obj);
t_zep_err velaapi_notify(t_velaapi *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void velaapi_detach_device(t_velaapi *x);
void velaapi_detach_patcher(t_velaapi *x);

/* ---- device link (velaapi_link.cpp) ------------------------------------- */

int velaapi_unset(t_symbol *s);
int velaapi_has_device(t_velaapi *x);
void velaapi_register_names(t_velaapi *x);
t_symbol *velaapi_boxpath(t_velaapi *x);
int velaapi_send(t_velaapi *x, const char *name, const char *text, uint8_t raw);
void velaapi_handlemessage(t_velaapi *x, t_symbol *target, const char *name, const char *text,
                           uint8_t raw, t_atom *result);
void velaapi_set_path(t_velaapi *x, const char *path);
void velaapi_set_id(t_velaapi *x, JSContext *cx, int32_t id);

/* ---- value conversion (velaapi_convert.cpp) ------------------------------ */

void *velaapi_newblock(size_t count, size_t size);
int velaapi_evaluate_local(JSContext *cx, JSObject *obj, const char *script, jsval *result);

size_t velaapi_id_prefix(const char *bytes);
JSString *velaapi_quote_string(JSContext *cx, JSString *str, uint8_t *changed);
JSString *velaapi_join(t_velaapi *x, JSContext *cx, JSObject *array);
JSString *velaapi_array_to_string(t_velaapi *x, JSContext *cx, JSObject *array);
int velaapi_args_to_string(t_velaapi *x, JSContext *cx, uintN argc, jsval *argv, JSString **out);
int velaapi_atoms_to_jsval(t_velaapi *x, JSContext *cx, int32_t count, t_atom *atoms, jsval *out,
                           int mode);
char *velaapi_escape_separators(const char *text);
void velaapi_parse_atoms(const char *text, int32_t *count, t_atom **atoms);
const char *velaapi_split_target(const char *text, char *dest);
int64_t velaapi_parse_dict(const char *text, t_dictionary **dict, t_symbol **name);

/* ---- reply handling (velaapi_reply.cpp) ----------------------------------- */

t_ptr_int velaapi_api_sendmessage(t_velaapi *x, const char *selector, const char *text);
void velaapi_observer_callback(t_velaapi *x, JSContext *cx, const char *text, uint8_t as_string,
                               int32_t lead, t_symbol *prefix);

/* ---- script class (velaapi_class.cpp) ---------------------------------------- */

JSBool velaapi_construct(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_getcount(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_goto(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_get(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_getstring(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_set(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_call(JSContext *cx, uintN argc, jsval *vp);
JSBool velaapi_getprop(JSContext *cx, JSObject *obj, jsid id, jsval *vp);
JSBool velaapi_setprop(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp);

#ifdef __cplusplus
}
#endif

#endif /* VELAAPI_H */
