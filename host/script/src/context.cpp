/*
 * context.cpp -- the context object ("jscontext" in "nobox"): the object
 * under the attribute "zepobj" of a script context's private.  Extensions
 * bracket work they do for that script object from outside any script
 * call with its two messages:
 *
 *     void *token = object_method_imp(ctxobj, gensym("pushcontextframe"), cx, sym, 0,0,0,0,0,0);
 *     object_method_imp(ctxobj, gensym("popcontextframe"), token, 0, 0,0,0,0,0,0);
 *
 * While a frame is open its script object is the one now running (what
 * the context getter returns); the pop restores the one before.  Frames of
 * all context objects nest on one stack of the World.
 */
#include "world_impl.h"

namespace zhost {

namespace {

struct t_jscontext {
    t_object ob;                /* host object header */
    ScriptObject::Impl *script; /* its script object (they go together) */
    long depth;                 /* frames of this object now open */
};

t_class *context_class = nullptr;

/* pushcontextframe(cx, sym) -> a token for the matching pop (never 0), or 0
 * when no World lives.  The running script object becomes this one. */
void *context_push(t_jscontext *x, void *cx, void *sym)
{
    World::Impl *w = world_current();
    if (!w)
        return nullptr;
    w->frames.push_back(w->running);
    if (x->script)
        w->running = x->script;
    ++x->depth;
    return reinterpret_cast<void *>(static_cast<intptr_t>(w->frames.size()));
}

/* popcontextframe(token, null) -> 0, or nonzero for a token that is not the
 * innermost open frame (reported; nothing changes). */
void *context_pop(t_jscontext *x, void *token, void *unused)
{
    World::Impl *w = world_current();
    intptr_t t = reinterpret_cast<intptr_t>(token);
    if (!w || t <= 0 || static_cast<size_t>(t) != w->frames.size() || x->depth <= 0) {
        error("jscontext: popcontextframe: %ld is not the innermost open frame",
              static_cast<long>(t));
        return reinterpret_cast<void *>(static_cast<intptr_t>(ZEP_ERR_INVALID));
    }
    w->running = w->frames.back();
    w->frames.pop_back();
    --x->depth;
    return nullptr;
}

} // namespace

void context_class_setup()
{
    // Made by context_object_new and freed with its script object: no routines.
    context_class = class_new("jscontext", nullptr, nullptr, sizeof(t_jscontext), nullptr, 0);
    class_addmethod(context_class, as_method(context_push), "pushcontextframe", ZEP_MSG_CODE, 0);
    class_addmethod(context_class, as_method(context_pop), "popcontextframe", ZEP_MSG_CODE, 0);
    class_register(gensym("nobox"), context_class);
}

t_object *context_object_new(ScriptObject::Impl *s)
{
    auto *x = static_cast<t_jscontext *>(newobject(context_class));
    if (!x)
        return nullptr;
    x->script = s;
    x->depth = 0;
    return &x->ob;
}

} // namespace zhost
