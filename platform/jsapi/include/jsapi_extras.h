/*
 * jsapi_extras.h -- what the engine layer offers beyond the 1.8.5 API, for
 * hosts and tests only (a module never includes it).
 *
 *     if (JS185_RootCount() != roots_before) report_leak();
 *
 * The stress switch: the environment variable JS185_GC_STRESS=N makes every
 * N-th layer call that can allocate run a full collection first (N = 1:
 * every such call).  It is read once, when the first runtime is made.
 */
#ifndef JS185_JSAPI_EXTRAS_H
#define JS185_JSAPI_EXTRAS_H

#include "jsapi.h"

JS185_BEGIN

/* Roots registered now with the Add*Root calls (values, strings, objects). */
size_t JS185_RootCount(void) JS185_SYM(JS185_RootCount);
/* The stress interval N in force, 0 when the switch is off. */
unsigned JS185_StressInterval(void) JS185_SYM(JS185_StressInterval);
/* Sets the stress interval (0 turns it off); for tests. */
void JS185_SetStressInterval(unsigned n) JS185_SYM(JS185_SetStressInterval);
/* Full collections run so far (stress and explicit alike); for tests. */
uint64_t JS185_CollectionCount(void) JS185_SYM(JS185_CollectionCount);
/* Defines Reflect.parse (the engine's own parser, giving a syntax tree) on a global. */
JSBool JS185_InitReflectParse(JSContext *cx, JSObject *global) JS185_SYM(JS185_InitReflectParse);
/* 1.8.5's JS_BufferIsCompilableUnit: false while the bytes end inside an
 * unfinished statement, true when they compile or fail for another reason. */
JSBool JS185_BufferIsCompilableUnit(JSContext *cx, JSObject *obj, const char *bytes, size_t length)
    JS185_SYM(JS185_BufferIsCompilableUnit);
/* Inside an error reporter told of an exception: its stack, one frame a line
 * as NAME@FILE:LINE:COLUMN (NAME empty for top-level code); else null. */
const char *JS185_GetErrorStack(JSContext *cx) JS185_SYM(JS185_GetErrorStack);

/* Runs the Promise jobs waiting (reactions, the steps of async functions) and
 * those they queue in turn, until none is left, as cx's code: a shell does so
 * after each script.  A job stopped by the interrupt handler is dropped.
 * JS_FALSE when cx is no live context.  With an engine that has no Promise
 * (1.8.5's own) nothing ever waits: it returns JS_TRUE at once. */
JSBool JS185_RunPendingJobs(JSContext *cx) JS185_SYM(JS185_RunPendingJobs);

/* Told of every pending exception that code outside the script cleared. */
typedef void (*JS185_IgnoredExceptionHook)(JSContext *cx, const char *file,
                                           unsigned line, const char *message, void *data);
/* Installs hook (null: none) for the whole process.  It hears of each
 * JS_ClearPendingException that finds an exception pending, and of each
 * exception the layer clears because a native or class hook returned JS_TRUE
 * with it still pending.  file is null when the place is not known; the
 * exception is already cleared when the hook runs. */
void JS185_SetIgnoredExceptionHook(JS185_IgnoredExceptionHook hook, void *data)
    JS185_SYM(JS185_SetIgnoredExceptionHook);
/* The file (cut to size) and line of the innermost script frame running on
 * this thread, code run by eval placed in its caller's file as in 1.8.5;
 * JS_FALSE when no script runs (or a collection does). */
JSBool JS185_ScriptLocation(char *file, size_t size, unsigned *line) JS185_SYM(JS185_ScriptLocation);
/* Called on the script's thread when an interrupt is served; JS_FALSE stops
 * the running script with nothing a script can catch. */
typedef JSBool (*JS185_InterruptHandler)(void *data);
/* Sets the handler of this thread's engine (null: interrupts do nothing). */
void JS185_SetInterruptHandler(JS185_InterruptHandler handler, void *data) JS185_SYM(JS185_SetInterruptHandler);
/* This thread's engine as a token for JS185_RequestInterrupt; null before JS_NewRuntime. */
typedef struct JS185_Interrupter JS185_Interrupter;
JS185_Interrupter *JS185_GetInterrupter(void) JS185_SYM(JS185_GetInterrupter);
/* Asks the engine to serve an interrupt soon; safe from any thread. */
void JS185_RequestInterrupt(JS185_Interrupter *who) JS185_SYM(JS185_RequestInterrupt);

JS185_END

#endif
