/*
 * zepapi.h -- the host's C API (libzepapi): classes and messages, symbols,
 * atoms, atom arrays, string objects, objects and their registries,
 * attachment, patchers and boxes, dictionaries, the atom reader, text
 * helpers, memory, threads and the console.
 *
 *     t_symbol *s = gensym("free");              // one symbol per text
 *     t_object *o = object_new_imp(gensym("nobox"), gensym("jsonreader"), 0,0,0,0,0,0,0,0);
 *     object_free(o);
 *
 * Every host object begins with a t_object header.  Freeing an object
 * first sends "notify" with "free" to every object attached to it (the
 * object is still whole then), then runs its class's release routine,
 * then gives back its memory.  Errors are statuses (0 = no error); nothing
 * here aborts on bad input.
 *
 * Hosts and tests also get a leak ledger (live objects, live allocations),
 * a switch that fails the N-th allocation, and the console's kept lines.
 *
 * Threads: memory, symbols and the console may be used from any thread;
 * everything else belongs to the main thread.
 */
#ifndef ZEPAPI_H
#define ZEPAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- basic types ------------------------------------------------------- */

typedef int64_t t_atom_long; /* integer atoms are 64-bit */
typedef double t_atom_float;
typedef intptr_t t_ptr_int; /* pointer-sized result of untyped calls */
typedef long t_zep_err;     /* 0 = no error */

#define ZEP_ERR_NONE     0
#define ZEP_ERR_GENERIC  -1
#define ZEP_ERR_INVALID  -2 /* bad pointer or argument */
#define ZEP_ERR_NOMEM    -3
#define ZEP_ERR_NOTFOUND -4 /* no such key, method or class */

/* A message handler.  The host calls it with the arguments its type says. */
typedef void *(*zep_method)(void *x, ...);

typedef struct t_symbol {
    const char *s_name; /* the symbol's text, never freed */
    void *s_thing;      /* free for the host's use */
} t_symbol;

typedef struct t_class t_class; /* opaque */

/* The header every host object begins with; filled in by the host. */
typedef struct t_object {
    t_class *o_class; /* the object's class */
    void *o_host;     /* the host's bookkeeping (registry, attachments, attributes) */
    uint32_t o_magic; /* ZEP_MAGIC while the object lives */
} t_object;
#define ZEP_MAGIC 0x7A6570u

/* Atom types. */
#define ZEP_ATOM_NONE  0
#define ZEP_ATOM_LONG  1 /* 64-bit integer */
#define ZEP_ATOM_FLOAT 2
#define ZEP_ATOM_SYM   3
#define ZEP_ATOM_OBJ   4

typedef struct t_atom {
    short a_type;
    union {
        t_atom_long w_long;
        t_atom_float w_float;
        t_symbol *w_sym;
        t_object *w_obj;
    } a_w;
} t_atom;

/* Message types for addmess and class_addmethod. */
#define ZEP_MSG_TYPED 8 /* handler(x, sym, int32 ac, t_atom *av, t_atom *rv) -> t_zep_err */
#define ZEP_MSG_CODE  9 /* sent from code only, with up to eight pointer arguments */

typedef struct t_atomarray t_atomarray;   /* a host object holding an atom list */
typedef struct t_string t_string;         /* a host object holding a text */
typedef struct t_hashtab t_hashtab;       /* an object's registry */
typedef struct t_dictionary t_dictionary; /* a host object holding a JSON object */

/* ---- classes and messages ------------------------------------------------ */

/*
 * setup(&cls, newfn, freefn, size, menufn, type list ..., 0): makes a class
 * of instances `size` bytes long (header included) and makes it the class
 * that following addmess calls add to.  Classes made by setup are the
 * loaded extensions that zep_extensions_send reaches.
 */
void setup(t_class **ident, zep_method newfn, zep_method freefn, long size, zep_method menufn,
           short type, ...);
