/*
 * prophelper.cpp -- the property helper ("jsprophelper" in "nobox"): maps
 * the property ids of one JSPropertySpec table to the table's tiny ids, for
 * class hooks that must tell their table's properties apart.
 *
 *     t_object *h = object_new_imp(gensym("nobox"), gensym("jsprophelper"), cx, props, 0,0,0,0,0,0);
 *     int tiny = 0;  object_method_imp(h, gensym("jsidtoint"), cx, (void *)id, &tiny, 0,0,0,0,0);
 *
 * The table is borrowed: it must outlive the helper (extensions keep theirs
 * static).  Helpers made while a World lives belong to the host, which
 * frees those still alive when the World goes.
 */
#include "world_impl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zhost {

namespace {

/* One entry of the table with its name's length, measured once. */
struct PropName {
    size_t length;
    const char *name;
    int tinyid;
};

struct t_jsprophelper {
    t_object ob;                        /* host object header */
    const JSPropertySpec *props;        /* borrowed; ends with a null name */
    /* The table grouped by name length, in table order within a length,
     * built at creation: names[first[n]] up to names[first[n + 1]] are the
     * entries whose names have n characters. */
    std::vector<PropName> names;
    std::vector<size_t> first;
    bool indexed;                       /* names and first hold the whole table */
};

/* The table's entries grouped by length; false (names empty) when no room. */
bool prophelper_index(t_jsprophelper *x)
{
    try {
        size_t longest = 0;
        for (const JSPropertySpec *p = x->props; p && p->name; ++p) {
            x->names.push_back(PropName{std::strlen(p->name), p->name, p->tinyid});
            longest = std::max(longest, x->names.back().length);
        }
        std::stable_sort(x->names.begin(), x->names.end(),
                         [](const PropName &a, const PropName &b) { return a.length < b.length; });
        x->first.assign(longest + 2, 0);
        for (const PropName &p : x->names)
            ++x->first[p.length + 1];
        for (size_t n = 1; n < x->first.size(); ++n)
            x->first[n] += x->first[n - 1];
        return true;
    } catch (...) {
        x->names.clear();
        x->first.clear();
        return false;
    }
}

t_class *prophelper_class = nullptr;

/* Creation routine: (cx, props). */
void *prophelper_new(void *cx, void *props)
{
    auto *x = static_cast<t_jsprophelper *>(newobject(prophelper_class));
    if (!x)
        return nullptr;
    x->props = static_cast<const JSPropertySpec *>(props);
    // The host gives a zeroed block: the vector is made in place, and ended
    // by the release routine.
    new (&x->names) std::vector<PropName>();
    new (&x->first) std::vector<size_t>();
    x->indexed = prophelper_index(x);
    if (World::Impl *w = world_current()) {
        try {
            w->helpers.push_back(&x->ob);
        } catch (...) {
            // Not listed: the helper is then the creator's to free.
        }
    }
    return x;
}

/* Release routine: a helper freed by its creator leaves the host's list. */
void prophelper_free(t_jsprophelper *x)
{
    if (World::Impl *w = world_current()) {
        auto &v = w->helpers;
        v.erase(std::remove(v.begin(), v.end(), &x->ob), v.end());
    }
    x->names.~vector();
    x->first.~vector();
}

/* True, with *out the tiny id, when name's characters are entry's. */
bool prophelper_match(JSContext *cx, JSString *name, const char *entry, int tinyid, int *out)
{
    JSBool match = JS_FALSE;
    if (!JS_StringEqualsAscii(cx, name, entry, &match) || !match)
        return false;
    *out = tinyid;
    return true;
}

/* jsidtoint(cx, id, int *out) -> 0 with *out the tiny id when id is a string
 * id naming an entry of the table; nonzero otherwise (int and symbol ids,
 * other names), *out untouched. */
void *prophelper_jsidtoint(t_jsprophelper *x, JSContext *cx, void *idp, int *out)
{
    void *refused = reinterpret_cast<void *>(static_cast<intptr_t>(ZEP_ERR_NOTFOUND));
    jsid id = static_cast<jsid>(reinterpret_cast<intptr_t>(idp));
    if (!cx || !out || !x->props || !JSID_IS_STRING(id))
        return refused;
    JSString *name = JSID_TO_STRING(id);
    size_t length = JS_GetStringLength(name);
    // Every get and set of a hooked object asks: compare the characters only
    // of the names of the right length, in table order (the first match
    // wins), found by their length without looking at the others.
    if (x->indexed) {
        if (length + 1 >= x->first.size())
            return refused;
        for (size_t i = x->first[length]; i < x->first[length + 1]; ++i) {
            const PropName &p = x->names[i];
            if (prophelper_match(cx, name, p.name, p.tinyid, out))
                return nullptr;
        }
        return refused;
    }
    for (const JSPropertySpec *p = x->props; p->name; ++p)
        if (std::strlen(p->name) == length && prophelper_match(cx, name, p->name, p->tinyid, out))
            return nullptr;
    return refused;
}

}  // namespace

void prophelper_class_setup()
{
    prophelper_class = class_new("jsprophelper", as_method(prophelper_new),
                                 as_method(prophelper_free),
                                 sizeof(t_jsprophelper), nullptr, ZEP_MSG_CODE, 0);
    class_addmethod(prophelper_class, as_method(prophelper_jsidtoint),
                    "jsidtoint", ZEP_MSG_CODE, 0);
    class_register(gensym("nobox"), prophelper_class);
}

void prophelper_free_all(World::Impl &w)
{
    while (!w.helpers.empty()) {
        t_object *h = w.helpers.back();
        w.helpers.pop_back();
        if (object_valid(h))
            object_free(h);
    }
}

}  // namespace zhost
