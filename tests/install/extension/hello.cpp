/*
 * hello.cpp -- a tiny extension: every script context gets a global function
 * hello(name, ...) that answers "hello, NAME (from N arguments)".
 *
 *     zephost --module hello.so script.js
 */
#include <stdio.h>

#include "jsapi.h"
#include "zepapi.h"

static t_class *hello_class;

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

/* Sent by each script object as it starts its context. */
static void hello_jsextension(void *cls, JSContext *cx, JSObject *global)
{
    JS_DefineFunction(cx, global, "hello", hello_native, 1, 0);
}

extern "C" __attribute__((visibility("default"))) void ext_main(void *)
{
    setup(&hello_class, NULL, NULL, (long)sizeof(t_object), NULL, 0);
    addmess((zep_method)(void (*)(void))hello_jsextension, "jsextension", ZEP_MSG_CODE, 0);
}