/* addmess(fn, name, type, ..., 0): adds message `name` to the latest class made by setup. */
void addmess(zep_method fn, const char *name, short type, ...);
/* A zero-filled instance with its header filled in; the creation routine is not run. */
void *newobject(t_class *c);
/* Frees an object: "notify"/"free" to its attached objects, release routine, memory. */
void freeobject(t_object *x);

/* The same, in the form the host's own classes use. */
t_class *class_new(const char *name, zep_method newfn, zep_method freefn, long size,
                   zep_method menufn, short type, ...);
t_zep_err class_addmethod(t_class *c, zep_method fn, const char *name, short type, ...);
/* Registers c under its name in namespace name_space ("nobox" for non-box objects). */
t_zep_err class_register(t_symbol *name_space, t_class *c);
t_symbol *class_nameget(t_class *c);
t_symbol *object_classname(void *x);

/*
 * Sends `msg` to every loaded extension class that has it, as
 * fn(class, p1, ..., p5); used for "jsextension".
 */
void zep_extensions_send(t_symbol *msg, void *p1, void *p2, void *p3, void *p4, void *p5);

/* ---- symbols --------------------------------------------------------------- */

/* The one symbol of this text; the same text always gives the same address. */
t_symbol *gensym(const char *s);
/* A fresh symbol whose text no earlier symbol had ("u" and a decimal counter). */
t_symbol *symbol_unique(void);

/* ---- atoms ------------------------------------------------------------------ */

t_zep_err atom_setlong(t_atom *a, t_atom_long b);
t_zep_err atom_setfloat(t_atom *a, double b);
t_zep_err atom_setsym(t_atom *a, t_symbol *b);
t_zep_err atom_setobj(t_atom *a, void *b);
long atom_gettype(const t_atom *a);
/* Numbers convert between integer and float; other types give 0. */
t_atom_long atom_getlong(const t_atom *a);
t_atom_float atom_getfloat(const t_atom *a);
/* The symbol of a symbol atom, else the empty symbol. */
t_symbol *atom_getsym(const t_atom *a);
/* The object of an object atom, else null. */
void *atom_getobj(const t_atom *a);
/*
 * atom_alloc(&ac, &av, &alloc): when *av is null, allocates one zeroed atom
 * (sysmem), sets *ac to 1 and *alloc to 1; when *av is set, leaves it and
 * sets *alloc to 0.
 */
t_zep_err atom_alloc(int32_t *ac, t_atom **av, char *alloc);
/* Nonzero when the atom holds a string object / a dictionary object. */
long atomisstring(const t_atom *a);
long atomisdictionary(const t_atom *a);

/* ---- atom arrays ---------------------------------------------------------------- */

/* A new atom array holding a copy of the ac atoms at av (av may be null when ac is 0). */
t_atomarray *atomarray_new(int32_t ac, t_atom *av);
/* Flag 1: freeing the array frees every object among its atoms (string objects are freed always). */
void atomarray_flags(t_atomarray *x, long flags);
long atomarray_getflags(t_atomarray *x);
t_zep_err atomarray_appendatom(t_atomarray *x, t_atom *a);
/* A new copy of the atoms (sysmem_newptr; the caller frees it), null for none. */
t_zep_err atomarray_copyatoms(t_atomarray *x, int32_t *ac, t_atom **av);
/* The atoms themselves, borrowed. */
t_zep_err atomarray_getatoms(t_atomarray *x, int32_t *ac, t_atom **av);
int32_t atomarray_getsize(t_atomarray *x);

/* ---- string objects ---------------------------------------------------------------- */

t_string *string_new(const char *s); /* null gives the empty text */
const char *string_getptr(t_string *x);
void string_append(t_string *x, const char *s);

/* ---- objects ------------------------------------------------------------------------- */

