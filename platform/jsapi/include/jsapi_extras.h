/*
 * jsapi_extras.h -- what a host needs beyond the 1.8.5 API, for hosts and
 * tests only (a module never includes it).  One implementation per engine:
 * the layer over SpiderMonkey 102 (platform/jsapi/src), and one over
 * SpiderMonkey 1.8.5's own API (platform/jsapi/src185, VELA_ENGINE=js185).
 *
 *     JS185_ServeRuntime(JS_NewRuntime(maxbytes));
 *     if (JS185_RootCount() != roots_before) report_leak();
 *
 * The stress switch: the environment variable JS185_GC_STRESS=N makes every
 * N-th layer call that can allocate run a full collection first (N = 1:
 * every such call).  It is read once, when the first runtime is made.
 *
 * On SpiderMonkey 1.8.5 itself:
 *   - there is no stress switch: the engine's own (JS_SetGCZeal) exists only
 *     in its debug builds, and the build we run is a release build, so
 *     JS185_StressInterval stays 0 and JS185_SetStressInterval does nothing;
 *   - JS185_InitReflectParse fails: the engine builds Reflect into its shell
 *     only and exports nothing that makes it;
 *   - the ignored-exception hook hears of JS_ClearPendingException calls
 *     from outside the engine by interposing that function in the host's
 *     executable (ELF only; on Windows the module's calls go straight to the
 *     engine's DLL, so it hears of none); 1.8.5 never clears an exception
 *     that a native or hook left pending with JS_TRUE, so that case is not
 *     heard of;
 *   - error stacks have no columns (NAME@FILE:LINE);
 *   - there is no code coverage: JS185_EnableCodeCoverage and
 *     JS185_GetCodeCoverage give JS_FALSE;
 *   - every context the runtime makes gets a native stack quota (the engine
 *     has none by default, and endless re-entry through natives would
 *     overflow the C stack) and the interrupt callback.
 */
#ifndef JS185_JSAPI_EXTRAS_H
#define JS185_JSAPI_EXTRAS_H

#include "jsapi.h"

#ifndef JS185_JSAPI_H
/* SpiderMonkey 1.8.5's own header: plain C names, as the layer's header gives them. */
#define JS185_REAL_ENGINE 1
#define JS185_BEGIN       JS_BEGIN_EXTERN_C
#define JS185_END         JS_END_EXTERN_C
#define JS185_SYM(name)
#endif

JS185_BEGIN

#ifdef JS185_REAL_ENGINE
/* Tells the extras which runtime they serve, right after JS_NewRuntime; only
 * one runtime is served.  JS_FALSE when rt is null or another runtime is. */
JSBool JS185_ServeRuntime(JSRuntime *rt);
#else
/* The layer knows its runtime already. */
static inline JSBool JS185_ServeRuntime(JSRuntime *rt) { return rt ? JS_TRUE : JS_FALSE; }
#endif

/* SpiderMonkey 102 compiles its self-hosted code when a process makes its
 * first runtime; processes of one executable may share the result instead.
 * Before the first runtime: JS185_ShareSelfHostedCode(bytes, size) has the
 * engine decode bytes that JS185_SelfHostedCode gave in another process
 * (they must stay until the process ends); with size 0 the engine keeps its
 * own encoding for JS185_SelfHostedCode.  SpiderMonkey 1.8.5 has none:
 * there both do nothing and JS185_SelfHostedCode gives 0. */
void JS185_ShareSelfHostedCode(const void *bytes, size_t size) JS185_SYM(JS185_ShareSelfHostedCode);
/* The encoding kept (see above), or 0 when none was. */
size_t JS185_SelfHostedCode(const void **bytes) JS185_SYM(JS185_SelfHostedCode);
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
 * as NAME@FILE:LINE:COLUMN (NAME empty for top-level code; 1.8.5: no
 * :COLUMN); else null. */
const char *JS185_GetErrorStack(JSContext *cx) JS185_SYM(JS185_GetErrorStack);

/* Runs the Promise jobs waiting (reactions, the steps of async functions) and
 * those they queue in turn, until none is left, as cx's code: a shell does so
 * after each script.  A job stopped by the interrupt handler is dropped.
 * JS_FALSE when cx is no live context.  With an engine that has no Promise
 * (1.8.5's own) nothing ever waits: it returns JS_TRUE at once. */
JSBool JS185_RunPendingJobs(JSContext *cx) JS185_SYM(JS185_RunPendingJobs);

/* Asked before code made from a string (eval, indirect eval, Function) is
 * compiled while cx's code runs: JS_TRUE lets it compile; JS_FALSE makes the
 * call throw SpiderMonkey 102's own EvalError ("call to eval() blocked by
 * CSP"), which replaces any exception the hook left pending. */
typedef JSBool (*JS185_StringCodeHook)(JSContext *cx, JSString *code, void *data);
/* Installs hook (null: none) for this thread's engine, which must exist.  On
 * 1.8.5 itself nothing is checked before code runs: the call does nothing. */
void JS185_SetStringCodeHook(JS185_StringCodeHook hook, void *data)
    JS185_SYM(JS185_SetStringCodeHook);

/* The most the engine's heap may grow to, for this thread's engine (which
 * must exist); SpiderMonkey 102 starts at 32 MiB.  JS_FALSE for 0, more than
 * 4 GiB, or no engine.  On 1.8.5 itself it sets the runtime's JSGC_MAX_BYTES
 * (at most 4 GiB - 1, the parameter's range). */
JSBool JS185_SetHeapLimit(size_t bytes) JS185_SYM(JS185_SetHeapLimit);

/* Told of every pending exception that code outside the script cleared. */
typedef void (*JS185_IgnoredExceptionHook)(JSContext *cx, const char *file, unsigned line,
                                           const char *message, void *data);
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
JSBool JS185_ScriptLocation(char *file, size_t size, unsigned *line)
    JS185_SYM(JS185_ScriptLocation);
/* Called on the script's thread when an interrupt is served; JS_FALSE stops
 * the running script with nothing a script can catch. */
typedef JSBool (*JS185_InterruptHandler)(void *data);
/* Sets the handler of this thread's engine (null: interrupts do nothing). */
void JS185_SetInterruptHandler(JS185_InterruptHandler handler, void *data)
    JS185_SYM(JS185_SetInterruptHandler);
/* This thread's engine as a token for JS185_RequestInterrupt; null before JS_NewRuntime. */
typedef struct JS185_Interrupter JS185_Interrupter;
JS185_Interrupter *JS185_GetInterrupter(void) JS185_SYM(JS185_GetInterrupter);
/* Asks the engine to serve an interrupt soon; safe from any thread. */
void JS185_RequestInterrupt(JS185_Interrupter *who) JS185_SYM(JS185_RequestInterrupt);

/* Makes the engine count what scripts run, for JS185_GetCodeCoverage; only
 * before the first JS_NewRuntime of the process (JS_FALSE after it, and on
 * SpiderMonkey 1.8.5 itself, which has no code coverage). */
JSBool JS185_EnableCodeCoverage(void) JS185_SYM(JS185_EnableCodeCoverage);
/* Hands sink the engine's code coverage of every script of the live globals
 * as lcov text: an "SF:FILE" record per file
 * and script global, with its functions (FN, FNDA) and lines (DA) counted.
 * JS_FALSE when coverage is off or the engine could not make it. */
typedef void (*JS185_CoverageSink)(const char *lcov, size_t length, void *data);
JSBool JS185_GetCodeCoverage(JS185_CoverageSink sink, void *data) JS185_SYM(JS185_GetCodeCoverage);

JS185_END

#endif
