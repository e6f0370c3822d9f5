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

#include "flat_map.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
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
    t_object ob;                 /* host object header */
    const JSPropertySpec *props; /* borrowed; ends with a null name */
    /* The table grouped by name length, in table order within a length,
     * built at creation: names[first[n]] up to names[first[n + 1]] are the
     * entries whose names have n characters. */
    std::vector<PropName> names;
    std::vector<size_t> first;
    uint64_t tinyids[4]; /* bit tinyid + 128: an entry has that tiny id */
    /* The entries' names as the engine's property ids, made at creation.
     * The engine keeps one string per name for string ids, so an id names
     * an entry exactly when it is that entry's id: no characters are
     * compared.  The strings are held in one array, rooted while the helper
     * lives (one root, however long the table), so that no other name can
     * take their addresses.  Null when the names are compared instead. */
    JSObject *kept;
    std::unique_ptr<vela::FlatMap<jsid, int>>
        keys; /* id -> tiny id, every string id of the table */
};

/* The table's entries grouped by length; false (names empty) when no room. */
bool prophelper_index(t_jsprophelper *x)
{
    try {
        size_t longest = 0;
        for (const JSPropertySpec *p = x->props; p && p->name; ++p) {
            unsigned bit = static_cast<unsigned>(p->tinyid + 128);
            x->tinyids[bit / 64] |= uint64_t(1) << (bit % 64);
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

/* Gives up the root of the kept names and empties the keys. */
void prophelper_unkey(t_jsprophelper *x, JSContext *cx)
{
    if (x->kept != nullptr)
        JS_RemoveObjectRoot(cx, &x->kept);
    x->kept = nullptr;
    x->keys.reset();
}

/* Makes the keys of the table's entries; false (no keys) when a name is not
 * plain ASCII (the engine's strings would not be the bytes compared), or
 * when no room or engine is there: the names are then compared.  The array
 * that holds the names is made with home, a context whose global outlives
 * the helper, so that it keeps no script's global alive. */
bool prophelper_key(t_jsprophelper *x, JSContext *cx, JSContext *home)
{
    if (cx == nullptr || x->props == nullptr)
        return false;
    for (const PropName &p : x->names)
        for (const char *c = p.name; *c; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80)
                return false;
    std::vector<jsval> strings;
    std::vector<std::pair<jsid, int>> ids; /* the entries with string ids, in table order */
    try {
        strings.reserve(x->names.size());
        ids.reserve(x->names.size());
    } catch (...) {
        return false;
    }
    // The strings made here stay alive until the caller's bracket ends (or
    // the next collection outside any), by then held by the rooted array.
    for (const JSPropertySpec *p = x->props; p->name; ++p) {
        JSString *str = JS_NewStringCopyZ(cx, p->name);
        jsid id = 0;
        if (str == nullptr || !JS_ValueToId(cx, STRING_TO_JSVAL(str), &id))
            return prophelper_unkey(x, cx), false;
        // A name that reads as an index has an int id: no string id names it.
        if (JSID_IS_STRING(id)) {
            strings.push_back(STRING_TO_JSVAL(JSID_TO_STRING(id)));
            ids.push_back({id, p->tinyid});
        }
    }
    x->kept = JS_NewArrayObject(home, static_cast<jsint>(strings.size()), strings.data());
    if (x->kept == nullptr || !JS_AddNamedObjectRoot(cx, &x->kept, "jsprophelper names")) {
        x->kept = nullptr;
        return prophelper_unkey(x, cx), false;
    }
    try {
        x->keys = std::make_unique<vela::FlatMap<jsid, int>>();
        for (const auto &[id, tinyid] : ids)
            if (!x->keys->find(id)) // a name given twice keeps its first tiny id
                x->keys->insert_or_assign(id, tinyid);
    } catch (...) {
        return prophelper_unkey(x, cx), false;
    }
    return true;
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
    x->kept = nullptr;
    new (&x->keys) std::unique_ptr<vela::FlatMap<jsid, int>>();
    if (!prophelper_index(x)) {
        error("jsprophelper: no memory for the names of its table");
        object_free(x);
        return nullptr;
    }
    World::Impl *w = world_current();
    prophelper_key(x, static_cast<JSContext *>(cx),
                   w && w->host_cx ? w->host_cx : static_cast<JSContext *>(cx));
    if (w) {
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
    World::Impl *w = world_current();
    if (w) {
        auto &v = w->helpers;
        v.erase(std::remove(v.begin(), v.end(), &x->ob), v.end());
    }
    // 1.8.5 removes a root through a context: the World's own, while it lives.
    prophelper_unkey(x, w && w->host_cx ? w->host_cx : nullptr);
    x->names.~vector();
    x->first.~vector();
    using Keys = std::unique_ptr<vela::FlatMap<jsid, int>>;
    x->keys.~Keys();
}

/* The length of name as a C string (UTF-8 or Latin-1, as the engine holds
 * C strings), reporting nothing; -1 when it has none. */
size_t cstring_length(JSString *name)
{
    return JS_CStringsAreUTF8() ? JS_EncodeStringToBuffer(name, nullptr, 0)
                                : JS_GetStringLength(name);
}

/* True, with *out the tiny id, when name as a C string is entry's bytes.
 * Read out rather than asked of JS_StringEqualsAscii, which in 1.8.5
 * matches no byte above 0x7F. */
bool prophelper_match(JSContext *cx, JSString *name, const char *entry, int tinyid, int *out)
{
    size_t length = std::strlen(entry);
    if (cstring_length(name) != length)
        return false;
    std::string bytes(length, '\0');
    if (JS_EncodeStringToBuffer(name, &bytes[0], length) != length || bytes.compare(entry) != 0)
        return false;
    *out = tinyid;
    return true;
}

/* True, with *out the tiny id, when the table has an entry of tiny id tiny. */
bool prophelper_has_tinyid(const t_jsprophelper *x, int tiny, int *out)
{
    if (tiny < -128 || tiny > 127)
        return false;
    unsigned bit = static_cast<unsigned>(tiny + 128);
    if (!(x->tinyids[bit / 64] & (uint64_t(1) << (bit % 64))))
        return false;
    *out = tiny;
    return true;
}

/* jsidtoint(cx, id, int *out) -> 0 with *out the tiny id when id is an
 * entry's tiny id (the int id the engine gives a table property's hooks)
 * or a string id naming an entry of the table; nonzero otherwise (other
 * ints and names, symbol ids), *out untouched. */
void *prophelper_jsidtoint(t_jsprophelper *x, JSContext *cx, void *idp, int *out)
{
    void *refused = reinterpret_cast<void *>(static_cast<intptr_t>(ZEP_ERR_NOTFOUND));
    jsid id = static_cast<jsid>(reinterpret_cast<intptr_t>(idp));
    if (!cx || !out || !x->props)
        return refused;
    if (JSID_IS_INT(id))
        return prophelper_has_tinyid(x, JSID_TO_INT(id), out) ? nullptr : refused;
    if (!JSID_IS_STRING(id))
        return refused;
    // Every get and set of a hooked object asks: with keys, one look-up of the id.
    if (x->keys) {
        const int *tiny = x->keys->find(id);
        return tiny ? (*out = *tiny, nullptr) : refused;
    }
    JSString *name = JSID_TO_STRING(id);
    size_t length = cstring_length(name);
    // Without keys, compare the characters only of the names of the right
    // length, in table order (the first match wins), found by their length
    // without looking at the others.
    if (length + 1 >= x->first.size())
        return refused;
    for (size_t i = x->first[length]; i < x->first[length + 1]; ++i) {
        const PropName &p = x->names[i];
        if (prophelper_match(cx, name, p.name, p.tinyid, out))
            return nullptr;
    }
    return refused;
}

} // namespace

void prophelper_class_setup()
{
    prophelper_class =
        class_new("jsprophelper", as_method(prophelper_new), as_method(prophelper_free),
                  sizeof(t_jsprophelper), nullptr, ZEP_MSG_CODE, 0);
    class_addmethod(prophelper_class, as_method(prophelper_jsidtoint), "jsidtoint", ZEP_MSG_CODE,
                    0);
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

} // namespace zhost