/* A new object of class classname in name_space; its creation routine gets p1..p8. */
void *object_new_imp(t_symbol *name_space, t_symbol *classname, void *p1, void *p2, void *p3,
                     void *p4, void *p5, void *p6, void *p7, void *p8);
t_zep_err object_free(void *x);
/* Calls message s of x's class with p1..p8; null when x or the message is missing
 * (a ZEP_MSG_TYPED message is reached only through object_method_typed). */
void *object_method_imp(void *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5,
                        void *p6, void *p7, void *p8);
/* Calls a typed message; the handler fills *rv.  ZEP_ERR_NOTFOUND when there is none. */
t_zep_err object_method_typed(void *x, t_symbol *s, int32_t ac, t_atom *av, t_atom *rv);
/* Nonzero when x is an object whose class is named `name`. */
long object_classname_compare(void *x, t_symbol *name);
void *object_attr_getobj(void *x, t_symbol *attrname);
t_zep_err object_attr_setobj(void *x, t_symbol *attrname, void *value);
/* Nonzero while x points at a live host object. */
long object_valid(void *x);

/* ---- registry (each object's obex) ------------------------------------------------------ */

/* 0 when key was found (*val set), else ZEP_ERR_NOTFOUND with *val untouched. */
t_zep_err object_obex_lookup(void *x, t_symbol *key, void *val);
/* Stores val under key; the registry only refers to val and never frees it. */
t_zep_err object_obex_storeflags(void *x, t_symbol *key, void *val, long flags);
t_zep_err object_obex_store(void *x, t_symbol *key, void *val);
/* The object's registry table, made on first use; null for a non-object. */
t_hashtab *object_obex_get(void *x);
/* Removes key; frees nothing. */
t_zep_err hashtab_chuckkey(t_hashtab *x, t_symbol *key);
t_zep_err hashtab_lookup(t_hashtab *x, t_symbol *key, void **val);
long hashtab_getsize(t_hashtab *x);

/* ---- attachment ------------------------------------------------------------------------------ */

/* client hears server's notifications: "notify"(client, name_space, msg, server, data). */
t_zep_err object_attach_byptr(void *client, void *server);
t_zep_err object_attach_byptr_register(void *client, void *server, t_symbol *name_space);
t_zep_err object_detach_byptr(void *client, void *server);
/* Sends "notify" with msg and data to every object attached to server. */
t_zep_err object_notify(void *server, t_symbol *msg, void *data);
long object_attached_count(void *server);

/* ---- patchers and boxes ---------------------------------------------------------------------- */

t_object *jpatcher_new(void);
long jpatcher_is_patcher(void *p);
/* A box in patcher p whose path is `path` (null or "" for none yet). */
t_object *jbox_new(t_object *p, const char *path);
void jbox_set_boxpath(t_object *box, const char *path);
/* The box's path as a symbol; null when there is none.  The text may be empty. */
t_symbol *jbox_get_boxpath(void *box);
t_object *jbox_get_patcher(void *box);
/* The object a box holds (a script object), and setting it. */
t_object *jbox_get_object(void *box);
void jbox_set_object(t_object *box, t_object *obj);
/* The first box of patcher p whose path is `path`, or null. */
t_object *jpatcher_find_box(t_object *p, const char *path);

/* ---- dictionaries ------------------------------------------------------------------------------ */

t_dictionary *dictionary_new(void);
/*
 * Replaces the contents with a JSON object: arrays and objects nest at most
 * 256 levels, the object being level 1; a key given twice keeps its last
 * value.  ZEP_ERR_INVALID for any other text, ZEP_ERR_GENERIC when
 * zep_interrupt stopped the read; the contents stay as they were then.
 */
t_zep_err dictionary_setjson(t_dictionary *d, const char *json);
/* Why the last dictionary_setjson of this thread refused its text, as "PLACE:
 * REASON" ("a.b.0: nested deeper than 256 levels"); empty after a success. */
