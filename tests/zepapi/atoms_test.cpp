/*
 * atoms_test.cpp -- atoms, atom arrays and string objects, with the
 * freeing rules of atom arrays checked against the ledger.
 *
 *     ./test_zepapi --gtest_filter='ZepAtoms.*:ZepAtomArrays.*'
 */
#include "zep_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Checks how atoms convert between types, when atom_alloc allocates, and who owns what string
// objects and atom arrays hold. The conversion test runs one atom through a table of setters and
// reads it back through each getter. The array tests tell a private copy from borrowed storage,
// then free arrays and compare the ledger's object count with the count taken just before. Objects
// put in an array belong to it or stay with the test depending on their kind and the array's
// flags, so the cleanup differs from case to case.
class ZepAtoms : public ZepTest {};

TEST_F(ZepAtoms, TypesAndConversions)
{
    // 1e300 lies far outside what a 64-bit integer holds, and a bare C++ cast of it would be
    // undefined. The two saturation rows therefore expect exactly these limits.
    const t_atom_long big = std::numeric_limits<t_atom_long>::max();
    const t_atom_long small = std::numeric_limits<t_atom_long>::min();
    t_atom a;
    struct Row {
        const char *what;
        void (*set)(t_atom *);
        long type;
        t_atom_long as_long;
        // The first row's integer is 2^53 + 1, which no double can hold. It lies halfway between
        // two doubles and rounds to the even one, so 9007199254740993 reads back as
        // 9007199254740992.0.
        double as_float;
    } rows[] = {
        {"64-bit integer", [](t_atom *x) { atom_setlong(x, 9007199254740993LL); }, ZEP_ATOM_LONG,
         9007199254740993LL, 9007199254740992.0},
        {"negative integer", [](t_atom *x) { atom_setlong(x, -5); }, ZEP_ATOM_LONG, -5, -5.0},
        {"float truncates", [](t_atom *x) { atom_setfloat(x, -2.75); }, ZEP_ATOM_FLOAT, -2, -2.75},
        {"float above the range saturates", [](t_atom *x) { atom_setfloat(x, 1e300); },
         ZEP_ATOM_FLOAT, big, 1e300},
        {"float below the range saturates", [](t_atom *x) { atom_setfloat(x, -1e300); },
         ZEP_ATOM_FLOAT, small, -1e300},
        {"NaN gives 0", [](t_atom *x) { atom_setfloat(x, std::nan("")); }, ZEP_ATOM_FLOAT, 0,
         std::nan("")},
        {"symbol", [](t_atom *x) { atom_setsym(x, gensym("12")); }, ZEP_ATOM_SYM, 0, 0},
        {"object", [](t_atom *x) { atom_setobj(x, x); }, ZEP_ATOM_OBJ, 0, 0},
    };
    // One atom serves all the rows without being reset, so each setter must replace both the type
    // and the value left by the row before.
    for (const Row &r : rows) {
        r.set(&a);
        EXPECT_EQ(atom_gettype(&a), r.type) << r.what;
        EXPECT_EQ(atom_getlong(&a), r.as_long) << r.what;
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(r.as_float))
            EXPECT_TRUE(std::isnan(atom_getfloat(&a))) << r.what;
        else
            EXPECT_EQ(atom_getfloat(&a), r.as_float) << r.what;
        // A getter of the wrong type gives a neutral value, not an error: the empty symbol here,
        // never a null pointer. The symbol "12" is not parsed as a number either, so its row
        // expects 0 from both number getters.
        EXPECT_EQ(atom_getsym(&a), r.type == ZEP_ATOM_SYM ? gensym("12") : gensym("")) << r.what;
        // The object row stores the atom's own address, which gives a known pointer to compare
        // without making a real object.
        EXPECT_EQ(atom_getobj(&a), r.type == ZEP_ATOM_OBJ ? &a : nullptr) << r.what;
    }
    EXPECT_EQ(atom_setlong(nullptr, 1), ZEP_ERR_INVALID);
    EXPECT_EQ(atom_gettype(nullptr), ZEP_ATOM_NONE);
    EXPECT_EQ(atom_getsym(nullptr), gensym(""));
}

