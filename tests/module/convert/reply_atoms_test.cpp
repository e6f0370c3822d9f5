/*
 * reply_atoms_test.cpp -- reply atoms to script values: the element made of
 * each atom kind, the four modes, nested atom arrays, and the early stop
 * that leaves the partly filled array in the output.
 *
 *     jsval out = JSVAL_NULL;
 *     velaapi_atoms_to_jsval(nullptr, cx, n, atoms, &out, CONV_ARRAY);
 */
#include <algorithm>
#include <functional>

#include "convert_fixture.h"

namespace convert_test {
namespace {

/* Makes atoms and frees every host object made for them afterwards. */
class AtomMaker {
public:
    // Objects go in reverse order of creation, so an outer atom array is freed before the inner
    // arrays it refers to, which stay in owned_ as entries of their own.
    ~AtomMaker()
    {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
            object_free(*it);
    }
    t_atom l(t_atom_long v)
    {
        t_atom a;
        atom_setlong(&a, v);
        return a;
    }
    t_atom f(double v)
    {
        t_atom a;
        atom_setfloat(&a, v);
        return a;
    }
    // gensym interns its text and the host keeps the symbol, so nothing is recorded for freeing
    // here.
    t_atom s(const char *text)
    {
        t_atom a;
        atom_setsym(&a, gensym(text));
        return a;
    }
    // Wraps a pointer without taking ownership; a null pointer is allowed and is what the null
    // object case passes.
    t_atom obj(void *o)
    {
        t_atom a;
        atom_setobj(&a, o);
        return a;
    }
    t_atom str(const char *text) { return owned(string_new(text)); }
    /* An object of a class that gives no element. */
    t_atom other() { return owned(dictionary_new()); }
    /* An atom array of copies of atoms; it frees the string objects among them. */
    t_atom arr(std::vector<t_atom> atoms)
    {
        // A string handed to an array must leave owned_, or the destructor would free it a second
        // time. Each string must come from this maker and go into one array only, because the
        // erase relies on find succeeding. For arr({str("p q"), f(0.5)}) owned_ goes from the
        // string, to empty, to the array.
        for (const t_atom &a : atoms)
            if (atomisstring(&a))
                owned_.erase(std::find(owned_.begin(), owned_.end(), atom_getobj(&a)));
        return owned(atomarray_new((int32_t)atoms.size(), atoms.empty() ? nullptr : atoms.data()));
    }

private:
    t_atom owned(void *o)
    {
        EXPECT_NE(o, nullptr);
        owned_.push_back(o);
        return obj(o);
    }
    std::vector<void *> owned_;
};

struct ModeCase {
    const char *name;
    // A function rather than a ready list, because the host objects live only as long as their
    // maker and each mode gets a fresh set.
    std::function<std::vector<t_atom>(AtomMaker &)> atoms;
    const char *expected[4]; /* JSON of the output, by mode: AUTO, FIRST, STRING, ARRAY */
    // 1 when the outer list was converted to its end, 0 when it stopped early. After a stop the
    // four modes agree, since the partial array is left without being shaped for the mode.
    int status;              /* the same in every mode */
};

const ModeCase kModeCases[] = {
    {"integer",
     [](AtomMaker &m) { return std::vector<t_atom>{m.l(5)}; },
     {"5", "5", "\"5\"", "[5]"},
     1},
    {"integer wraps at 32 bits",
     [](AtomMaker &m) { return std::vector<t_atom>{m.l((1LL << 32) + 7)}; },
     {"7", "7", "\"7\"", "[7]"},
     1},
    {"2^31 reads as signed",
     [](AtomMaker &m) { return std::vector<t_atom>{m.l(1LL << 31)}; },
     {"-2147483648", "-2147483648", "\"-2147483648\"", "[-2147483648]"},
     1},
    {"int64 max keeps its low bits",
     [](AtomMaker &m) { return std::vector<t_atom>{m.l(INT64_MAX)}; },
     {"-1", "-1", "\"-1\"", "[-1]"},
     1},
    {"float",
     [](AtomMaker &m) { return std::vector<t_atom>{m.f(2.5)}; },
     {"2.5", "2.5", "\"2.5\"", "[2.5]"},
     1},
    {"float beyond int32",
     [](AtomMaker &m) { return std::vector<t_atom>{m.f(6e9)}; },
     {"6000000000", "6000000000", "\"6000000000\"", "[6000000000]"},
     1},
    {"two symbols",
     [](AtomMaker &m) {
         return std::vector<t_atom>{m.s("a"), m.s("b")};
     },
     {"[\"a\",\"b\"]", "\"a\"", "\"a b\"", "[\"a\",\"b\"]"},
     1},
    {"empty symbol",
     [](AtomMaker &m) { return std::vector<t_atom>{m.s("")}; },
     {"\"\"", "\"\"", "\"\"", "[\"\"]"},
     1},
    {"string object with a space",
     [](AtomMaker &m) { return std::vector<t_atom>{m.str("a b")}; },
     {"\"a b\"", "\"a b\"", "\"\\\"a b\\\"\"", "[\"a b\"]"},
     1},
    {"symbol with a space and a quote, then an integer",
     [](AtomMaker &m) {
         // In string mode the elements are joined with spaces. The symbol holds a space, so it is
         // wrapped in quotes and its own quotes become entities; the 1 needs neither.
         return std::vector<t_atom>{m.s("x \"y\""), m.l(1)};
     },
     {"[\"x \\\"y\\\"\",1]", "\"x \\\"y\\\"\"", "\"\\\"x &quot;y&quot;\\\" 1\"",
      "[\"x \\\"y\\\"\",1]"},
     1},
    {"nested atom array",
     [](AtomMaker &m) {
         // String mode turns the inner array into the text 1 2 first; that text holds a space, so
         // the outer level quotes it as one element.
         return std::vector<t_atom>{m.l(0), m.arr({m.l(1), m.l(2)})};
     },
     {"[0,[1,2]]", "0", "\"0 \\\"1 2\\\"\"", "[0,[1,2]]"},
     1},
    {"nested single atom is shaped too",
     [](AtomMaker &m) {
         // The mode applies at the inner level too: a lone 7 comes out bare under AUTO but as [7]
         // under ARRAY.
         return std::vector<t_atom>{m.s("x"), m.arr({m.l(7)})};
     },
     {"[\"x\",7]", "\"x\"", "\"x 7\"", "[\"x\",[7]]"},
     1},
    {"nested string object",
     [](AtomMaker &m) {
         // Two levels of quoting: the inner text is "p q" 0.5 with real quotes, and the outer
         // level turns those into entities before wrapping the whole. FIRST picks the first
         // element at both levels, giving p q.
         return std::vector<t_atom>{m.arr({m.str("p q"), m.f(0.5)})};
     },
     {"[\"p q\",0.5]", "\"p q\"", "\"\\\"&quot;p q&quot; 0.5\\\"\"", "[[\"p q\",0.5]]"},
     1},
    {"object of another class stops",
     [](AtomMaker &m) {
         // Without the last atom, FIRST would give 1 and STRING "1 2"; the stop leaves [1,2] in
         // those modes as well.
         return std::vector<t_atom>{m.l(1), m.l(2), m.other()};
     },
     {"[1,2]", "[1,2]", "[1,2]", "[1,2]"},
     0},
    {"null object stops",
     [](AtomMaker &m) {
         return std::vector<t_atom>{m.s("a"), m.obj(nullptr)};
     },
     {"[\"a\"]", "[\"a\"]", "[\"a\"]", "[\"a\"]"},
     0},
    {"unknown atom type stops",
     [](AtomMaker &m) {
         t_atom none{};
         return std::vector<t_atom>{m.l(1), none};
     },
     {"[1]", "[1]", "[1]", "[1]"},
     0},
    {"first atom unsupported",
     [](AtomMaker &m) {
         // The array is already in the output when the first atom is refused, so the result is []
         // and not the slot's earlier value, unlike a call with no atoms.
         return std::vector<t_atom>{m.other(), m.l(1)};
     },
     {"[]", "[]", "[]", "[]"},
     0},
    {"nested stop keeps the partial array and goes on",
     [](AtomMaker &m) {
         // The inner stop does not stop the outer list: its partial [1] becomes the element,
         // unshaped even under AUTO, and the 3 still follows with status 1.
         return std::vector<t_atom>{m.l(0), m.arr({m.l(1), m.other()}), m.l(3)};
     },
     {"[0,[1],3]", "0", "\"0 1 3\"", "[0,[1],3]"},
     1},
    {"nested empty atom array stops",
     [](AtomMaker &m) {
         // An empty inner array yields no value at all, not even a partial array, so here the
         // outer list stops and the 3 is never reached.
         return std::vector<t_atom>{m.l(0), m.arr({}), m.l(3)};
     },
     {"[0]", "[0]", "[0]", "[0]"},
     0},
};

class ReplyAtoms : public EngineTest {
protected:
    /* Converts atoms into a rooted slot that starts as 42; gives JSON of the result. */
    std::string convert(std::vector<t_atom> &atoms, int mode, int *status,
                        int32_t count_override = -1, bool null_atoms = false)
    {
        // No case expects 42, so finding it afterwards shows that the output was not written.
        jsval out = INT_TO_JSVAL(42);
        // The conversion and json() both allocate in the engine, so the slot stays rooted until
        // the JSON text has been taken.
        JS_AddValueRoot(cx, &out);
        // A negative override means the real size; 0 is a genuine override. null_atoms changes
        // only the pointer, so the count still claims atoms.
        int32_t count = count_override >= 0 ? count_override : (int32_t)atoms.size();
        *status = velaapi_atoms_to_jsval(nullptr, cx, count, null_atoms ? nullptr : atoms.data(),
                                         &out, mode);
        std::string got = json(out);
        JS_RemoveValueRoot(cx, &out);
        return got;
    }
};

TEST_F(ReplyAtoms, EveryKindInEveryMode)
{
    const char *const mode_names[] = {"AUTO", "FIRST", "STRING", "ARRAY"};
    for (const ModeCase &c : kModeCases) {
        for (int mode = CONV_AUTO; mode <= CONV_ARRAY; mode++) {
            AtomMaker maker;
            std::vector<t_atom> atoms = c.atoms(maker);
            // Taken after the atoms are made and compared before the maker frees them, so the
            // balance covers only what the conversion itself creates.
            LedgerMark mark;
            // Neither valid status, so a call that fails to report one is noticed.
            int status = -9;
            EXPECT_EQ(convert(atoms, mode, &status), c.expected[mode])
                << c.name << " in " << mode_names[mode];
            EXPECT_EQ(status, c.status) << c.name << " in " << mode_names[mode];
            mark.expect_balanced(c.name);
        }
    }
}

TEST_F(ReplyAtoms, NoAtomsLeaveTheOutputAlone)
{
    AtomMaker maker;
    std::vector<t_atom> atoms = {maker.l(1), maker.l(2)};
    for (int mode = CONV_AUTO; mode <= CONV_ARRAY; mode++) {
        int status = -9;
        // First a zero count with a valid pointer, then a count of 2 with a null pointer; either
        // alone must leave the slot untouched.
        EXPECT_EQ(convert(atoms, mode, &status, 0), "42") << "count 0, mode " << mode;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(convert(atoms, mode, &status, -1, true), "42") << "null atoms, mode " << mode;
        EXPECT_EQ(status, 0);
    }
}

TEST_F(ReplyAtoms, UnknownModeActsAsAuto)
{
    AtomMaker maker;
    std::vector<t_atom> one = {maker.l(9)};
    std::vector<t_atom> two = {maker.l(9), maker.s("z")};
    int status = -9;
    // One value on each side of the valid range: 7 with a single atom gives it bare, -1 with two
    // atoms gives an array, which are the shapes AUTO makes.
    EXPECT_EQ(convert(one, 7, &status), "9");
    EXPECT_EQ(convert(two, -1, &status), "[9,\"z\"]");
    EXPECT_EQ(status, 1);
}

/* The string mode rewrites the elements that need quoting in its own array only:
 * the string objects of the list keep their texts. */
TEST_F(ReplyAtoms, StringModeLeavesTheAtomsAlone)
{
    AtomMaker maker;
    std::vector<t_atom> atoms = {maker.str("a b"), maker.s("c d")};
    int status = -9;
    EXPECT_EQ(convert(atoms, CONV_STRING, &status), "\"\\\"a b\\\" \\\"c d\\\"\"");
    EXPECT_STREQ(string_getptr((t_string *)atom_getobj(&atoms[0])), "a b");
    EXPECT_STREQ(atom_getsym(&atoms[1])->s_name, "c d");
}

/* A long list keeps every element, in order; under a collection before every
 * allocation an element that was not held would be lost or corrupt. */
TEST_F(ReplyAtoms, LongListKeepsEveryElementInOrder)
{
    // The list is shorter when the engine is already collecting under stress, where each
    // allocation costs far more.
    const int n = JS185_StressInterval() ? 120 : 3000;
    AtomMaker maker;
    std::vector<t_atom> atoms;
    std::string expected = "[";
    for (int i = 0; i < n; i++) {
        std::string word = "w" + std::to_string(i);
        // Odd places hold symbols and even ones integers, so the text begins [0,"w1",2,"w3" and a
        // lost or swapped element shows.
        atoms.push_back(i % 2 ? maker.s(word.c_str()) : maker.l(i));
        expected += (i ? "," : "") + (i % 2 ? "\"" + word + "\"" : std::to_string(i));
    }
    expected += "]";
    int status = -9;
    EXPECT_EQ(convert(atoms, CONV_AUTO, &status), expected);
    EXPECT_EQ(status, 1);
}

TEST_F(ReplyAtoms, SurvivesCollectionOnEveryAllocation)
{
    unsigned before = JS185_StressInterval();
    JS185_SetStressInterval(1);
    // Reading the interval back tells whether the engine has the switch: one without it still
    // reports 0.
    if (JS185_StressInterval() == 0) /* 1.8.5 itself: JS_SetGCZeal in its debug builds only */
        GTEST_SKIP() << "this engine has no stress switch";
    AtomMaker maker;
    std::vector<t_atom> atoms = {
        maker.s("a b"), maker.arr({maker.str("x"), maker.arr({maker.f(1.5)})}), maker.str("q")};
    int status = -9;
    std::string array = convert(atoms, CONV_ARRAY, &status);
    std::string text = convert(atoms, CONV_STRING, &status);
    // Restored before the checks and the fixture's teardown, so later engine work does not run
    // under stress.
    JS185_SetStressInterval(before);
    EXPECT_EQ(array, "[\"a b\",[\"x\",[1.5]],\"q\"]");
    // The innermost 1.5 joins x as x 1.5, which is quoted for its space, while q stays bare.
    EXPECT_EQ(text, "\"\\\"a b\\\" \\\"x 1.5\\\" q\"");
}

} // namespace
} // namespace convert_test