const char *zep_dictionary_error(void);
/* The contents as JSON text (sysmem_newptr; the caller frees it); null when
 * no memory could be had or zep_interrupt stopped the write. */
char *dictionary_getjson(t_dictionary *d);
/*
 * While on, the host's long reads and writes of JSON text (dictionary_setjson,
 * dictionary_getjson) give up within a few thousand values: a watchdog
 * sets it, from any thread, to stop a run that took too long.  Off at first.
 */
void zep_interrupt(int on);
int zep_interrupted(void);
/*
 * Registers d; when *name is null the host picks a fresh name ("dict" and a
 * counter) and writes it there.  Gives d, now holding one registration
 * reference, or null.
 */
t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name);
/* The dictionary registered under name with one more reference, or null. */
t_dictionary *dictobj_findregistered_retain(t_symbol *name);
/* Drops one reference; the last one unregisters and frees the dictionary. */
t_zep_err dictobj_release(t_dictionary *d);
t_symbol *dictobj_namefromptr(t_dictionary *d);

/* ---- text ---------------------------------------------------------------------------------------- */

#define ZEP_READATOM_SCRATCH 32768 /* the scratch buffer's size */

/*
 * Reads one atom of the text *text from position *n (below e) into *ap,
 * using outstr (ZEP_READATOM_SCRATCH bytes) as scratch, and moves *n past
 * it; an atom longer than the scratch is read whole all the same.  Returns
 * nonzero when an atom was read, 0 at the end of the text.
 * The grammar under flags 11 is documented in readatom.cpp.
 */
short readatom_flags(char *outstr, const char **text, int32_t *n, int32_t e, t_atom *ap,
                     int32_t flags);
long charset_isspace(int c);
/* Bounded text: each writes at most size bytes and always terminates (size > 0). */
int snprintf_zero(char *buffer, size_t size, const char *format, ...);
char *strncpy_zero(char *dst, const char *src, long size);
char *strncat_zero(char *dst, const char *src, long size);

/* ---- memory --------------------------------------------------------------------------------------- */

void *sysmem_newptr(long size); /* zero-filled; null when none could be had */
void sysmem_freeptr(void *ptr);
void sysmem_copyptr(const void *src, void *dst, long bytes);

/* ---- threads ----------------------------------------------------------------------------------------- */

/* Nonzero only on the main thread and outside the high-priority context. */
long systhread_ismainthread(void);
/* Enters / leaves the high-priority context on this thread (they nest). */
void zep_offmain_begin(void);
void zep_offmain_end(void);

/* ---- console ------------------------------------------------------------------------------------------- */

/* Each posts one line: kept for tests and printed to standard error. */
void error(const char *fmt, ...);
void object_error(void *x, const char *fmt, ...);
void post(const char *fmt, ...);
size_t zep_console_count(void);
const char *zep_console_line(size_t i); /* null past the end */
void zep_console_clear(void);
void zep_console_set_echo(int on); /* printing to standard error; on by default */
/* Writes the text that starts each new console line into buf (at most size bytes,
 * NUL-terminated); an empty text adds nothing.  Called on the posting thread. */
typedef void (*zep_console_prefix)(char *buf, size_t size, void *data);
void zep_console_set_prefix(zep_console_prefix fn, void *data); /* null: no prefix */

/* ---- ledger and fault injection ---------------------------------------------------------------------------- */

long zep_ledger_objects(void); /* live host objects */
long zep_ledger_allocs(void);  /* live sysmem_newptr blocks */
/* The n-th host allocation from now fails (n = 1: the next one); 0 turns it off. */
void zep_fail_alloc_at(long n);
long zep_alloc_count(void); /* allocations made so far (attempts, failed ones included) */
/* The n-th symbol_unique call from now gives null (n = 1: the next one); 0 turns it off. */
void zep_fail_unique_at(long n);

#ifdef __cplusplus
}
#endif

#endif /* ZEPAPI_H */
