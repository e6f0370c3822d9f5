/*
 * script_fixture.h -- a World per test, with post() output and uncaught
 * error lines captured, and a check at the end that the World gave back
 * every host object, host allocation and engine root it took.  The tests'
 * extension is loaded into every World.
 *
 *     TEST_F(ScriptWorld, Posts) { auto &js = add(); eval_ok(js, "post('a')"); EXPECT_EQ(posted, "a"); }
 */
#ifndef TESTS_HOST_SCRIPT_FIXTURE_H
#define TESTS_HOST_SCRIPT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jsapi.h"
#include "jsapi_extras.h"
#include "zepapi.h"
#include "zhost/world.h"

#include "engine_under_test.h"
#include "test_extension.h"

class ScriptWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects0 = zep_ledger_objects();
        allocs0 = zep_ledger_allocs();
        roots0 = JS185_RootCount();
        world = make_world();
        ASSERT_TRUE(world) << "World::create failed";
        test_extension_calls().clear();
        test_extension_load(*world);
    }

    void TearDown() override
    {
        world.reset();
        EXPECT_EQ(zep_ledger_objects(), objects0) << "host objects left behind";
        EXPECT_EQ(zep_ledger_allocs(), allocs0) << "host allocations left behind";
        EXPECT_EQ(JS185_RootCount(), roots0) << "engine roots left behind";
    }

    /* A World with this fixture's sinks; null with err set when creation failed. */
    std::unique_ptr<zhost::World> create_world(std::string &err)
    {
        zhost::WorldOptions opt;
        opt.post = [this](const std::string &s) { posted += s; };
        opt.error = [this](const std::string &s) { errors.push_back(s); };
        opt.modern = modern();
        return zhost::World::create(opt, err);
    }

    /* True in fixtures whose scripts need SpiderMonkey 102's built-ins (Symbol, ...). */
    virtual bool modern() const { return false; }

    std::unique_ptr<zhost::World> make_world()
    {
        std::string err;
        auto w = create_world(err);
        if (!w)
            ADD_FAILURE() << err;
        return w;
    }

    zhost::ScriptObject &add(std::vector<std::string> args = {"test.js"},
                             const std::string &boxpath = "")
    {
        return world->add_script(args, boxpath);
    }

    /* The completion value of source as text; a failure if it throws. */
    std::string eval_ok(zhost::ScriptObject &js, const std::string &source)
    {
        std::string result;
        int status = js.eval(source, "test.js", 1, &result);
        EXPECT_EQ(status, 0) << source << "\n" << (errors.empty() ? "" : errors.back());
        return result;
    }

    /* What the host's context getter says now (as "jsextension" handed it out). */
    JSContext *running()
    {
        auto &calls = test_extension_calls();
        if (calls.empty() || !calls.back().getter) {
            ADD_FAILURE() << "no getter was handed out";
            return nullptr;
        }
        return calls.back().getter(nullptr);
    }

    std::unique_ptr<zhost::World> world;
    std::string posted;
    std::vector<std::string> errors;
    long objects0 = 0, allocs0 = 0;
    size_t roots0 = 0;
};

#endif
