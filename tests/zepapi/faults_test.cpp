/*
 * faults_test.cpp -- failing the N-th host allocation: each allocating
 * call gives its documented error, and a scenario run for N = 1, 2, ...
 * fails cleanly wherever the failure lands and gives everything back.
 *
 *     ./test_zepapi --gtest_filter='ZepFaults.*'
 */
#include "zep_fixture.h"

#include <functional>

namespace {

// Makes chosen host allocations fail and checks that callers hear of it and that nothing leaks.
// The first test arms the switch just before a single call in each case; the last one moves the
// failure through a whole scenario, one allocation further on each run. Both read the ledger's
// object and allocation counts before and after and expect them equal. The switch must be disarmed
// after each run, or a failure that was never reached would hit later code.
class ZepFaults : public ZepTest {};

TEST_F(ZepFaults, EachAllocatingCallFailsCleanly)
{
    // Registered before any ledger count is read, so whatever the class itself takes is not
    // charged to a case. The object_new_imp case finds it by the names "nobox" and "plain".
    t_class *plain = class_new("plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), plain);
    struct Case {
        const char *what;
        std::function<void()> run; // fails the next allocation itself, checks the result
    } cases[] = {
        {"sysmem_newptr",
         [] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(sysmem_newptr(8), nullptr);
         }},
        {"newobject",
         [plain] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(newobject(plain), nullptr);
         }},
        {"object_new_imp",
         [] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(object_new_imp(gensym("nobox"), gensym("plain"), 0, 0, 0, 0, 0, 0, 0, 0),
                       nullptr);
         }},
        {"string_new",
         [] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(string_new("x"), nullptr);
         }},
        {"atomarray_new",
         [] {
             t_atom a;
             atom_setlong(&a, 1);
             zep_fail_alloc_at(1);
             EXPECT_EQ(atomarray_new(1, &a), nullptr);
         }},
        {"atomarray_copyatoms",
         [] {
             t_atom a;
             atom_setlong(&a, 1);
             // The array is made before the switch is armed, so the failure lands in copyatoms and
             // not in the setup.
             t_atomarray *aa = atomarray_new(1, &a);
             // The count and pointer start with stale values, so the test sees that a failed copy
             // resets them to 0 and null. A caller can then free the pointer without checking the
             // status.
             int32_t ac = 5;
             t_atom *av = &a;
             zep_fail_alloc_at(1);
             EXPECT_EQ(atomarray_copyatoms(aa, &ac, &av), ZEP_ERR_NOMEM);
             EXPECT_EQ(ac, 0);
             EXPECT_EQ(av, nullptr);
             object_free(aa);
         }},
        {"atom_alloc",
         [] {
             int32_t ac = 0;
             t_atom *av = nullptr;
             char alloc = 7;
             zep_fail_alloc_at(1);
             EXPECT_EQ(atom_alloc(&ac, &av, &alloc), ZEP_ERR_NOMEM);
             EXPECT_EQ(av, nullptr);
             EXPECT_EQ(alloc, 0);
         }},
        {"dictionary_new",
         [] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(dictionary_new(), nullptr);
         }},
        {"dictionary_getjson",
         [] {
             t_dictionary *d = dictionary_new();
             zep_fail_alloc_at(1);
             EXPECT_EQ(dictionary_getjson(d), nullptr);
             object_free(d);
         }},
        {"jpatcher_new",
         [] {
             zep_fail_alloc_at(1);
             EXPECT_EQ(jpatcher_new(), nullptr);
         }},
        {"jbox_new leaves the patcher as it was",
         [] {
             // The patcher must exist before the failure is armed. Afterwards a lookup of "b" must
             // find nothing, which shows that no half-made box stayed attached.
             t_object *p = jpatcher_new();
             zep_fail_alloc_at(1);
             EXPECT_EQ(jbox_new(p, "b"), nullptr);
             EXPECT_EQ(jpatcher_find_box(p, "b"), nullptr);
             object_free(p);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();
        zep_console_clear();
        c.run();
        // Disarms the switch in case the call made no allocation, so the failure cannot carry over
        // into the next case.
        zep_fail_alloc_at(0);
        EXPECT_EQ(zep_ledger_objects(), objects);
        EXPECT_EQ(zep_ledger_allocs(), allocs);
        // Out of memory is a status for the caller to report: the host adds no line of its own.
        EXPECT_EQ(zep_console_count(), 0u);
    }
}

