/*
 * watch.cpp -- what a host needs to watch a running script from outside:
 * the place of the innermost script frame, and an interrupt that another
 * thread may request and the script's own thread serves.
 *
 *     JS185_SetInterruptHandler(on_interrupt, &state);     // script's thread
 *     JS185_Interrupter *who = JS185_GetInterrupter();
 *     JS185_RequestInterrupt(who);                         // any thread
 */
#include "layer.h"

#include <mozjs-102/js/Interrupt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace js185 {

struct JS185_Interrupter {
    ::JSContext *real;
};
namespace {

/* The token of this thread's engine, made on first use; it lives with the thread. */
thread_local std::unique_ptr<JS185_Interrupter> t_interrupter;

/* The engine's one interrupt callback: runs the handler its engine was given. */
bool serve_interrupt(::JSContext *)
{
    Engine *e = engine();
    return !e || !e->interrupt_handler || e->interrupt_handler(e->interrupt_data) != JS_FALSE;
}

} // namespace

JSBool JS185_ScriptLocation(char *file, size_t size, unsigned *line)
{
    Engine *e = engine();
    if (!e || !e->cx || heap_busy(e) || e->finalizing())
        return JS_FALSE;
    JS::AutoFilename name;
    unsigned lineno = 0;
    if (!JS::DescribeScriptedCaller(e->cx, &name, &lineno))
        return JS_FALSE;
    std::string place = name.get() ? name.get() : "";
    map_eval_location(place, lineno);
    if (file && size)
        std::snprintf(file, size, "%s", place.c_str());
    if (line)
        *line = lineno;
    return JS_TRUE;
}

void JS185_SetInterruptHandler(JS185_InterruptHandler handler, void *data)
{
    Engine *e = engine();
    if (!e || !e->cx)
        return;
    if (!e->interrupt_callback_added) {
        // 102 keeps a list of callbacks with no removal: one per engine, which dispatches.
        if (!JS_AddInterruptCallback(e->cx, serve_interrupt))
            return;
        e->interrupt_callback_added = true;
    }
    e->interrupt_handler = handler;
    e->interrupt_data = data;
}

JS185_Interrupter *JS185_GetInterrupter(void)
{
    Engine *e = engine();
    if (!e || !e->cx)
        return nullptr;
    if (!t_interrupter || t_interrupter->real != e->cx)
        t_interrupter = std::make_unique<JS185_Interrupter>(JS185_Interrupter{e->cx});
    return t_interrupter.get();
}

void JS185_RequestInterrupt(JS185_Interrupter *who)
{
    if (who && who->real)
        JS_RequestInterruptCallback(who->real);
}

} // namespace js185
