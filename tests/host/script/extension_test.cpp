/*
 * extension_test.cpp -- extensions and the World's life: "jsextension" and
 * its six values for each new context, the context getter, loading entry
 * points and module files, and a teardown that finalizes every extension
 * object and gives back every object, allocation and root.
 *
 *     ./test_host_script --gtest_filter='ScriptExtension.*:WorldLife.*'
 */
#include "script_fixture.h"

using zhost::ScriptObject;

using ScriptExtension = ScriptWorld;

TEST_F(ScriptExtension, EachNewContextSendsJsextensionWithItsSixValues)
{
    ScriptObject &a = add({"a.js"});
    ScriptObject &b = add({"b.js"});
    auto &calls = test_extension_calls();
    ASSERT_EQ(calls.size(), 2u);
    ScriptObject *scripts[] = {&a, &b};
    for (size_t i = 0; i < 2; ++i) {
        const ExtensionCall &c = calls[i];
        EXPECT_EQ(c.cx, scripts[i]->context()) << i;
        EXPECT_EQ(c.global, scripts[i]->global()) << i;
        EXPECT_EQ(c.fourth, nullptr) << i;
        EXPECT_EQ(c.fifth, nullptr) << i;
        ASSERT_NE(c.getter, nullptr) << i;
        // While the context starts, its script object is the one running.
        EXPECT_EQ(c.getter_said, scripts[i]->context()) << i;
    }
    EXPECT_EQ(calls[0].getter, calls[1].getter);
    // What the extension defined is there for the script.
    EXPECT_EQ(eval_ok(a, "typeof Probe"), "function");
}

TEST_F(ScriptExtension, TheGetterFollowsTheScriptObjectLastEntered)
{
    ScriptObject &a = add({"a.js"});
    ScriptObject &b = add({"b.js"});
    EXPECT_EQ(running(), b.context());
    a.enter();
    EXPECT_EQ(running(), a.context());
    eval_ok(b, "1");
    EXPECT_EQ(running(), b.context());
    ASSERT_EQ(a.run_file("/nonexistent/dir/x.js"), 2);
    EXPECT_EQ(running(), b.context()) << "a file that cannot be read runs nothing";
    EXPECT_EQ(a.eval("2", "a.js"), 0);
    EXPECT_EQ(running(), a.context());
}

TEST_F(ScriptExtension, LoadingCallsTheEntryOnce)
{
    int before = test_extension_entry_calls();
    world->load_extension(test_extension_main);
    EXPECT_EQ(test_extension_entry_calls(), before + 1);
    world->load_extension(nullptr);
    EXPECT_EQ(test_extension_entry_calls(), before + 1);
}