// The failure fires once: the allocation after it succeeds.
TEST_F(ZepFaults, TheSwitchFailsOnlyTheNthAllocation)
{
    zep_fail_alloc_at(2);
    void *first = sysmem_newptr(1);
    void *second = sysmem_newptr(1);
    void *third = sysmem_newptr(1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    sysmem_freeptr(first);
    sysmem_freeptr(third);
}

// Makes and frees one of everything the module uses; false when any step failed.
bool scenario()
{
    // Failures are collected here instead of returning early, so every later step still runs and
    // everything made so far reaches its cleanup.
    bool ok = true;
    t_object *patcher = jpatcher_new();
    t_object *box = patcher ? jbox_new(patcher, "main") : nullptr;
    ok = ok && box;
    if (box && object_obex_store(patcher, gensym("#B"), box) != ZEP_ERR_NONE)
        ok = false;

    t_atom atoms[2];
    t_string *s = string_new("reply");
    ok = ok && s;
    atom_setobj(&atoms[0], s);
    atom_setlong(&atoms[1], 5);
    // The atom above may hold a null string when string_new failed; in that case no array is made
    // from it.
    t_atomarray *aa = s ? atomarray_new(2, atoms) : nullptr;
    if (!aa) {
        ok = false;
        // No array took the string over, so it is still the scenario's to free. With an array,
        // object_free(aa) frees it, and freeing it here as well would be a double free.
        object_free(s);
    } else {
        atomarray_flags(aa, 1);
        int32_t ac = 0;
        t_atom *av = nullptr;
        if (atomarray_copyatoms(aa, &ac, &av) != ZEP_ERR_NONE || ac != 2)
            ok = false;
        // After a failed copy av is null, so this line serves both outcomes.
        sysmem_freeptr(av);
        object_free(aa); // frees the string too
    }

    t_symbol *name = nullptr;
    t_dictionary *d = dictionary_new();
    // The tests run in order and stop at the first failure. Whichever one it was, d is null or
    // unregistered in this branch, so object_free is the right way to end it.
    if (!d || dictionary_setjson(d, R"({"a":1})") != ZEP_ERR_NONE || !dictobj_register(d, &name)) {
        ok = false;
        object_free(d);
    } else {
        char *json = dictionary_getjson(d);
        ok = ok && json;
        sysmem_freeptr(json);
        // Registration holds the only reference, so this one release frees the dictionary and its
        // name.
        dictobj_release(d);
    }

    int32_t ac = 0;
    t_atom *av = nullptr;
    char alloc = 0;
    if (atom_alloc(&ac, &av, &alloc) != ZEP_ERR_NONE)
        ok = false;
    sysmem_freeptr(av);

    void *made =
        object_new_imp(gensym("nobox"), gensym("string"), (void *)"x", 0, 0, 0, 0, 0, 0, 0);
    ok = ok && made;
    object_free(made);
    object_free(patcher); // frees the box too
    return ok;
}

TEST_F(ZepFaults, ScenarioFailsCleanlyWhereverTheFailureLands)
{
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        long objects = zep_ledger_objects(), allocs = zep_ledger_allocs();
        long before = zep_alloc_count();
        zep_fail_alloc_at(n);
        bool ok = scenario();
        // The allocation count must include the failed attempt for this to hold. If a scenario
        // makes 12 allocations, run 12 gives 12 >= 12 and fired, while run 13 gives 12 >= 13 and
        // did not.
        bool fired = zep_alloc_count() - before >= n;
        zep_fail_alloc_at(0);
        // The scenario must fail exactly when the failure was reached. Success with a fired
        // failure means an error was swallowed; failure without one means the scenario itself is
        // broken.
        EXPECT_EQ(ok, !fired) << (fired ? "a failed allocation went unreported"
                                        : "failed without a fault");
        EXPECT_EQ(zep_ledger_objects(), objects);
        EXPECT_EQ(zep_ledger_allocs(), allocs);
        // The first run that ends before its N-th allocation is the clean one and finishes the
        // loop. The cap of 1000 keeps the test from running for ever if the failure fired every
        // time.
        if (!fired || n > 1000)
            break;
    }
    // Every allocation of the scenario was failed once: one run per allocation, then a clean one.
    EXPECT_GE(n, 9);
}

} // namespace
