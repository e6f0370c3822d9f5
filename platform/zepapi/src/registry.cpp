/*
 * registry.cpp -- each object's registry (obex) and attachment: clients
 * attached to a server hear its notifications, "free" among them.
 *
 *     object_obex_storeflags(owner, gensym("#P"), patcher, 0);
 *     object_attach_byptr_register(client, server, gensym("nobox"));
 */
#include "host.h"

#include <algorithm>

using zep::host;
using zep::Host;
using zep::ObjectRecord;

namespace {

// Returns the registry of x, making an empty one on first use, or null when the host has no record
// of x. Allocation failures leave here as exceptions, so each caller wraps the call in a try
// block.
t_hashtab *registry_of(Host &h, void *x)
{
    ObjectRecord *r = h.record(x);
    if (!r)
        return nullptr;
    zep::ObjectLinks &links = r->linked();
    if (!links.registry) {
        auto table = std::make_unique<t_hashtab>();
        table->owner = static_cast<t_object *>(x);
        // The table enters the host's set before the links own it. If this insert throws, the
        // local pointer frees the table and links.registry stays null, so a later call can try
        // again.
        h.hashtabs.insert(table.get());
        links.registry = std::move(table);
    }
    return links.registry.get();
}

// Tests the pointer by membership in the host's set; the hashtab calls below do this before they
// touch its entries.
bool is_hashtab(Host &h, t_hashtab *t) { return h.hashtabs.contains(t); }

zep::Attachment *find_attachment(ObjectRecord &server, const void *client)
{
    return server.links ? server.links->clients.find(client) : nullptr;
}

// Records the link on both sides: the client with its name in the server's list, the server in the
// client's. Attaching a pair again only replaces the name, so a client is listed once per server.
t_zep_err attach(void *client, void *server, t_symbol *name_space)
{
    Host &h = host();
    ObjectRecord *c = h.record(client);
    ObjectRecord *s = h.record(server);
    if (!c || !s || client == server)
        return ZEP_ERR_INVALID;
    try {
        if (zep::Attachment *a = find_attachment(*s, client)) {
            a->name_space = name_space;
            return ZEP_ERR_NONE;
        }
        // Links made here and left empty by a failure are harmless: they are
        // what a detach leaves too.
        auto &clients = s->linked().clients;
        auto &servers = c->linked().servers;
        clients.add({static_cast<t_object *>(client), name_space});
        try {
            servers.push_back(static_cast<t_object *>(server));
        } catch (...) {
            // Undoes the first half, so that the two lists still agree when the second cannot
            // grow.
            clients.remove(client);
            throw;
        }
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    return ZEP_ERR_NONE;
}

} // namespace

extern "C" {

t_zep_err object_obex_lookup(void *x, t_symbol *key, void *val)
{
    Host &h = host();
    ObjectRecord *r = h.record(x);
    if (!r || !key || !val)
        return ZEP_ERR_INVALID;
    // A lookup never creates the registry, unlike a store or object_obex_get. On any error *val is
    // left as it was.
    if (!r->links || !r->links->registry)
        return ZEP_ERR_NOTFOUND;
    auto &entries = r->links->registry->entries;
    auto it = entries.find(key);
    if (it == entries.end())
        return ZEP_ERR_NOTFOUND;
    *static_cast<void **>(val) = it->second.value;
    return ZEP_ERR_NONE;
}

t_zep_err object_obex_storeflags(void *x, t_symbol *key, void *val, long flags)
{
    Host &h = host();
    if (!key)
        return ZEP_ERR_INVALID;
    try {
        t_hashtab *t = registry_of(h, x);
        if (!t)
            return ZEP_ERR_INVALID;
        // A key already present is overwritten: the last value and flags win.
        t->entries[key] = {val, flags};
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    return ZEP_ERR_NONE;
}

t_zep_err object_obex_store(void *x, t_symbol *key, void *val)
{
    return object_obex_storeflags(x, key, val, 0);
}

// Creates the registry if there is none yet, so null means an unknown object or no memory, not an
// empty registry.
t_hashtab *object_obex_get(void *x)
{
    try {
        return registry_of(host(), x);
    } catch (...) {
        return nullptr;
    }
}

t_zep_err hashtab_chuckkey(t_hashtab *x, t_symbol *key)
{
    if (!is_hashtab(host(), x) || !key)
        return ZEP_ERR_INVALID;
    return x->entries.erase(key) ? ZEP_ERR_NONE : ZEP_ERR_NOTFOUND;
}

t_zep_err hashtab_lookup(t_hashtab *x, t_symbol *key, void **val)
{
    if (!is_hashtab(host(), x) || !key || !val)
        return ZEP_ERR_INVALID;
    auto it = x->entries.find(key);
    if (it == x->entries.end())
        return ZEP_ERR_NOTFOUND;
    *val = it->second.value;
    return ZEP_ERR_NONE;
}

// Gives 0 both for an empty table and for a pointer that is no table.
long hashtab_getsize(t_hashtab *x)
{
    return is_hashtab(host(), x) ? static_cast<long>(x->entries.size()) : 0;
}

// Attaches with a null name; on a pair already attached under a name, this clears that name.
t_zep_err object_attach_byptr(void *client, void *server)
{
    return attach(client, server, nullptr);
}

t_zep_err object_attach_byptr_register(void *client, void *server, t_symbol *name_space)
{
    return attach(client, server, name_space);
}

t_zep_err object_detach_byptr(void *client, void *server)
{
    Host &h = host();
    ObjectRecord *c = h.record(client);
    ObjectRecord *s = h.record(server);
    if (!c || !s)
        return ZEP_ERR_INVALID;
    // The server's list decides whether the pair was attached; if it was not, the client's list is
    // left untouched.
    if (!s->links || !s->links->clients.remove(client))
        return ZEP_ERR_NOTFOUND;
    if (c->links) {
        auto &servers = c->links->servers;
        servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
    }
    return ZEP_ERR_NONE;
}

t_zep_err object_notify(void *server, t_symbol *msg, void *data)
{
    Host &h = host();
    ObjectRecord *s = h.record(server);
    if (!s || !msg)
        return ZEP_ERR_INVALID;
    // Most objects are freed with nobody attached: nothing to copy or walk.
    if (!s->links || s->links->clients.empty())
        return ZEP_ERR_NONE;
    // Handlers may detach, attach or free objects: walk a snapshot, and call
    // each client only while it is still live and still attached.
    std::vector<zep::Attachment> snapshot;
    try {
        snapshot = s->links->clients.snapshot();
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    for (const zep::Attachment &a : snapshot) {
        // Both records are looked up anew each round, since the previous handler may have freed
        // either object; s must not be used past the first call.
        ObjectRecord *server_now = h.record(server);
        ObjectRecord *c = h.record(a.client);
        if (!server_now || !c)
            continue;
        // With A, B and C in the snapshot, if A's handler detaches B, B is skipped here and C is
        // still called. A client attached during the walk is not in the snapshot and waits for the
        // next notification.
        zep::Attachment *still = find_attachment(*server_now, a.client);
        if (!still)
            continue;
        zep_message *m = zep::find_message(c->cls, h.sym.notify);
        if (!m || m->type == ZEP_MSG_TYPED)
            continue;
        // The name comes from the current attachment, not the snapshot, so a client attached again
        // under another name by an earlier handler gets the new one.
        m->fn(a.client, still->name_space, msg, server, data);
    }
    return ZEP_ERR_NONE;
}

long object_attached_count(void *server)
{
    ObjectRecord *s = host().record(server);
    return s && s->links ? static_cast<long>(s->links->clients.size()) : 0;
}

} // extern "C"
