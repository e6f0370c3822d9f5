/*
 * jsonreader.cpp -- the JSON reader ("jsonreader" in "nobox"): turns the
 * JSON text of an object into a new host dictionary.
 *
 * It reads JSON with one leniency: inside a string, a backslash before a
 * character that JSON does not escape stands for that character ("p\;q"
 * reads as "p;q"), as texts that passed through separator escaping have.
 *
 *     t_object *r = object_new_imp(gensym("nobox"), gensym("jsonreader"), 0,0,0,0,0,0,0,0);
 *     t_atom a;  if (!object_method_imp(r, gensym("parse"), (void *)text, &a, 0,0,0,0,0,0)) use(a);
 */
#include "world_impl.h"

#include <cstring>
#include <string>

namespace zhost {

namespace {

struct t_jsonreader {
    t_object ob; /* host object header */
};

t_class *jsonreader_class = nullptr;

/* text with the backslashes of unknown escapes inside strings dropped. */
std::string strict_json(const char *text)
{
    std::string out;
    bool in_string = false;
    for (const char *p = text; *p; ++p) {
        char c = *p;
        if (in_string && c == '\\' && p[1]) {
            if (!std::strchr("\"\\/bfnrtu", p[1]))
                continue; // the next character stands for itself
            out += c;
            out += *++p;
            continue;
        }
        if (c == '"')
            in_string = !in_string;
        out += c;
    }
    return out;
}

void *jsonreader_new() { return newobject(jsonreader_class); }

/* parse(const char *text, t_atom *result) -> 0 with *result an object atom
 * holding a new t_dictionary (the caller frees it) when text is the JSON of
 * an object (nested at most 256 levels, as every dictionary); nonzero
 * otherwise, with nothing allocated, *result untouched and the reason in
 * zep_dictionary_error(). */
void *jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result)
{
    auto status = [](t_zep_err e) { return reinterpret_cast<void *>(static_cast<intptr_t>(e)); };
    if (!text || !result)
        return status(ZEP_ERR_INVALID);
    t_dictionary *d = dictionary_new();
    if (!d)
        return status(ZEP_ERR_NOMEM);
    t_zep_err err;
    try {
        err = dictionary_setjson(d, strict_json(text).c_str());
    } catch (...) {
        err = ZEP_ERR_NOMEM;
    }
    if (err != ZEP_ERR_NONE) {
        object_free(d);
        return status(err);
    }
    atom_setobj(result, d);
    return status(ZEP_ERR_NONE);
}

} // namespace

void jsonreader_class_setup()
{
    jsonreader_class = class_new("jsonreader", as_method(jsonreader_new), nullptr,
                                 sizeof(t_jsonreader), nullptr, 0);
    class_addmethod(jsonreader_class, as_method(jsonreader_parse), "parse", ZEP_MSG_CODE, 0);
    class_register(gensym("nobox"), jsonreader_class);
}

} // namespace zhost
