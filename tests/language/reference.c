/*
 * reference.c -- the application's engine as the application embeds it: a
 * runtime, a context and a global with the standard classes, at the
 * engine's default version (no JS_SetVersion, no options), text read as
 * Latin-1.  The language differential test holds zephost against it.
 *
 *     reference compile LIST    one line per file named in LIST (one a line):
 *                               "ok" or "error LINE MESSAGE"
 *     reference run FILE        runs FILE; post(...) writes its arguments
 *                               joined by spaces; an uncaught error goes to
 *                               standard error as "FILE:LINE: MESSAGE",
 *                               status 1
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jsapi.h"

static char last_error[1024];
static unsigned last_line;

static void report(JSContext *cx, const char *message, JSErrorReport *r)
{
    (void)cx;
    if (r && JSREPORT_IS_WARNING(r->flags))
        return;
    last_line = r ? r->lineno : 0;
    snprintf(last_error, sizeof last_error, "%s", message ? message : "error");
}

static JSClass global_class = {"global",
                               JSCLASS_GLOBAL_FLAGS,
                               JS_PropertyStub,
                               JS_PropertyStub,
                               JS_PropertyStub,
                               JS_StrictPropertyStub,
                               JS_EnumerateStub,
                               JS_ResolveStub,
                               JS_ConvertStub,
                               JS_FinalizeStub,
                               JSCLASS_NO_OPTIONAL_MEMBERS};

/* post(...): its arguments as strings, joined by single spaces. */
static JSBool post(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    uintN i;
    for (i = 0; i < argc; i++) {
        JSString *s = JS_ValueToString(cx, argv[i]);
        char *bytes;
        if (!s)
            return JS_FALSE;
        bytes = JS_EncodeString(cx, s);
        if (!bytes)
            return JS_FALSE;
        printf("%s%s", i ? " " : "", bytes);
        JS_free(cx, bytes);
    }
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

static char *read_file(const char *path, size_t *length)
{
    FILE *f = fopen(path, "rb");
    char *text = NULL;
    size_t size = 0, got;
    char buf[65536];
    if (!f)
        return NULL;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) {
        text = realloc(text, size + got + 1);
        memcpy(text + size, buf, got);
        size += got;
    }
    fclose(f);
    if (!text)
        text = calloc(1, 1);
    text[size] = 0;
    *length = size;
    return text;
}

static JSObject *new_global(JSContext *cx)
{
    JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &global_class, NULL);
    if (!global || !JS_InitStandardClasses(cx, global) ||
        !JS_DefineFunction(cx, global, "post", post, 0, 0))
        return NULL;
    return global;
}

static int compile_list(JSContext *cx, const char *list)
{
    FILE *f = fopen(list, "r");
    char path[4096];
    if (!f) {
        fprintf(stderr, "reference: cannot read %s\n", list);
        return 2;
    }
    while (fgets(path, sizeof path, f)) {
        size_t length = 0;
        char *text;
        JSObject *global, *script;
        path[strcspn(path, "\r\n")] = 0;
        if (!path[0])
            continue;
        text = read_file(path, &length);
        if (!text) {
            printf("%s\tunreadable\n", path);
            continue;
        }
        global = new_global(cx);
        last_error[0] = 0;
        script = global ? JS_CompileScript(cx, global, text, length, path, 1) : NULL;
        if (script)
            printf("%s\tok\n", path);
        else
            printf("%s\terror %u %s\n", path, last_line, last_error);
        JS_ClearPendingException(cx);
        free(text);
        JS_GC(cx);
    }
    fclose(f);
    return 0;
}

static int run_file(JSContext *cx, const char *path)
{
    size_t length = 0;
    char *text = read_file(path, &length);
    JSObject *global = new_global(cx);
    jsval rval;
    if (!text || !global) {
        fprintf(stderr, "reference: cannot read %s\n", path);
        return 2;
    }
    last_error[0] = 0;
    if (!JS_EvaluateScript(cx, global, text, (uintN)length, path, 1, &rval)) {
        if (JS_IsExceptionPending(cx))
            JS_ReportPendingException(cx);
        fflush(stdout);
        fprintf(stderr, "%s:%u: %s\n", path, last_line, last_error);
        return 1;
    }
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    JSRuntime *rt;
    JSContext *cx;
    int status;
    if (argc != 3 || (strcmp(argv[1], "compile") && strcmp(argv[1], "run"))) {
        fprintf(stderr, "usage: reference compile LIST | reference run FILE\n");
        return 2;
    }
    rt = JS_NewRuntime(64L * 1024 * 1024);
    cx = rt ? JS_NewContext(rt, 8192) : NULL;
    if (!cx)
        return 2;
    JS_SetErrorReporter(cx, report);
    JS_BeginRequest(cx);
    status = strcmp(argv[1], "compile") == 0 ? compile_list(cx, argv[2]) : run_file(cx, argv[2]);
    JS_EndRequest(cx);
    JS_DestroyContext(cx);
    JS_DestroyRuntime(rt);
    JS_ShutDown();
    return status;
}
