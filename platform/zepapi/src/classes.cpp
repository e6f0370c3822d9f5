/*
 * classes.cpp -- classes and their messages: setup/addmess for loaded
 * extensions, class_new/class_addmethod/class_register for the host's own
 * classes, and zep_extensions_send to reach every extension.
 *
 *     t_class *c = class_new("thing", (zep_method)thing_new, (zep_method)thing_free, sizeof(t_thing), 0, 0);
 *     class_addmethod(c, (zep_method)thing_bang, "bang", ZEP_MSG_CODE, 0);
 */
#include "host.h"

// The header's type lists follow a `short`.  va_start only marks where the
// variadic arguments begin, which every supported ABI does by position, so
// clang's warning about the promoted type does not apply here.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

namespace zep {

t_class *Host::make_class(const char *name, zep_method newfn, zep_method freefn, long size,
                          zep_method menufn)
{
    auto c = std::make_unique<t_class>();
    c->name = symbols.intern(name);
    c->newfn = newfn;
    c->freefn = freefn;
    c->menufn = menufn;
    // The header must fit: a smaller instance would be written past.
    c->size =
        size < static_cast<long>(sizeof(t_object)) ? static_cast<long>(sizeof(t_object)) : size;
    t_class *raw = c.get();
    classes.push_back(std::move(c));
    class_set.insert(raw);
    return raw;
}

void Host::register_class(t_symbol *name_space, t_class *c)
{
    // A later registration of the same name replaces the earlier one.
    namespaces[name_space][c->name] = c;
}

t_class *Host::make_builtin_class(const char *name, zep_method newfn, zep_method freefn, long size)
{
    t_class *c = make_class(name, newfn, freefn, size, nullptr);
    register_class(sym.nobox, c);
    return c;
}

namespace {

t_zep_err add_message(t_class *c, zep_method fn, const char *name, short type, va_list ap)
{
    Host &h = host();
    if (!h.is_class(c) || !name || !fn) {
        h.report("class_addmethod: bad class, message name or function");
        return ZEP_ERR_INVALID;
    }
    zep_message m;
    m.fn = fn;
    m.type = type;
    if (type != 0)
        m.args = read_type_list(ap);
    // A message added again replaces the one before.
    c->messages.insert_or_assign(h.symbols.intern(name), std::move(m));
    return ZEP_ERR_NONE;
}

} // namespace

void read_creation_args(t_class *c, short first, va_list ap)
{
    if (first == 0)
        return;
    c->newargs.push_back(first);
    std::vector<short> rest = read_type_list(ap);
    c->newargs.insert(c->newargs.end(), rest.begin(), rest.end());
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

void setup(t_class **ident, zep_method newfn, zep_method freefn, long size, zep_method menufn,
           short type, ...)
{
    try {
        Host &h = host();
        t_class *c = h.make_class("", newfn, freefn, size, menufn);
        va_list ap;
        va_start(ap, type);
        zep::read_creation_args(c, type, ap);
        va_end(ap);
        c->extension = true;
        h.latest_setup = c;
        if (ident)
            *ident = c;
    } catch (...) {
        host().report("setup: no memory for a class");
        if (ident)
            *ident = nullptr;
    }
}

void addmess(zep_method fn, const char *name, short type, ...)
{
    Host &h = host();
    if (!h.latest_setup) {
        h.report("addmess: no class made by setup yet");
        return;
    }
    va_list ap;
    va_start(ap, type);
    try {
        zep::add_message(h.latest_setup, fn, name, type, ap);
    } catch (...) {
        h.report("addmess: no memory");
    }
    va_end(ap);
}

t_class *class_new(const char *name, zep_method newfn, zep_method freefn, long size,
                   zep_method menufn, short type, ...)
{
    try {
        Host &h = host();
        t_class *c = h.make_class(name, newfn, freefn, size, menufn);
        va_list ap;
        va_start(ap, type);
        zep::read_creation_args(c, type, ap);
        va_end(ap);
        return c;
    } catch (...) {
        host().report("class_new: no memory for a class");
        return nullptr;
    }
}

t_zep_err class_addmethod(t_class *c, zep_method fn, const char *name, short type, ...)
{
    va_list ap;
    va_start(ap, type);
    t_zep_err err;
    try {
        err = zep::add_message(c, fn, name, type, ap);
    } catch (...) {
        err = ZEP_ERR_NOMEM;
    }
    va_end(ap);
    return err;
}

t_zep_err class_register(t_symbol *name_space, t_class *c)
{
    Host &h = host();
    if (!name_space || !h.is_class(c))
        return ZEP_ERR_INVALID;
    try {
        h.register_class(name_space, c);
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    return ZEP_ERR_NONE;
}

t_symbol *class_nameget(t_class *c) { return host().is_class(c) ? c->name : nullptr; }

void zep_extensions_send(t_symbol *msg, void *p1, void *p2, void *p3, void *p4, void *p5)
{
    Host &h = host();
    if (!msg)
        return;
    // A handler may make classes of its own; walk the classes as they were.
    std::vector<t_class *> targets;
    for (const auto &c : h.classes)
        if (c->extension)
            targets.push_back(c.get());
    for (t_class *c : targets)
        if (zep_message *m = zep::find_message(c, msg))
            m->fn(c, p1, p2, p3, p4, p5);
}

} // extern "C"
