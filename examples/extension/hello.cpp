/*
 * hello.cpp -- an extension: every script context the application (or
 * zephost) starts gets a global function hello(name, ...), which answers
 * "hello, NAME (from N arguments)".
 *
 *     zephost --module hello.so hello.js world
 */
#include <stdio.h>

#include <velaapi/jsapi.h>
#include <velaapi/zepapi.h>

/* The one function the module file exports: the application looks it up by name. */
#ifdef _WIN32
#define HELLO_EXPORT __declspec(dllexport)
#else
#define HELLO_EXPORT __attribute__((visibility("default")))
#endif

/* A handler as the host's generic method pointer; the host calls it back
 * with the arguments its message gives. */
#define HELLO_METHOD(fn) ((zep_method)(void (*)(void))(fn))

/* The getter the host passes with "jsextension": the context of the script
 * object running now. */
typedef JSContext *(*hello_getter)(void *unused);

static t_class *hello_class; /* made by setup in ext_main */

/* hello(name, ...) -> "hello, NAME (from N arguments)"; false (an exception
 * pending) only when the engine runs out of memory. */
static JSBool hello_native(JSContext *cx, uintN argc, jsval *vp)
{
    JSString *name = JS_ValueToString(cx, argc > 0 ? JS_ARGV(cx, vp)[0] : JSVAL_VOID);
    char *bytes = name ? JS_EncodeString(cx, name) : NULL;
    if (!bytes)
        return JS_FALSE;
    char text[256];
    snprintf(text, sizeof text, "hello, %s (from %u arguments)", bytes, argc);
    JS_free(cx, bytes);
    JSString *result = JS_NewStringCopyZ(cx, text);
    if (!result)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(result));
    return JS_TRUE;
}

/* Handler of "jsextension", which a script object sends to every extension
 * each time it starts its context, before any script runs there: cls is
 * hello_class, global the context's global object; the fourth and fifth
 * arguments are unused; getter gives the context now running, for calls
 * that come from outside a script (a reply, a notification). */
static void hello_jsextension(t_class *cls, JSContext *cx, JSObject *global, void *unused4,
                              void *unused5, hello_getter getter)
{
    (void)cls;
    (void)unused4;
    (void)unused5;
    (void)getter;
    JS_DefineFunction(cx, global, "hello", hello_native, 1, 0);
}

/* Called once by the host after it loads the module; the argument is unused.
 * setup makes the extension's class (no instances here: no creation or
 * release routine, only the header); addmess gives it its messages. */
extern "C" HELLO_EXPORT void ext_main(void *r)
{
    (void)r;
    setup(&hello_class, NULL, NULL, (long)sizeof(t_object), NULL, 0);
    addmess(HELLO_METHOD(hello_jsextension), "jsextension", ZEP_MSG_CODE, 0);
}
