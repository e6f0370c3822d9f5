/*
 * dictionaries.cpp -- dictionaries: host objects of class "dictionary"
 * holding a JSON object (member order kept), and the registry of named
 * dictionaries with its reference counts.
 *
 *     t_symbol *name = NULL;
 *     t_dictionary *d = dictobj_register(dictionary_new(), &name);    // name "dict1", one reference
 */
#include "host.h"

#include <atomic>
#include <cstring>

#include "json_tree.h"

namespace zep {

namespace {

struct Dictionary : Payload {
    ojson json = ojson::object();
    t_symbol *name = nullptr; // registered under this name, or null
    long refs = 0;            // references held through the registry
};

// Set from any thread (a watchdog's) to stop long reads and writes of JSON.
std::atomic<bool> interrupt_requested{false};

bool interrupted() { return interrupt_requested.load(std::memory_order_relaxed); }

// Why the last dictionary_setjson of this thread refused its text.
thread_local std::string setjson_error;

Dictionary *dict_of(const void *x)
{
    return host().payload<Dictionary>(x, host().builtins.dictionary);
}

// creation routine: dictionary()
void *dictionary_create(void *, ...) { return dictionary_new(); }

// release routine: a registered dictionary leaves the registry, whoever frees it.
void *dictionary_release(void *x, ...)
{
    Dictionary *d = dict_of(x);
    if (d && d->name) {
        host().dict_names.erase(d->name);
        d->name = nullptr;
        d->refs = 0;
    }
    return nullptr;
}

// "dict" and a counter, skipping any name that is registered now.
t_symbol *fresh_name(Host &h)
{
    for (;;) {
        std::string text = "dict" + std::to_string(++h.dict_counter);
        t_symbol *s = h.symbols.intern(text.c_str());
        if (!h.dict_names.count(s))
            return s;
    }
}

} // namespace

t_class *make_dictionary_class(Host &h)
{
    return h.make_builtin_class("dictionary", dictionary_create, dictionary_release,
                                instance_size<Dictionary>());
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

t_dictionary *dictionary_new(void)
{
    Host &h = host();
    return reinterpret_cast<t_dictionary *>(
        h.make_object_with<zep::Dictionary>(h.builtins.dictionary));
}

t_zep_err dictionary_setjson(t_dictionary *d, const char *json)
{
    zep::Dictionary *dict = zep::dict_of(d);
    std::string &why = zep::setjson_error;
    if (!dict || !json) {
        why = "not a dictionary and a text";
        return ZEP_ERR_INVALID;
    }
    try {
        // As in script JSON, a key given twice keeps its last value.
        zep::JsonReadOptions options;
        options.duplicate_keys_refused = false;
        options.stop = zep::interrupted;
        zep::ojson parsed;
        if (!zep::read_json(json, "", options, parsed, why))
            return zep::interrupted() ? ZEP_ERR_GENERIC : ZEP_ERR_INVALID;
        if (!parsed.is_object()) {
            why = "top level: not an object";
            return ZEP_ERR_INVALID;
        }
        dict->json = std::move(parsed);
    } catch (...) {
        why = "out of memory";
        return ZEP_ERR_NOMEM;
    }
    why.clear();
    return ZEP_ERR_NONE;
}

const char *zep_dictionary_error(void) { return zep::setjson_error.c_str(); }

void zep_interrupt(int on) { zep::interrupt_requested.store(on != 0, std::memory_order_relaxed); }

int zep_interrupted(void) { return zep::interrupted() ? 1 : 0; }

char *dictionary_getjson(t_dictionary *d)
{
    zep::Dictionary *dict = zep::dict_of(d);
    if (!dict)
        return nullptr;
    try {
        // Invalid UTF-8 in a text is replaced rather than thrown on.
        std::string text;
        if (!zep::write_json(dict->json, text, zep::interrupted))
            return nullptr;
        char *out = static_cast<char *>(sysmem_newptr(static_cast<long>(text.size() + 1)));
        if (out)
            std::memcpy(out, text.c_str(), text.size() + 1);
        return out;
    } catch (...) {
        return nullptr;
    }
}

t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name)
{
    Host &h = host();
    zep::Dictionary *dict = zep::dict_of(d);
    if (!dict) {
        h.report("dictobj_register: not a dictionary");
        return nullptr;
    }
    t_symbol *wanted = name ? *name : nullptr;
    try {
        if (dict->name) {
            // Registered already: one more reference under the same name.
            if (wanted && wanted != dict->name) {
                h.report("dictobj_register: dictionary is registered as \"%s\" already",
                         dict->name->s_name);
                return nullptr;
            }
        } else {
            if (wanted && h.dict_names.count(wanted)) {
                h.report("dictobj_register: the name \"%s\" is in use", wanted->s_name);
                return nullptr;
            }
            t_symbol *chosen = wanted ? wanted : zep::fresh_name(h);
            h.dict_names[chosen] = reinterpret_cast<t_object *>(d);
            dict->name = chosen;
        }
    } catch (...) {
        return nullptr;
    }
    ++dict->refs;
    if (name)
        *name = dict->name;
    return d;
}

t_dictionary *dictobj_findregistered_retain(t_symbol *name)
{
    Host &h = host();
    if (!name)
        return nullptr;
    auto it = h.dict_names.find(name);
    if (it == h.dict_names.end())
        return nullptr;
    zep::Dictionary *dict = zep::dict_of(it->second);
    if (!dict)
        return nullptr;
    ++dict->refs;
    return reinterpret_cast<t_dictionary *>(it->second);
}

// An unregistered dictionary has no references but its maker's: releasing it frees it.
t_zep_err dictobj_release(t_dictionary *d)
{
    Host &h = host();
    zep::Dictionary *dict = zep::dict_of(d);
    if (!dict)
        return ZEP_ERR_INVALID;
    if (dict->name && --dict->refs > 0)
        return ZEP_ERR_NONE;
    return h.free_object(d);
}

t_symbol *dictobj_namefromptr(t_dictionary *d)
{
    zep::Dictionary *dict = zep::dict_of(d);
    return dict ? dict->name : nullptr;
}

} // extern "C"
