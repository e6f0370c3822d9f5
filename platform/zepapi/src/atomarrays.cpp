/*
 * atomarrays.cpp -- atom arrays: host objects of class "atomarray" holding
 * an atom list.  Freeing one frees the string objects among its atoms, and
 * with flag 1 every object among them.
 *
 *     t_atomarray *aa = atomarray_new(ac, av);    // copies the atoms
 *     atomarray_flags(aa, 1); object_free(aa);    // frees the objects too
 */
#include "host.h"

#include <algorithm>
#include <cstring>

namespace zep {

namespace {

/*
 * An array's atoms.  A few are kept in the array itself and more go to a
 * vector: on every request the module makes arrays of one or two atoms (a
 * reply's value, the atom reader's list), and a vector would allocate for
 * each.  The atoms are in local_ while heap_ is empty, else all in heap_.
 */
class AtomList {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    t_atom *data() { return heap_.empty() ? local_ : heap_.data(); }
    t_atom *begin() { return data(); }
    t_atom *end() { return data() + size_; }

    /* Replaces the atoms with n from av; throws std::bad_alloc, leaving them as they were. */
    void assign(const t_atom *av, size_t n)
    {
        if (n <= local_capacity) {
            std::copy(av, av + n, local_);
            heap_.clear();
        } else {
            heap_.assign(av, av + n);
        }
        size_ = n;
    }

    /* Adds one atom; throws std::bad_alloc, leaving the atoms as they were. */
    void push_back(const t_atom &a)
    {
        if (!heap_.empty()) {
            heap_.push_back(a);
        } else if (size_ < local_capacity) {
            local_[size_] = a;
        } else {
            std::vector<t_atom> grown;
            grown.reserve(2 * local_capacity);
            grown.assign(local_, local_ + size_);
            grown.push_back(a);
            heap_.swap(grown);
        }
        ++size_;
    }

    void swap(AtomList &other) noexcept
    {
        std::swap(local_, other.local_);
        heap_.swap(other.heap_);
        std::swap(size_, other.size_);
    }

private:
    static constexpr size_t local_capacity = 4;
    t_atom local_[local_capacity]{};
    std::vector<t_atom> heap_;
    size_t size_ = 0;
};

struct AtomArray : Payload {
    AtomList atoms;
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

bool is_object(const t_atom &at) { return at.a_type == ZEP_ATOM_OBJ && at.a_w.w_obj; }

// Frees the objects among a's atoms that its release frees (all of them
// under flag 1, else the strings); the atoms go with it.  Out of line, so
// the release of an array that holds none stays short.
[[gnu::noinline]] void free_atom_objects(Host &h, AtomArray &a)
{
    AtomList atoms;
    atoms.swap(a.atoms);
    for (const t_atom &at : atoms) {
        if (!is_object(at))
            continue;
        ObjectRecord *r = h.record(at.a_w.w_obj);
        if (!r)
            continue; // already gone (the same object twice, or freed elsewhere)
        if ((a.flags & 1) || r->cls == h.builtins.string)
            h.free_object(at.a_w.w_obj);
    }
}

// release routine: the objects among the atoms go first (all of them under flag 1).
void *atomarray_release(void *x, ...)
{
    // Only free_object calls this, for a live atom array: its record is not looked up again.
    AtomArray *a = static_cast<AtomArray *>(Host::live_record(x)->payload.get());
    // Most arrays (a reply's numbers, the atom reader's list) hold no object:
    // then there is nothing to free, and the atoms go with the payload.
    if (!a)
        return nullptr;
    for (const t_atom &at : a->atoms)
        if (is_object(at)) {
            free_atom_objects(host(), *a);
            break;
        }
    return nullptr;
}

} // namespace

t_class *make_atomarray_class(Host &h)
{
    return h.make_builtin_class("atomarray", atomarray_create, atomarray_release,
                                instance_size<AtomArray>());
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
    zep::AtomArray *data = nullptr;
    t_object *x = h.make_object_with(h.builtins.atomarray, &data);
    if (!x)
        return nullptr;
    try {
        data->atoms.assign(av, static_cast<size_t>(ac));
    } catch (...) {
        h.free_object(x); // holds no atoms yet: frees nothing else
        return nullptr;
    }
    return reinterpret_cast<t_atomarray *>(x);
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
