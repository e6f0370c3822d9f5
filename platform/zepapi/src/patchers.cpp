/*
 * patchers.cpp -- patchers and their boxes.  A box has a path (text, maybe
 * empty, or none), its patcher, and the object it holds.  Freeing a
 * patcher frees its boxes; a box does not free the object it holds.
 *
 *     t_object *p = jpatcher_new();
 *     t_object *b = jbox_new(p, "main");     // jpatcher_find_box(p, "main") == b
 */
#include "host.h"

#include <algorithm>
#include <cstring>

namespace zep {

namespace {

struct Patcher : Payload {
    std::vector<t_object *> boxes;
};

struct Box : Payload {
    t_object *patcher = nullptr;
    t_symbol *path = nullptr;   // null: no path
    t_object *object = nullptr; // borrowed
};

Patcher *patcher_of(const void *x) { return host().payload<Patcher>(x, host().builtins.patcher); }
Box *box_of(const void *x) { return host().payload<Box>(x, host().builtins.box); }

// creation routine: patcher()
void *patcher_create(void *, ...) { return jpatcher_new(); }

// release routine: the boxes go with their patcher.
void *patcher_release(void *x, ...)
{
    Patcher *p = patcher_of(x);
    if (!p)
        return nullptr;
    std::vector<t_object *> boxes;
    boxes.swap(p->boxes);
    for (t_object *b : boxes) {
        if (Box *box = box_of(b))
            box->patcher = nullptr;
        if (host().record(b))
            host().free_object(b);
    }
    return nullptr;
}

// creation routine: box(patcher, path)
void *box_create(void *patcher, ...)
{
    va_list ap;
    va_start(ap, patcher);
    const char *path = static_cast<const char *>(va_arg(ap, void *));
    va_end(ap);
    return jbox_new(static_cast<t_object *>(patcher), path);
}

// release routine: the box leaves its patcher.
void *box_release(void *x, ...)
{
    Box *b = box_of(x);
    if (!b)
        return nullptr;
    if (Patcher *p = patcher_of(b->patcher))
        p->boxes.erase(std::remove(p->boxes.begin(), p->boxes.end(), x), p->boxes.end());
    return nullptr;
}

} // namespace

t_class *make_patcher_class(Host &h)
{
    return h.make_builtin_class("patcher", patcher_create, patcher_release,
                                instance_size<Patcher>());
}

t_class *make_box_class(Host &h)
{
    return h.make_builtin_class("box", box_create, box_release, instance_size<Box>());
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

t_object *jpatcher_new(void)
{
    Host &h = host();
    return h.make_object_with<zep::Patcher>(h.builtins.patcher);
}

long jpatcher_is_patcher(void *p) { return zep::patcher_of(p) ? 1 : 0; }

t_object *jbox_new(t_object *p, const char *path)
{
    Host &h = host();
    zep::Patcher *patcher = zep::patcher_of(p);
    if (p && !patcher) {
        h.report("jbox_new: not a patcher");
        return nullptr;
    }
    t_symbol *path_sym = nullptr;
    try {
        path_sym = path && path[0] ? h.symbols.intern(path) : nullptr;
        if (patcher)
            patcher->boxes.reserve(patcher->boxes.size() + 1);
    } catch (...) {
        return nullptr;
    }
    zep::Box *data = nullptr;
    t_object *x = h.make_object_with(h.builtins.box, &data);
    if (!x)
        return nullptr;
    data->patcher = p;
    data->path = path_sym;
    if (patcher)
        patcher->boxes.push_back(x); // capacity was reserved: cannot throw
    return x;
}

void jbox_set_boxpath(t_object *box, const char *path)
{
    zep::Box *b = zep::box_of(box);
    if (!b)
        return;
    try {
        b->path = path ? host().symbols.intern(path) : nullptr;
    } catch (...) {
        host().report("jbox_set_boxpath: no memory");
    }
}

t_symbol *jbox_get_boxpath(void *box)
{
    zep::Box *b = zep::box_of(box);
    return b ? b->path : nullptr;
}

t_object *jbox_get_patcher(void *box)
{
    zep::Box *b = zep::box_of(box);
    return b ? b->patcher : nullptr;
}

t_object *jbox_get_object(void *box)
{
    zep::Box *b = zep::box_of(box);
    return b ? b->object : nullptr;
}

void jbox_set_object(t_object *box, t_object *obj)
{
    if (zep::Box *b = zep::box_of(box))
        b->object = obj;
}

t_object *jpatcher_find_box(t_object *p, const char *path)
{
    zep::Patcher *patcher = zep::patcher_of(p);
    if (!patcher || !path)
        return nullptr;
    // A patcher lists only live boxes (each leaves the list as it is freed),
    // every one made with its payload: no liveness probe for each.
    for (t_object *b : patcher->boxes) {
        auto *box = static_cast<zep::Box *>(Host::live_record(b)->payload.get());
        if (box->path && std::strcmp(box->path->s_name, path) == 0)
            return b;
    }
    return nullptr;
}

} // extern "C"