TEST_F(ZepAtoms, AllocGivesOneZeroedAtomOnlyWhenThereIsNone)
{
    // A zero count and a null pointer tell atom_alloc that the caller has no atoms. The 9 in alloc
    // is neither of the answers it can give, so a call that left it unwritten would show.
    int32_t ac = 0;
    t_atom *av = nullptr;
    char alloc = 9;
    ASSERT_EQ(atom_alloc(&ac, &av, &alloc), ZEP_ERR_NONE);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(alloc, 1);
    EXPECT_EQ(atom_gettype(av), ZEP_ATOM_NONE);
    t_atom *kept = av;
    // Now the count is 1 and the pointer is set, so the call keeps the caller's atom and writes 0
    // to alloc. Only one allocation was made, and the single sysmem_freeptr below matches it.
    ASSERT_EQ(atom_alloc(&ac, &av, &alloc), ZEP_ERR_NONE);
    EXPECT_EQ(av, kept);
    EXPECT_EQ(alloc, 0);
    sysmem_freeptr(av);
    EXPECT_EQ(atom_alloc(nullptr, &av, &alloc), ZEP_ERR_INVALID);
}

TEST_F(ZepAtoms, StringObjects)
{
    t_string *s = string_new("ab");
    ASSERT_NE(s, nullptr);
    string_append(s, "cd");
    // Appending null is accepted and leaves the text as it was, so the result is "abcd".
    string_append(s, nullptr);
    EXPECT_STREQ(string_getptr(s), "abcd");
    t_atom a;
    atom_setobj(&a, s);
    EXPECT_TRUE(atomisstring(&a));
    EXPECT_FALSE(atomisdictionary(&a));
    EXPECT_TRUE(object_classname_compare(s, gensym("string")));
    t_string *empty = string_new(nullptr);
    EXPECT_STREQ(string_getptr(empty), "");
    // The class is registered for object_new_imp, which takes the text as its first argument.
    void *made =
        object_new_imp(gensym("nobox"), gensym("string"), (void *)"made", 0, 0, 0, 0, 0, 0, 0);
    EXPECT_STREQ(string_getptr(static_cast<t_string *>(made)), "made");
    // The address of a plain int stands for a pointer that is no object. string_getptr must answer
    // null and atomisstring must answer false for it.
    int not_an_object;
    EXPECT_EQ(string_getptr(reinterpret_cast<t_string *>(&not_an_object)), nullptr);
    atom_setobj(&a, &not_an_object);
    EXPECT_FALSE(atomisstring(&a));
    // Putting s in an atom gave the atom no ownership, so all three strings are still the test's
    // to free.
    object_free(s);
    object_free(empty);
    object_free(made);
}

class ZepAtomArrays : public ZepTest {};

