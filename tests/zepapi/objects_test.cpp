/*
 * objects_test.cpp -- classes, creation and release, message dispatch,
 * extensions and attributes.
 *
 *     ./test_zepapi --gtest_filter='ZepObjects.*'
 */
#include "zep_fixture.h"

#include <cstring>

namespace {

// The t_object header must come first, because the same pointer is used both as a t_thing and as a
// plain object. The long tail lets a test check that zeroing reaches well past the header.
struct t_thing {
    t_object ob;
    long value;
    char tail[200];
};

// Log shared by the callbacks below, in the order they ran. SetUp empties it, so a test can
// compare the whole list.
std::vector<std::string> events;
// The eight arguments of the latest thing_new or thing_code call. Both overwrite it, so check it
// before sending another message.
void *seen[8];
// Made by the first SetUp and kept for the tests that follow; thing_new needs it set before it can
// run.
t_class *thing_class = nullptr;

// Sets value to 7, whereas a bare newobject leaves 0, so a test can tell whether the creation
// routine ran. When newobject fails, the null is passed on to the caller.
void *thing_new(void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7, void *p8)
{
    void *args[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    std::memcpy(seen, args, sizeof args);
    events.push_back("new");
    t_thing *x = static_cast<t_thing *>(newobject(thing_class));
    if (x)
        x->value = 7;
    return x;
}

// Reads the object while it is being released, so the logged line shows both that it still counts
// as valid and that its fields are intact.
void *thing_free(t_thing *x)
{
    events.push_back("release valid=" + std::to_string(object_valid(x)) +
                     " value=" + std::to_string(x->value));
    return nullptr;
}

// Returns value + 1 cast to a pointer: a thing whose value is 4 answers 5. That ties the answer to
// the instance as well as to the handler.
void *thing_code(t_thing *x, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7,
                 void *p8)
{
    void *args[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    std::memcpy(seen, args, sizeof args);
    return reinterpret_cast<void *>(static_cast<intptr_t>(x->value + 1));
}

// Answers through two channels: rv receives ten times the first atom, or -1 without arguments, and
// the returned pointer carries a status, which is ZEP_ERR_GENERIC when ac is 0.
void *thing_typed(t_thing *x, t_symbol *s, int ac, t_atom *av, t_atom *rv)
{
    events.push_back(std::string(s->s_name) + " ac=" + std::to_string(ac));
    atom_setlong(rv, ac > 0 ? atom_getlong(av) * 10 : -1);
    return reinterpret_cast<void *>(static_cast<intptr_t>(ac == 0 ? ZEP_ERR_GENERIC : 0));
}

// A listener that logs what it hears and checks the sender is still whole.
struct t_listener {
    t_object ob;
};

// Casts the sender to t_thing without a check, so attach this listener to things only.
void *listener_notify(t_listener *x, t_symbol *ns, t_symbol *msg, void *sender, void *data)
{
    t_thing *t = static_cast<t_thing *>(sender);
    events.push_back(std::string("notify ") + msg->s_name + " sender valid=" +
                     std::to_string(object_valid(sender)) + " value=" + std::to_string(t->value));
    return nullptr;
}

class ZepObjects : public ZepTest {
protected:
    void SetUp() override
    {
        ZepTest::SetUp();
        events.clear();
        std::memset(seen, 0, sizeof seen);
        // The class pointer outlives each test's fixture object, so the class is built and
        // registered once and later tests reuse it.
        if (!thing_class) {
            thing_class = class_new("thing", (zep_method)thing_new, (zep_method)thing_free,
                                    sizeof(t_thing), nullptr, 0);
            class_addmethod(thing_class, (zep_method)thing_code, "poke", ZEP_MSG_CODE, 0);
            class_addmethod(thing_class, (zep_method)thing_typed, "ask", ZEP_MSG_TYPED, 0);
            class_register(gensym("nobox"), thing_class);
        }
    }
};

TEST_F(ZepObjects, NewobjectFillsHeaderAndZeroesWithoutCreationRoutine)
{
    t_thing *x = static_cast<t_thing *>(newobject(thing_class));
    ASSERT_NE(x, nullptr);
    // thing_new would have logged "new", so an empty log proves it was bypassed.
    EXPECT_TRUE(events.empty()) << "newobject ran the creation routine";
    EXPECT_EQ(x->ob.o_class, thing_class);
    EXPECT_EQ(x->ob.o_magic, ZEP_MAGIC);
    EXPECT_NE(x->ob.o_host, nullptr);
    EXPECT_EQ(x->value, 0);
    // ORs the first, middle and last bytes of tail together; one stray bit in any of them makes
    // the result nonzero.
    EXPECT_EQ(x->tail[0] | x->tail[99] | x->tail[199], 0);
    EXPECT_EQ(object_classname(x), gensym("thing"));
    EXPECT_TRUE(object_classname_compare(x, gensym("thing")));
    EXPECT_FALSE(object_classname_compare(x, gensym("string")));
    freeobject(&x->ob);
}

TEST_F(ZepObjects, ObjectNewImpFindsClassByNamespaceAndPassesEightArguments)
{
    // Only the addresses matter, so the ints stay unset. Eight different addresses expose a
    // dropped or swapped argument.
    int a[8];
    t_thing *x = static_cast<t_thing *>(object_new_imp(
        gensym("nobox"), gensym("thing"), &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->value, 7);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], &a[i]) << "argument " << i + 1;
    object_free(x);

    EXPECT_EQ(object_new_imp(gensym("box"), gensym("thing"), 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(object_new_imp(gensym("nobox"), gensym("no_such_class"), 0, 0, 0, 0, 0, 0, 0, 0),
              nullptr);
    ASSERT_EQ(zep_console_count(), 2u);
    EXPECT_NE(std::string(zep_console_line(1)).find("no_such_class"), std::string::npos);
}

TEST_F(ZepObjects, FreeNotifiesThenReleasesThenGivesBackMemory)
{
    static t_class *listener =
        class_new("listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
    class_addmethod(listener, (zep_method)listener_notify, "notify", ZEP_MSG_CODE, 0);
    // Counts are compared with this starting figure, so objects that already exist do not disturb
    // the test.
    long before = zep_ledger_objects();
    t_thing *x = static_cast<t_thing *>(newobject(thing_class));
    x->value = 42;
    void *l = newobject(listener);
    ASSERT_EQ(object_attach_byptr(l, x), ZEP_ERR_NONE);
    EXPECT_EQ(zep_ledger_objects(), before + 2);

    EXPECT_EQ(object_free(x), ZEP_ERR_NONE);
    // The listener must hear "free" before the release routine runs, and both must still read 42.
    // Swapping the two steps, or clearing the memory early, changes this list.
    EXPECT_EQ(events, (std::vector<std::string>{"notify free sender valid=1 value=42",
                                                "release valid=1 value=42"}));
    EXPECT_FALSE(object_valid(x));
    EXPECT_EQ(zep_ledger_objects(), before + 1);
    // Freeing it again, or anything that is not an object, is refused, not a crash.
    int not_an_object = 0;
    // No object has been created since x was freed, so its address cannot belong to a newer one
    // that would be freed by mistake.
    EXPECT_EQ(object_free(x), ZEP_ERR_INVALID);
    EXPECT_EQ(object_free(&not_an_object), ZEP_ERR_INVALID);
    EXPECT_EQ(object_free(nullptr), ZEP_ERR_INVALID);
    object_free(l);
}

TEST_F(ZepObjects, MessagesDispatchByTheirType)
{
    t_thing *x = static_cast<t_thing *>(newobject(thing_class));
    x->value = 4;
    int a[8];
    void *r = object_method_imp(x, gensym("poke"), &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
                                &a[7]);
    EXPECT_EQ(reinterpret_cast<intptr_t>(r), 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], &a[i]) << "argument " << i + 1;

    t_atom av[2], rv{};
    atom_setlong(&av[0], 3);
    atom_setsym(&av[1], gensym("b"));
    EXPECT_EQ(object_method_typed(x, gensym("ask"), 2, av, &rv), ZEP_ERR_NONE);
    EXPECT_EQ(atom_gettype(&rv), ZEP_ATOM_LONG);
    // The first atom is 3, so the handler stores 3 * 10 = 30. The symbol in the second atom only
    // adds to the count, logged as ac=2.
    EXPECT_EQ(atom_getlong(&rv), 30);
    EXPECT_EQ(events.back(), "ask ac=2");
    // The handler's own status comes back, and a null result atom is tolerated.
    EXPECT_EQ(object_method_typed(x, gensym("ask"), 0, nullptr, nullptr), ZEP_ERR_GENERIC);

    struct Miss {
        const char *what;
        void *target;
        const char *msg;
        t_zep_err typed;     // what object_method_typed gives
        // False for "poke" sent to x: it is a code message, so the untyped call would succeed
        // there and is skipped.
        bool untyped_misses; // object_method_imp gives null too
    } misses[] = {
        {"unknown message", x, "nothing", ZEP_ERR_NOTFOUND, true},
        {"typed call of a code message", x, "poke", ZEP_ERR_NOTFOUND, false},
        {"not an object", &a[0], "poke", ZEP_ERR_INVALID, true},
        {"null object", nullptr, "poke", ZEP_ERR_INVALID, true},
    };
    for (const Miss &m : misses) {
        EXPECT_EQ(object_method_typed(m.target, gensym(m.msg), 0, nullptr, &rv), m.typed) << m.what;
        if (m.untyped_misses) {
            EXPECT_EQ(object_method_imp(m.target, gensym(m.msg), 0, 0, 0, 0, 0, 0, 0, 0), nullptr)
                << m.what;
        }
    }
    EXPECT_EQ(object_method_imp(x, gensym("ask"), 0, 0, 0, 0, 0, 0, 0, 0), nullptr)
        << "an untyped call reached a typed handler";
    object_free(x);
}

// Messages looked up again and again (the host remembers the ones it found):
// one added or replaced after the class was sent it is the one reached, and
// many messages of one class each reach their own handler, turn after turn.
TEST_F(ZepObjects, MessagesAddedOrReplacedAfterUseAndManyInTurnsReachTheirHandlers)
{
    // Instances are t_thing sized because the handlers borrowed below cast to that type. There is
    // no creation routine, so the test sets value itself.
    static t_class *c = class_new("relearner", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    t_thing *x = static_cast<t_thing *>(newobject(c));
    ASSERT_NE(x, nullptr);
    x->value = 1;
    t_atom av, rv{};
    atom_setlong(&av, 3);
    // Sent before the message exists, so a remembered miss would make the next untyped call fail.
    EXPECT_EQ(object_method_imp(x, gensym("later"), 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    class_addmethod(c, (zep_method)thing_code, "later", ZEP_MSG_CODE, 0);
    EXPECT_EQ(
        reinterpret_cast<intptr_t>(object_method_imp(x, gensym("later"), 0, 0, 0, 0, 0, 0, 0, 0)),
        2);
    EXPECT_EQ(object_method_typed(x, gensym("later"), 1, &av, &rv), ZEP_ERR_NOTFOUND);
    // Gives the same name a handler of the other kind. The untyped call that just worked must now
    // give null, and the typed one must reach thing_typed.
    class_addmethod(c, (zep_method)thing_typed, "later", ZEP_MSG_TYPED, 0);
    EXPECT_EQ(object_method_imp(x, gensym("later"), 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(object_method_typed(x, gensym("later"), 1, &av, &rv), ZEP_ERR_NONE);
    EXPECT_EQ(atom_getlong(&rv), 30);

    // Even ones are code messages, odd ones typed: a look-up that gave
    // another message's entry would call the wrong kind.
    constexpr int count = 24;
    for (int i = 0; i < count; ++i) {
        std::string name = "turn" + std::to_string(i);
        if (i % 2 == 0)
            class_addmethod(c, (zep_method)thing_code, name.c_str(), ZEP_MSG_CODE, 0);
        else
            class_addmethod(c, (zep_method)thing_typed, name.c_str(), ZEP_MSG_TYPED, 0);
    }
    // The first round looks each message up afresh; the later rounds repeat them with 23 others
    // sent in between.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < count; ++i) {
            t_symbol *s = gensym(("turn" + std::to_string(i)).c_str());
            void *r = object_method_imp(x, s, 0, 0, 0, 0, 0, 0, 0, 0);
            t_zep_err typed = object_method_typed(x, s, 1, &av, &rv);
            if (i % 2 == 0) {
                EXPECT_EQ(reinterpret_cast<intptr_t>(r), 2) << s->s_name;
                EXPECT_EQ(typed, ZEP_ERR_NOTFOUND) << s->s_name;
            } else {
                EXPECT_EQ(r, nullptr) << s->s_name;
                EXPECT_EQ(typed, ZEP_ERR_NONE) << s->s_name;
                EXPECT_EQ(events.back(), std::string(s->s_name) + " ac=1");
            }
        }
    }
    object_free(x);
}

// The extension side: setup, addmess and zep_extensions_send.
t_class *ext_a = nullptr, *ext_b = nullptr;
// SetUp does not clear this log, so the test empties it before each send.
std::vector<std::string> ext_calls;

// Receives the class itself where an object's handler gets an instance, then five arguments. It
// logs the class as "a" or "b", and as "?" for any other, so a call that strays to the host class
// would show.
void *ext_hello(t_class *c, void *p1, void *p2, void *p3, void *p4, void *p5)
{
    std::string who = c == ext_a ? "a" : c == ext_b ? "b" : "?";
    void *args[5] = {p1, p2, p3, p4, p5};
    std::string line = who;
    for (void *p : args)
        line += " " + std::to_string(reinterpret_cast<intptr_t>(p));
    ext_calls.push_back(line);
    return nullptr;
}

TEST_F(ZepObjects, ExtensionsSendReachesSetupClassesThatHaveTheMessage)
{
    // Extension classes persist once set up, so this runs once. addmess names no class: it applies
    // to the one set up last, so each call must follow its own setup.
    if (!ext_a) {
        setup(&ext_a, nullptr, nullptr, sizeof(t_object), nullptr, 0);
        addmess((zep_method)ext_hello, "hello", ZEP_MSG_CODE, 0);
        setup(&ext_b, nullptr, nullptr, sizeof(t_object), nullptr, 0);
        addmess((zep_method)ext_hello, "hello", ZEP_MSG_CODE, 0);
        addmess((zep_method)ext_hello, "other", ZEP_MSG_CODE, 0);
        // A host class with the same message is not an extension.
        t_class *host_class = class_new("hostside", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(host_class, (zep_method)ext_hello, "hello", ZEP_MSG_CODE, 0);
    }
    ASSERT_NE(ext_a, nullptr);
    ASSERT_NE(ext_b, nullptr);
    ext_calls.clear();
    zep_extensions_send(gensym("hello"), (void *)1, (void *)2, (void *)3, (void *)4, (void *)5);
    // The order counts too: the class set up first is called first.
    EXPECT_EQ(ext_calls, (std::vector<std::string>{"a 1 2 3 4 5", "b 1 2 3 4 5"}));
    ext_calls.clear();
    zep_extensions_send(gensym("other"), 0, 0, 0, 0, (void *)9);
    EXPECT_EQ(ext_calls, (std::vector<std::string>{"b 0 0 0 0 9"}));
}

// A release routine that makes and frees many objects: the live set grows
// and moves its entries while the object being freed is still in it.
t_class *plain_class = nullptr;
std::vector<void *> churned;

// Runs in the middle of object_free: makes 300 objects, then frees those at even indices, leaving
// 150 live for the test to free.
void *churner_free(t_object *)
{
    for (int i = 0; i < 300; ++i)
        churned.push_back(newobject(plain_class));
    for (size_t i = 0; i < churned.size(); i += 2)
        object_free(churned[i]);
    return nullptr;
}

TEST_F(ZepObjects, AReleaseRoutineThatChurnsObjectsLeavesOnlyTheFreedOneGone)
{
    if (!plain_class)
        plain_class = class_new("plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    static t_class *churner =
        class_new("churner", nullptr, (zep_method)churner_free, sizeof(t_object), nullptr, 0);
    // churner_free appends here and then frees every second entry, so pointers left from an
    // earlier run would be freed again.
    churned.clear();
    // One neighbour is made before x and one after, so losing the wrong entry on either side is
    // noticed.
    void *before = newobject(plain_class);
    void *x = newobject(churner);
    void *after = newobject(plain_class);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_free(x), ZEP_ERR_NONE);
    EXPECT_FALSE(object_valid(x));
    EXPECT_TRUE(object_valid(before));
    EXPECT_TRUE(object_valid(after));
    for (size_t i = 0; i < churned.size(); ++i)
        EXPECT_EQ(object_valid(churned[i]), i % 2 ? 1 : 0) << i;
    for (size_t i = 1; i < churned.size(); i += 2)
        EXPECT_EQ(object_free(churned[i]), ZEP_ERR_NONE) << i;
    EXPECT_EQ(object_free(x), ZEP_ERR_INVALID);
    object_free(before);
    object_free(after);
}

// Declares a size of 0, less than a t_object. Reading o_magic, and freeing the instance, depend on
// the host making room for the header anyway.
TEST_F(ZepObjects, ClassSmallerThanTheHeaderStillGetsAWholeHeader)
{
    t_class *c = nullptr;
    setup(&c, nullptr, nullptr, 0, nullptr, 0);
    t_object *x = static_cast<t_object *>(newobject(c));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->o_magic, ZEP_MAGIC);
    freeobject(x);
}

TEST_F(ZepObjects, AttributesHoldObjectsByName)
{
    void *x = newobject(thing_class);
    void *y = newobject(thing_class);
    EXPECT_EQ(object_attr_getobj(x, gensym("zepobj")), nullptr);
    EXPECT_EQ(object_attr_setobj(x, gensym("zepobj"), y), ZEP_ERR_NONE);
    EXPECT_EQ(object_attr_getobj(x, gensym("zepobj")), y);
    // The name was set on x alone; y has the same class, so a value stored per class would show up
    // here.
    EXPECT_EQ(object_attr_getobj(y, gensym("zepobj")), nullptr);
    int not_an_object;
    EXPECT_EQ(object_attr_setobj(&not_an_object, gensym("zepobj"), y), ZEP_ERR_INVALID);
    object_free(x);
    object_free(y);
}

} // namespace
