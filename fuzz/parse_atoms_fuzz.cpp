/*
 * parse_atoms_fuzz.cpp -- velaapi_parse_atoms, the module's use of the host's
 * atom reader, on any text: every atom must be of a type the module converts,
 * and once the list and its object atoms are freed nothing may be left live.
 *
 *     build-fuzz/bin/fuzz_parse_atoms -runs=1000000
 *     build-fuzz/bin/fuzz_parse_atoms crash-file
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "velaapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    long objects = zep_ledger_objects();
    long allocs = zep_ledger_allocs();
    int32_t count = -1;
    t_atom *atoms = nullptr;
    velaapi_parse_atoms(text.c_str(), &count, &atoms);
    if (count < 0 || (count > 0) != (atoms != nullptr))
        abort();
    for (int32_t i = 0; i < count; i++) {
        long type = atom_gettype(&atoms[i]);
        if (type == ZEP_ATOM_OBJ)
            object_free(atom_getobj(&atoms[i]));
        else if (type != ZEP_ATOM_LONG && type != ZEP_ATOM_FLOAT && type != ZEP_ATOM_SYM)
            abort();
        else if (type == ZEP_ATOM_SYM && !atom_getsym(&atoms[i]))
            abort();
    }
    sysmem_freeptr(atoms);
    if (zep_ledger_objects() != objects || zep_ledger_allocs() != allocs)
        abort();
    return 0;
}
