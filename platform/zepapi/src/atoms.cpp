/*
 * atoms.cpp -- atoms: tagged values of type integer (64-bit), float,
 * symbol and object, and their conversions.
 *
 *     t_atom a; atom_setfloat(&a, 2.5);
 *     t_atom_long n = atom_getlong(&a);      // 2
 */
#include "host.h"

#include <cmath>
#include <limits>

using zep::host;

extern "C" {

t_zep_err atom_setlong(t_atom *a, t_atom_long b)
{
    if (!a)
        return ZEP_ERR_INVALID;
    a->a_type = ZEP_ATOM_LONG;
    a->a_w.w_long = b;
    return ZEP_ERR_NONE;
}

t_zep_err atom_setfloat(t_atom *a, double b)
{
    if (!a)
        return ZEP_ERR_INVALID;
    a->a_type = ZEP_ATOM_FLOAT;
    a->a_w.w_float = b;
    return ZEP_ERR_NONE;
}

t_zep_err atom_setsym(t_atom *a, t_symbol *b)
{
    if (!a)
        return ZEP_ERR_INVALID;
    a->a_type = ZEP_ATOM_SYM;
    // A null symbol is stored as the host's empty symbol, so a symbol atom set here holds no null
    // from the caller.
    a->a_w.w_sym = b ? b : host().sym.empty;
    return ZEP_ERR_NONE;
}

t_zep_err atom_setobj(t_atom *a, void *b)
{
    if (!a)
        return ZEP_ERR_INVALID;
    a->a_type = ZEP_ATOM_OBJ;
    // The pointer is stored as given, null included, so the type alone does not prove that there
    // is an object behind the atom.
    a->a_w.w_obj = static_cast<t_object *>(b);
    return ZEP_ERR_NONE;
}

long atom_gettype(const t_atom *a) { return a ? a->a_type : ZEP_ATOM_NONE; }

// Floats outside the integer range saturate and NaN gives 0, rather than an undefined conversion.
t_atom_long atom_getlong(const t_atom *a)
{
    if (!a)
        return 0;
    if (a->a_type == ZEP_ATOM_LONG)
        return a->a_w.w_long;
    if (a->a_type != ZEP_ATOM_FLOAT)
        return 0;
    double f = a->a_w.w_float;
    if (std::isnan(f))
        return 0;
    // The bound is 2^63, one past the largest integer; a double holds it exactly but not 2^63 - 1,
    // hence >= here.
    if (f >= 9223372036854775808.0)
        return std::numeric_limits<t_atom_long>::max();
    // -2^63 is itself a valid integer, so only values below it saturate, hence the strict <.
    if (f < -9223372036854775808.0)
        return std::numeric_limits<t_atom_long>::min();
    // In range by now, so the cast is defined; it drops the fraction towards zero: 2.5 gives 2,
    // -2.5 gives -2.
    return static_cast<t_atom_long>(f);
}

t_atom_float atom_getfloat(const t_atom *a)
{
    if (!a)
        return 0;
    if (a->a_type == ZEP_ATOM_FLOAT)
        return a->a_w.w_float;
    if (a->a_type == ZEP_ATOM_LONG)
        return static_cast<t_atom_float>(a->a_w.w_long);
    return 0;
}

t_symbol *atom_getsym(const t_atom *a)
{
    if (a && a->a_type == ZEP_ATOM_SYM && a->a_w.w_sym)
        return a->a_w.w_sym;
    return host().sym.empty;
}

void *atom_getobj(const t_atom *a)
{
    return a && a->a_type == ZEP_ATOM_OBJ ? a->a_w.w_obj : nullptr;
}

t_zep_err atom_alloc(int32_t *ac, t_atom **av, char *alloc)
{
    if (!ac || !av || !alloc)
        return ZEP_ERR_INVALID;
    // A caller that already has an array keeps it, with *ac untouched; *alloc is 0 to say that
    // nothing was allocated here.
    if (*av) {
        *alloc = 0;
        return ZEP_ERR_NONE;
    }
    // Room for one atom, whose type and value are not set here.
    t_atom *one = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    if (!one) {
        *alloc = 0;
        return ZEP_ERR_NOMEM;
    }
    *av = one;
    *ac = 1;
    *alloc = 1;
    return ZEP_ERR_NONE;
}

long atomisstring(const t_atom *a)
{
    zep::ObjectRecord *r = host().record(atom_getobj(a));
    // The class comes from the host's record of the object; an atom whose object has no record
    // counts as no string.
    return r && r->cls == host().builtins.string ? 1 : 0;
}

long atomisdictionary(const t_atom *a)
{
    void *o = atom_getobj(a);
    zep::ObjectRecord *r = host().record(o);
    return r && r->cls == host().builtins.dictionary ? 1 : 0;
}

} // extern "C"
