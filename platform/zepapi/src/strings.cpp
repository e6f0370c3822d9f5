/*
 * strings.cpp -- string objects: host objects of class "string" holding a text.
 *
 *     t_string *s = string_new("a");
 *     string_append(s, "b");                 // string_getptr(s) is "ab"
 */
#include "host.h"

namespace zep {

namespace {

struct Text : Payload {
    std::string text;
};

Text *text_of(void *x) { return host().payload<Text>(x, host().builtins.string); }

// creation routine: string(text)
void *string_create(void *text, ...) { return string_new(static_cast<const char *>(text)); }

} // namespace

t_class *make_string_class(Host &h)
{
    return h.make_builtin_class("string", string_create, nullptr, instance_size<Text>());
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

t_string *string_new(const char *s)
{
    Host &h = host();
    zep::Text *data = nullptr;
    t_object *x = h.make_object_with(h.builtins.string, &data);
    if (!x)
        return nullptr;
    try {
        data->text = s ? s : "";
    } catch (...) {
        h.free_object(x);
        return nullptr;
    }
    return reinterpret_cast<t_string *>(x);
}

const char *string_getptr(t_string *x)
{
    zep::Text *t = zep::text_of(x);
    return t ? t->text.c_str() : nullptr;
}

void string_append(t_string *x, const char *s)
{
    zep::Text *t = zep::text_of(x);
    if (!t || !s)
        return;
    try {
        t->text += s;
    } catch (...) {
        host().report("string_append: no memory");
    }
}

} // extern "C"
