/*
 * atomarrays.cpp -- atom arrays: host objects of class "atomarray" holding
 * an atom list.  Freeing one frees the string objects among its atoms, and
 * with flag 1 every object among them.
 *
 *     t_atomarray *aa = atomarray_new(ac, av);    // copies the atoms
 *     atomarray_flags(aa, 1); object_free(aa);    // frees the objects too
 */
#include "host.h"

#include <cstring>

namespace zep {

namespace {

struct AtomArray : Payload {
    std::vector<t_atom> atoms;
    long flags = 0;
};

AtomArray *array_of(void *x) { return host().payload<AtomArray>(x, host().builtins.atomarray); }

// creation routine: atomarray(ac, av)
void *atomarray_create(void *ac, ...)
{
    va_list ap;
    va_start(ap, ac);
    t_atom *av = static_cast<t_atom *>(va_arg(ap, void *));
    va_end(ap);
    intptr_t n = reinterpret_cast<intptr_t>(ac);
    if (n < 0 || n > INT32_MAX)
        return nullptr;
    return atomarray_new(static_cast<int32_t>(n), av);
}

// release routine: the objects among the atoms go first (all of them under flag 1).
void *atomarray_release(void *x, ...)
{
    Host &h = host();
    AtomArray *a = array_of(x);
    if (!a)
        return nullptr;
    std::vector<t_atom> atoms;
    atoms.swap(a->atoms);
    for (const t_atom &at : atoms) {
        if (at.a_type != ZEP_ATOM_OBJ || !at.a_w.w_obj)
            continue;
        ObjectRecord *r = h.record(at.a_w.w_obj);
        if (!r)
            continue;       // already gone (the same object twice, or freed elsewhere)
        if ((a->flags & 1) || r->cls == h.builtins.string)
            h.free_object(at.a_w.w_obj);
    }
    return nullptr;
}

} // namespace

t_class *make_atomarray_class(Host &h)
{
    t_class *c = h.make_class("atomarray", atomarray_create, atomarray_release,
                              sizeof(t_object), nullptr);
    h.register_class(h.sym.nobox, c);
    return c;
}

} // namespace zep

using zep::host;
using zep::Host;

extern "C" {

t_atomarray *atomarray_new(int32_t ac, t_atom *av)
{
    Host &h = host();
    if (ac < 0 || (ac > 0 && !av)) {
        h.report("atomarray_new: bad atom list");
        return nullptr;
    }
    try {
        auto data = std::make_unique<zep::AtomArray>();
        data->atoms.assign(av, av + ac);
        t_object *x = h.make_object(h.builtins.atomarray);
        if (!x)
            return nullptr;
        h.record(x)->payload = std::move(data);
        return reinterpret_cast<t_atomarray *>(x);
    } catch (...) {
        return nullptr;
    }
}

void atomarray_flags(t_atomarray *x, long flags)
{
    if (zep::AtomArray *a = zep::array_of(x))
        a->flags = flags;
}

long atomarray_getflags(t_atomarray *x)
{
    zep::AtomArray *a = zep::array_of(x);
    return a ? a->flags : 0;
}

t_zep_err atomarray_appendatom(t_atomarray *x, t_atom *a)
{
    zep::AtomArray *arr = zep::array_of(x);
    if (!arr || !a)
        return ZEP_ERR_INVALID;
    if (arr->atoms.size() >= static_cast<size_t>(INT32_MAX))
        return ZEP_ERR_NOMEM;
    try {
        arr->atoms.push_back(*a);
    } catch (...) {
        return ZEP_ERR_NOMEM;
    }
    return ZEP_ERR_NONE;
}

t_zep_err atomarray_copyatoms(t_atomarray *x, int32_t *ac, t_atom **av)
{
    zep::AtomArray *arr = zep::array_of(x);
    if (!arr || !ac || !av)
        return ZEP_ERR_INVALID;
    *ac = 0;
    *av = nullptr;
    size_t n = arr->atoms.size();
    if (n == 0)
        return ZEP_ERR_NONE;
    t_atom *copy = static_cast<t_atom *>(sysmem_newptr(static_cast<long>(n * sizeof(t_atom))));
    if (!copy)
        return ZEP_ERR_NOMEM;
    std::memcpy(copy, arr->atoms.data(), n * sizeof(t_atom));
    *ac = static_cast<int32_t>(n);
    *av = copy;
    return ZEP_ERR_NONE;
}

t_zep_err atomarray_getatoms(t_atomarray *x, int32_t *ac, t_atom **av)
{
    zep::AtomArray *arr = zep::array_of(x);
    if (!arr || !ac || !av)
        return ZEP_ERR_INVALID;
    *ac = static_cast<int32_t>(arr->atoms.size());
    *av = arr->atoms.empty() ? nullptr : arr->atoms.data();
    return ZEP_ERR_NONE;
}

int32_t atomarray_getsize(t_atomarray *x)
{
    zep::AtomArray *arr = zep::array_of(x);
    return arr ? static_cast<int32_t>(arr->atoms.size()) : 0;
}

} // extern "C"
