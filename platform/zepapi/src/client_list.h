/*
 * client_list.h -- the objects attached to one server, in the order they
 * attached, with finding and removing one client in constant time (internal).
 *
 *     zep::ClientList clients;
 *     clients.add({client, name_space});
 *     if (zep::Attachment *a = clients.find(client)) a->name_space = ns;
 *     clients.remove(client);
 *
 * A device or a patcher has every instance of a module attached: a linear
 * search or a vector erase per client made attaching and freeing N of them
 * cost N squared.  Entries stay in one vector; a removed one is left as a
 * hole (client null) and the holes are squeezed out once they outnumber the
 * clients, so each removal costs constant time on average.
 */
#ifndef ZEPAPI_SRC_CLIENT_LIST_H
#define ZEPAPI_SRC_CLIENT_LIST_H

#include "zepapi.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

#pragma GCC visibility push(hidden)

namespace zep {

/* An object attached to a server, with the namespace it attached under (or null). */
struct Attachment {
    t_object *client;
    t_symbol *name_space;
};

class ClientList {
public:
    /* The client's attachment, or null. */
    Attachment *find(const void *client)
    {
        auto it = index_.find(client);
        return it == index_.end() ? nullptr : &slots_[it->second];
    }
    /* Appends a client that is not in the list (throws std::bad_alloc, leaving the list as it was). */
    void add(const Attachment &a)
    {
        slots_.push_back(a);
        try {
            index_.emplace(a.client, slots_.size() - 1);
        } catch (...) {
            slots_.pop_back();
            throw;
        }
    }
    /* Removes client; false when it was not in the list. */
    bool remove(const void *client)
    {
        auto it = index_.find(client);
        if (it == index_.end())
            return false;
        slots_[it->second].client = nullptr;
        index_.erase(it);
        if (slots_.size() > 16 && slots_.size() > 2 * index_.size())
            squeeze();
        return true;
    }
    bool empty() const { return index_.empty(); }
    size_t size() const { return index_.size(); }
    /* The attachments in attachment order (throws std::bad_alloc). */
    std::vector<Attachment> snapshot() const
    {
        std::vector<Attachment> out;
        out.reserve(index_.size());
        for (const Attachment &a : slots_)
            if (a.client)
                out.push_back(a);
        return out;
    }
    /* Calls fn(attachment) for each, in attachment order; fn must not change the list. */
    template <class F>
    void each(F fn) const
    {
        for (const Attachment &a : slots_)
            if (a.client)
                fn(a);
    }

private:
    /* Drops the holes and renumbers the index; allocates nothing. */
    void squeeze()
    {
        size_t out = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].client)
                continue;
            slots_[out] = slots_[i];
            index_[slots_[out].client] = out; // present already: no allocation
            ++out;
        }
        slots_.resize(out);
    }

    std::vector<Attachment> slots_;                  // null client = removed
    std::unordered_map<const void *, size_t> index_; // client -> its slot
};

} // namespace zep

#pragma GCC visibility pop

#endif
