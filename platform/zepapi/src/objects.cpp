/*
 * objects.cpp -- object lifetime and messaging: newobject/object_new_imp,
 * freeobject/object_free ("notify"/"free" first, then the release routine,
 * then the memory), untyped and typed message calls, attributes.
 *
 *     void *o = object_new_imp(gensym("nobox"), gensym("string"), (void *)"hi", 0,0,0,0,0,0,0);
 *     object_free(o);
 */
#include "host.h"

#include <algorithm>
#include <cstring>

namespace zep {

ObjectLinks::~ObjectLinks() = default;

ObjectRecord *Host::new_record(t_class *c, size_t made)
{
    // One block: the record, then the instance (see ObjectRecord).
    size_t size = static_cast<size_t>(c->size);
    char *block = static_cast<char *>(memory.allocate(record_space + size));
    if (!block)
        return nullptr;
    ObjectRecord *rec = new (block) ObjectRecord; // every member has its initializer
    rec->cls = c; // destroy_record gives the block back by its class's size
    t_object *x = rec->object();
    // The header is written below; what follows it is zeroed unless the
    // caller makes it (a payload), so no byte is written twice.
    char *instance = reinterpret_cast<char *>(x);
    if (made <= payload_offset) {
        std::memset(instance + sizeof(t_object), 0, size - sizeof(t_object));
    } else {
        std::memset(instance + sizeof(t_object), 0, payload_offset - sizeof(t_object));
        if (made < size)
            std::memset(instance + made, 0, size - made);
    }
    try {
        live.insert(x);
    } catch (...) {
        destroy_record(rec);
        return nullptr;
    }
    x->o_class = c;
    x->o_host = rec;
    x->o_magic = ZEP_MAGIC;
    memory.object_made();
    return rec;
}

void Host::destroy_record(ObjectRecord *r)
{
    size_t bytes = record_space + static_cast<size_t>(r->cls->size);
    r->~ObjectRecord();       // the payload and the links end here
    memory.release(r, bytes); // the block: record and instance
}

namespace {

void forget_client(ObjectRecord &server, const t_object *client)
{
    if (server.links)
        server.links->clients.remove(client);
}

void forget_server(ObjectRecord &client, const t_object *server)
{
    if (!client.links)
        return;
    auto &v = client.links->servers;
    v.erase(std::remove(v.begin(), v.end(), server), v.end());
}

// Nothing may keep pointing at the object: drop it from both sides of every
// attachment, and its registry from the set of registries.  Out of line:
// most objects have no links, and their free stays short.
[[gnu::noinline]] void unlink(Host &h, ObjectLinks &links, t_object *self)
{
    for (t_object *server : links.servers)
        if (ObjectRecord *s = h.record(server))
            forget_client(*s, self);
    links.clients.each([&](const Attachment &a) {
        if (ObjectRecord *c = h.record(a.client))
            forget_server(*c, self);
    });
    if (links.registry)
        h.hashtabs.erase(links.registry.get());
}

} // namespace

t_zep_err Host::free_object(void *x)
{
    if (!live.contains(x)) {
        if (x)
            report("object_free: %p is not a live object", x);
        return ZEP_ERR_INVALID;
    }
    ObjectRecord *r = live_record(x);
    // Freed again while its notification or release routine runs: the outer free finishes it.
    if (r->freeing)
        return ZEP_ERR_NONE;
    r->freeing = true;
    if (r->links && !r->links->clients.empty())
        object_notify(x, sym.free, nullptr);
    if (r->cls->freefn)
        r->cls->freefn(x);
    t_object *self = static_cast<t_object *>(x);
    if (ObjectLinks *links = r->links.get())
        unlink(*this, *links, self);
    self->o_magic = 0;
    live.erase(x);
    memory.object_gone();
    destroy_record(r);
    return ZEP_ERR_NONE;
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

void *newobject(t_class *c)
{
    Host &h = host();
    if (!h.is_class(c)) {
        h.report("newobject: not a class");
        return nullptr;
    }
    return h.make_object(c);
}

void freeobject(t_object *x) { host().free_object(x); }

t_zep_err object_free(void *x) { return host().free_object(x); }

long object_valid(void *x) { return host().record(x) ? 1 : 0; }

void *object_new_imp(t_symbol *name_space, t_symbol *classname, void *p1, void *p2, void *p3,
                     void *p4, void *p5, void *p6, void *p7, void *p8)
{
    Host &h = host();
    if (!name_space || !classname)
        return nullptr;
    t_class *c = nullptr;
    auto ns = h.namespaces.find(name_space);
    if (ns != h.namespaces.end()) {
        auto it = ns->second.find(classname);
        if (it != ns->second.end())
            c = it->second;
    }
    if (!c) {
        h.report("object_new: no class \"%s\" in \"%s\"", classname->s_name, name_space->s_name);
        return nullptr;
    }
    // A class without a creation routine gives a plain zeroed instance.
    if (!c->newfn)
        return h.make_object(c);
    return c->newfn(p1, p2, p3, p4, p5, p6, p7, p8);
}

void *object_method_imp(void *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5,
                        void *p6, void *p7, void *p8)
{
    Host &h = host();
    zep::ObjectRecord *r = h.record(x);
    if (!r || !s)
        return nullptr;
    zep_message *m = zep::find_message(r->cls, s);
    // Typed messages take an atom list; they are reached through object_method_typed.
    if (!m || m->type == ZEP_MSG_TYPED)
        return nullptr;
    return m->fn(x, p1, p2, p3, p4, p5, p6, p7, p8);
}

t_zep_err object_method_typed(void *x, t_symbol *s, int32_t ac, t_atom *av, t_atom *rv)
{
    Host &h = host();
    zep::ObjectRecord *r = h.record(x);
    if (!r || !s || ac < 0 || (ac > 0 && !av))
        return ZEP_ERR_INVALID;
    zep_message *m = zep::find_message(r->cls, s);
    if (!m || m->type != ZEP_MSG_TYPED)
        return ZEP_ERR_NOTFOUND;
    t_atom spare{};
    void *res = m->fn(x, s, static_cast<int>(ac), av, rv ? rv : &spare);
    return static_cast<t_zep_err>(reinterpret_cast<intptr_t>(res));
}

t_symbol *object_classname(void *x)
{
    zep::ObjectRecord *r = host().record(x);
    return r ? r->cls->name : nullptr;
}

long object_classname_compare(void *x, t_symbol *name)
{
    zep::ObjectRecord *r = host().record(x);
    return r && name && r->cls->name == name ? 1 : 0;
}

void *object_attr_getobj(void *x, t_symbol *attrname)
{
    zep::ObjectRecord *r = host().record(x);
    if (!r || !attrname || !r->links)
        return nullptr;
    auto &attributes = r->links->attributes;
    auto it = attributes.find(attrname);
    return it == attributes.end() ? nullptr : it->second;
}

t_zep_err object_attr_setobj(void *x, t_symbol *attrname, void *value)
{
    zep::ObjectRecord *r = host().record(x);
    if (!r || !attrname)
        return ZEP_ERR_INVALID;
    try {
        r->linked().attributes[attrname] = value;
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    return ZEP_ERR_NONE;
}

} // extern "C"