TEST_F(ZepAtomArrays, HoldsACopyAndCopyatomsGivesANewOne)
{
    t_atom in[3];
    atom_setlong(&in[0], 1);
    atom_setfloat(&in[1], 2.5);
    atom_setsym(&in[2], gensym("x"));
    t_atomarray *aa = atomarray_new(3, in);
    ASSERT_NE(aa, nullptr);
    atom_setlong(&in[0], 99); // the array kept its own copy
    t_atom extra;
    atom_setlong(&extra, 4);
    EXPECT_EQ(atomarray_appendatom(aa, &extra), ZEP_ERR_NONE);
    EXPECT_EQ(atomarray_getsize(aa), 4);
    EXPECT_TRUE(object_classname_compare(aa, gensym("atomarray")));

    int32_t ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atomarray_copyatoms(aa, &ac, &av), ZEP_ERR_NONE);
    ASSERT_EQ(ac, 4);
    t_atom *borrowed = nullptr;
    int32_t bc = 0;
    // getatoms lends the array's own storage, while copyatoms allocates. Hence av goes to
    // sysmem_freeptr below, and borrowed must not be freed or used once the array is gone.
    ASSERT_EQ(atomarray_getatoms(aa, &bc, &borrowed), ZEP_ERR_NONE);
    EXPECT_EQ(bc, 4);
    EXPECT_NE(av, borrowed);
    EXPECT_EQ(atom_getlong(&av[0]), 1);
    EXPECT_EQ(atom_getfloat(&av[1]), 2.5);
    EXPECT_EQ(atom_getsym(&av[2]), gensym("x"));
    EXPECT_EQ(atom_getlong(&av[3]), 4);
    atom_setlong(&av[0], -1); // changing the copy leaves the array alone
    EXPECT_EQ(atom_getlong(&borrowed[0]), 1);
    sysmem_freeptr(av);
    object_free(aa);

    t_atomarray *none = atomarray_new(0, nullptr);
    // Stale values go in on purpose: copying an empty array must reset the count to 0 and the
    // pointer to null, so that a caller never frees or reads what was there before.
    ac = 7;
    av = in;
    EXPECT_EQ(atomarray_copyatoms(none, &ac, &av), ZEP_ERR_NONE);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    object_free(none);
    // A count with no atoms behind it and a negative count are refused with null, whereas zero
    // atoms above made a valid empty array.
    EXPECT_EQ(atomarray_new(2, nullptr), nullptr);
    EXPECT_EQ(atomarray_new(-1, in), nullptr);
}

// Which objects among the atoms go with the array: strings always, all of them under flag 1.
TEST_F(ZepAtomArrays, FreeingFreesStringsAlwaysAndEveryObjectUnderFlagOne)
{
    for (long flags : {0L, 1L}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        t_string *s = string_new("text");
        t_atomarray *inner = atomarray_new(0, nullptr);
        t_dictionary *d = dictionary_new();
        t_atom atoms[5];
        atom_setobj(&atoms[0], s);
        atom_setobj(&atoms[1], inner);
        atom_setobj(&atoms[2], d);
        atom_setobj(&atoms[3], s);       // the same object twice is freed once
        atom_setobj(&atoms[4], nullptr); // a null object atom is skipped
        t_atomarray *aa = atomarray_new(5, atoms);
        atomarray_flags(aa, flags);
        // Taken while the string, the inner array, the dictionary and the outer array are all
        // alive, so the difference after object_free counts exactly what went.
        long before = zep_ledger_objects();
        EXPECT_EQ(atomarray_getflags(aa), flags);
        object_free(aa);
        EXPECT_FALSE(object_valid(s));
        EXPECT_EQ(object_valid(inner), flags ? 0 : 1);
        EXPECT_EQ(object_valid(d), flags ? 0 : 1);
        // Under flag 0 the array and its string go, which makes 2. Under flag 1 the inner array
        // and the dictionary go as well, which makes 4. The string sits in two atoms but counts
        // once.
        EXPECT_EQ(zep_ledger_objects(), before - (flags ? 4 : 2));
        // Without the flag these two outlive the array and are the test's to free. Under flag 1
        // they are already gone.
        if (!flags) {
            object_free(inner);
            object_free(d);
        }
    }
}

// An array under flag 1 holding an array frees the inner one's atoms by the inner one's flags.
TEST_F(ZepAtomArrays, NestedArraysFreeByTheirOwnFlags)
{
    t_atom a;
    atom_setobj(&a, string_new("deep"));
    t_atomarray *inner = atomarray_new(1, &a);
    // The inner array copied the atom when it was made, so the same variable can be reused here
    // without disturbing the string it holds.
    atom_setobj(&a, inner);
    t_atomarray *outer = atomarray_new(1, &a);
    atomarray_flags(outer, 1);
    long before = zep_ledger_objects();
    object_free(outer);
    // The three are the outer array, the inner one and the string "deep". The inner array was
    // never given flag 1, but strings go with their array whatever its flags.
    EXPECT_EQ(zep_ledger_objects(), before - 3);
}

} // namespace