TEST_F(ScriptExtension, LoadingAFileThatIsNoModuleFailsWithItsName)
{
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {"/nonexistent/module.so", "cannot load"},
        {"libm.so.6", "has no ext_main"}, // a library without the entry point
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_FALSE(world->load_extension_file(c.path, err)) << c.path;
        EXPECT_NE(err.find(c.path), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(ScriptExtension, HelpersMadeByJsextensionAreFreedWithTheWorld)
{
    long objects = zep_ledger_objects();
    test_extension_make_helpers(true);
    add({"a.js"});
    add({"b.js"});
    test_extension_make_helpers(false);
    // A script object is three host objects (itself, its box, its context object); one helper each.
    EXPECT_EQ(zep_ledger_objects(), objects + 2 * 3 + 2);
    // TearDown checks that the World gave them back.
}

/* ---- the World's whole life -------------------------------------------------- */

using WorldLife = ScriptWorld;

TEST_F(WorldLife, TeardownFinalizesEveryExtensionObjectAndGivesEverythingBack)
{
    int made = probes_made(), finalized = probes_finalized();
    ScriptObject &a = add({"a.js"});
    ScriptObject &b = add({"b.js"});
    // Objects a global keeps (the usual case), one dropped, and one in a closure.
    eval_ok(a, "var p = new Probe(); var q = new Probe(); new Probe();");
    eval_ok(b,
            "var keep = (function () { var r = new Probe(); return function () { return r; }; })();"
            "var d = new Dict('life'); d.parse('{\"a\":[1,2]}');");
    EXPECT_EQ(probes_made(), made + 4);
    EXPECT_GT(probes_rooted(), 0);
    world.reset();
    EXPECT_EQ(probes_finalized(), finalized + 4);
    EXPECT_EQ(probes_rooted(), 0);
    EXPECT_EQ(dictobj_findregistered_retain(gensym("life")), nullptr);
    // TearDown compares the ledger and the root count with where they started.
}

TEST_F(WorldLife, WorldsFollowOneAnotherInOneProcess)
{
    world.reset();
    for (int round = 0; round < 3; ++round) {
        world = make_world();
        ASSERT_TRUE(world) << round;
        test_extension_load(*world);
        ScriptObject &js = add({"round.js", std::to_string(round)});
        posted.clear();
        eval_ok(js, "var p = new Probe(); post(jsarguments[1], patcher instanceof Patcher)");
        EXPECT_EQ(posted, std::to_string(round) + " true");
        world.reset();
        EXPECT_EQ(probes_rooted(), 0) << round;
        EXPECT_EQ(zep_ledger_objects(), objects0) << round;
        EXPECT_EQ(JS185_RootCount(), roots0) << round;
    }
    world = make_world();
}

TEST_F(WorldLife, OnlyOneWorldLivesAtATime)
{
    std::string err;
    auto second = zhost::World::create({}, err);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(err.empty());
}

TEST_F(WorldLife, ABadModelIsRefusedWithNothingLeftBehind)
{
    world.reset();
    zhost::WorldOptions opt;
    opt.model_json = "{ not json";
    opt.model_name = "broken.json";
    std::string err;
    auto w = zhost::World::create(opt, err);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(err.rfind("broken.json", 0), 0u) << err;
    EXPECT_EQ(zep_ledger_objects(), objects0);
    EXPECT_EQ(zep_ledger_allocs(), allocs0);
    world = make_world();
}

TEST_F(WorldLife, AnnouncingThePatchersGoingLetsExtensionObjectsGo)
{
    ScriptObject &js = add();
    eval_ok(js, "var p = new Probe();");
    int rooted = probes_rooted();
    ASSERT_GT(rooted, 0);
    world->announce_patcher_free();
    EXPECT_EQ(probes_rooted(), rooted - 1);
    // The patcher itself stays until the World goes.
    EXPECT_TRUE(object_valid(world->patcher()));
    EXPECT_EQ(eval_ok(js, "patcher instanceof Patcher"), "true");
}

TEST_F(WorldLife, FailedHostAllocationsAnywhereLeaveNoCrashAndNothingBehind)
{
    world.reset();
    // One scenario, run once to count its host allocations, then once per allocation
    // with that allocation failing.
    auto scenario = [this]() {
        std::string err;
        auto w = create_world(err); // may fail: then there is nothing more to run
        if (!w)
            return;
        test_extension_load(*w);
        ScriptObject &js = w->add_script({"fail.js"});
        std::string out;
        js.eval("var d = new Dict('faulty'); d.parse('{\"a\":[1,2]}'); var p = new Probe();"
                "post(d.stringify());",
                "fail.js", 1, &out);
        t_object *reader = static_cast<t_object *>(
            object_new_imp(gensym("nobox"), gensym("jsonreader"), 0, 0, 0, 0, 0, 0, 0, 0));
        t_atom a{};
        if (reader && !object_method_imp(reader, gensym("parse"), const_cast<char *>("{\"b\":1}"),
                                         &a, 0, 0, 0, 0, 0, 0))
            object_free(atom_getobj(&a));
        if (reader)
            object_free(reader);
    };
    long start = zep_alloc_count();
    scenario();
    long total = zep_alloc_count() - start;
    ASSERT_GT(total, 5);
    zep_console_set_echo(0);
    for (long n = 1; n <= total; ++n) {
        zep_fail_alloc_at(n);
        scenario();
        zep_fail_alloc_at(0);
        EXPECT_EQ(zep_ledger_objects(), objects0) << "failing allocation " << n;
        EXPECT_EQ(zep_ledger_allocs(), allocs0) << "failing allocation " << n;
        EXPECT_EQ(JS185_RootCount(), roots0) << "failing allocation " << n;
    }
    zep_console_set_echo(1);
    world = make_world();
}
