/*
 * dictionaries_test.cpp -- dictionaries and the registry of named
 * dictionaries with its references.
 *
 *     ./test_zepapi --gtest_filter='ZepDictionaries.*'
 */
#include "zep_fixture.h"

namespace {

// Checks what dictionaries accept as JSON, what they keep after a refused or interrupted read, and
// how the registry names and counts them. Contents are compared as text through json_of, so key
// order matters as well as values. The refusal tests first fill a dictionary with known contents
// and then expect them unchanged. The registry test is one long sequence in which each step relies
// on the names and reference counts left by the steps before it.
class ZepDictionaries : public ZepTest {};

// Takes ownership of the text dictionary_getjson allocates and frees it after copying. A failed
// write comes back as "<null>", which is not valid JSON and so cannot be mistaken for contents.
std::string json_of(t_dictionary *d)
{
    char *text = dictionary_getjson(d);
    std::string out = text ? text : "<null>";
    sysmem_freeptr(text);
    return out;
}

TEST_F(ZepDictionaries, HoldOnlyJsonObjectsInTheirOrder)
{
    t_dictionary *d = dictionary_new();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(json_of(d), "{}");
    EXPECT_EQ(dictionary_setjson(d, R"({"z":1,"a":[2,3],"m":{"k":"v"}})"), ZEP_ERR_NONE);
    EXPECT_EQ(json_of(d), R"({"z":1,"a":[2,3],"m":{"k":"v"}})");
    // The same dictionary goes through all the bad texts, so a partial change made by any of them
    // would show at once.
    for (const char *bad : {"[1,2]", "3", "{\"a\":", "", "not json"}) {
        EXPECT_EQ(dictionary_setjson(d, bad), ZEP_ERR_INVALID) << bad;
        EXPECT_EQ(json_of(d), R"({"z":1,"a":[2,3],"m":{"k":"v"}})") << "changed by " << bad;
    }
    t_atom a;
    atom_setobj(&a, d);
    EXPECT_TRUE(atomisdictionary(&a));
    EXPECT_FALSE(atomisstring(&a));
    object_free(d);
}

TEST_F(ZepDictionaries, RefuseTextsPastTheDepthLimitAndSayWhy)
{
    // The 257-level and the 100 000-level texts expect this same message: the place reported is
    // where the limit is crossed, however much deeper the text goes.
    const std::string too_deep = path_of_a(256) + ": nested deeper than 256 levels";
    const struct Case {
        const char *what;
        std::string text;
        t_zep_err status;
        std::string kept; /* the contents after it */
        // Empty when the read succeeds. A value ending in "(" is compared as a prefix only. In
        // {"a" 1} the brace is column 1, the quoted key columns 2 to 4 and the space column 5, so
        // the parser stops at the 1 in column 6.
        std::string why;
    } cases[] = {
        {"256 levels", nested_json(256), ZEP_ERR_NONE, nested_json(256), ""},
        {"257 levels", nested_json(257), ZEP_ERR_INVALID, "{\"x\":0}", too_deep},
        {"100 000 levels", nested_json(100000), ZEP_ERR_INVALID, "{\"x\":0}", too_deep},
        {"a key twice keeps its last value", R"({"a":1,"b":2,"a":3})", ZEP_ERR_NONE,
         R"({"a":3,"b":2})", ""},
        {"not an object", "[1]", ZEP_ERR_INVALID, "{\"x\":0}", "top level: not an object"},
        {"malformed", "{\"a\" 1}", ZEP_ERR_INVALID, "{\"x\":0}",
         "line 1, column 6: malformed JSON ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_dictionary *d = dictionary_new();
        // Gives each case known contents. A refused text must leave {"x":0} in place, and an
        // accepted one must replace it entirely, with no x left over.
        ASSERT_EQ(dictionary_setjson(d, "{\"x\":0}"), ZEP_ERR_NONE);
        EXPECT_EQ(dictionary_setjson(d, c.text.c_str()), c.status);
        // After "malformed JSON (" comes the JSON parser's own wording: only our prefix is pinned.
        std::string why = zep_dictionary_error();
        if (!c.why.empty() && c.why.back() == '(')
            EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        else
            EXPECT_EQ(why, c.why);
        EXPECT_EQ(json_of(d), c.kept);
        object_free(d);
    }
}

TEST_F(ZepDictionaries, TheInterruptStopsLongReadsAndWritesOnly)
{
    std::string text = "{";
    // Builds "k0":0,"k1":1 and so on with no spaces, the form the writer gives, so that the text
    // can be compared directly with json_of at the end.
    for (int i = 0; i < 10000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    t_dictionary *d = dictionary_new();
    // Filled before the interrupt is raised, because a read this long would be stopped afterwards
    // and there would be nothing to try writing.
    ASSERT_EQ(dictionary_setjson(d, text.c_str()), ZEP_ERR_NONE);

    zep_interrupt(1);
    EXPECT_EQ(zep_interrupted(), 1);
    t_dictionary *e = dictionary_new();
    // An interrupted read has its own status, distinct from the ZEP_ERR_INVALID given for bad
    // text, and leaves the dictionary empty instead of half filled.
    EXPECT_EQ(dictionary_setjson(e, text.c_str()), ZEP_ERR_GENERIC);
    EXPECT_NE(std::string(zep_dictionary_error()).find(": interrupted"), std::string::npos)
        << zep_dictionary_error();
    EXPECT_EQ(json_of(e), "{}");
    EXPECT_EQ(json_of(d), "<null>");
    // A small dictionary is done before anything asks.
    EXPECT_EQ(dictionary_setjson(e, R"({"small":[1,2]})"), ZEP_ERR_NONE);
    EXPECT_EQ(json_of(e), R"({"small":[1,2]})");
    // The request stays up until it is cleared here. After that d writes out in full, which shows
    // that the interrupted write did not harm its contents.
    zep_interrupt(0);
    EXPECT_EQ(zep_interrupted(), 0);
    EXPECT_EQ(json_of(d), text);
    object_free(d);
    object_free(e);
}

TEST_F(ZepDictionaries, RegisterPicksFreshNamesAndCountsReferences)
{
    // A null symbol asks the registry to choose a name and write it back. A symbol that is already
    // set, as with taken below, is the name to register under.
    t_symbol *first = nullptr;
    t_dictionary *d = dictobj_register(dictionary_new(), &first);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->s_name).rfind("dict", 0), 0u) << first->s_name;
    EXPECT_EQ(dictobj_namefromptr(d), first);

    // The name the counter would give next is taken by hand: the host must skip it.
    long k = std::stol(first->s_name + 4);
    // If the first name was dict7, this takes dict8, and the next automatic name must be neither
    // of them. The number is read from the fifth character on, which is why the "dict" prefix is
    // checked first.
    t_symbol *taken = gensym(("dict" + std::to_string(k + 1)).c_str());
    t_dictionary *by_hand = dictobj_register(dictionary_new(), &taken);
    ASSERT_NE(by_hand, nullptr);
    t_symbol *second = nullptr;
    t_dictionary *e = dictobj_register(dictionary_new(), &second);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(second, taken);

    // A name in use is refused and the dictionary stays unregistered.
    t_dictionary *clash = dictionary_new();
    t_symbol *same = first;
    EXPECT_EQ(dictobj_register(clash, &same), nullptr);
    EXPECT_EQ(dictobj_namefromptr(clash), nullptr);
    EXPECT_EQ(dictobj_release(clash), ZEP_ERR_NONE); // unregistered: freed by its maker's release
    EXPECT_FALSE(object_valid(clash));

    // References: registration 1, +1 per find, the last release frees.
    EXPECT_EQ(dictobj_findregistered_retain(first), d);
    EXPECT_EQ(dictobj_release(d), ZEP_ERR_NONE);
    EXPECT_TRUE(object_valid(d));
    EXPECT_EQ(dictobj_findregistered_retain(first), d);
    // The count so far goes 1, 2 on the find, 1 on the release, then 2 on the second find. This
    // release brings it to 1 and the next to 0, which frees the dictionary and drops its name.
    EXPECT_EQ(dictobj_release(d), ZEP_ERR_NONE);
    EXPECT_EQ(dictobj_release(d), ZEP_ERR_NONE);
    EXPECT_FALSE(object_valid(d));
    EXPECT_EQ(dictobj_findregistered_retain(first), nullptr);
    // Here d is only an old address. The release must recognise that and refuse it.
    EXPECT_EQ(dictobj_release(d), ZEP_ERR_INVALID);

    // Freeing a registered dictionary directly takes its name out of the registry.
    object_free(by_hand);
    EXPECT_EQ(dictobj_findregistered_retain(taken), nullptr);
    EXPECT_EQ(dictobj_release(e), ZEP_ERR_NONE);
    EXPECT_EQ(dictobj_findregistered_retain(gensym("never registered")), nullptr);
}

} // namespace
