/*
 * teardown_matrix_test.cpp -- every order of the three ways an instance
 * loses its world (the device freed, the patcher freed, the script object
 * collected), each run at the top of a script, inside an observer callback
 * that the instance's own request brought (during a request), inside one
 * that an outside change brought (during a notification), and inside
 * host.offMain.  Nothing may crash or reach freed memory (run it under the
 * sanitizer build too), no instance may send its teardown twice, and when
 * the World is gone the host's ledger and the engine's roots are back
 * where they began.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::Ledger;
using velatest::ModuleWorld;

enum Step { DEVICE, PATCHER, COLLECT };
enum Where { TOP, IN_REQUEST, IN_NOTIFICATION, OFF_MAIN };

const char *step_code(Step s)
{
    switch (s) {
    case DEVICE:
        return "host.removeDevice();";
    case PATCHER:
        return "host.freePatcher();";
    case COLLECT:
        return "api = null; host.gc();";
    }
    return "";
}

const char *step_name(Step s)
{
    return s == DEVICE ? "Device" : s == PATCHER ? "Patcher" : "Collect";
}

const char *where_name(Where w)
{
    switch (w) {
    case TOP:
        return "Top";
    case IN_REQUEST:
        return "InRequest";
    case IN_NOTIFICATION:
        return "InNotification";
    case OFF_MAIN:
        return "OffMain";
    }
    return "";
}

struct Case {
    std::vector<Step> order;
    Where where;
};

std::vector<Case> all_cases()
{
    std::vector<Case> out;
    for (Where w : {TOP, IN_REQUEST, IN_NOTIFICATION, OFF_MAIN}) {
        std::vector<Step> order = {DEVICE, PATCHER, COLLECT};
        do
            out.push_back({order, w});
        while (std::next_permutation(order.begin(), order.end()));
    }
    return out;
}

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    std::string name = where_name(info.param.where);
    for (Step s : info.param.order)
        name += std::string("_") + step_name(s);
    return name;
}

/* Two instances observe the temperature: `api` runs the steps from its
 * callback once armed; `other` stays and is used after everything went. */
std::string scenario(const Case &c)
{
    std::string steps;
    for (Step s : c.order)
        steps += step_code(s);
    std::string src = "var heard = 0, armed = false;\n"
                      "function steps() { " +
                      steps +
                      " }\n"
                      "var api = new VelaAPI(function (a) { heard++; if (armed) { armed = false; "
                      "steps(); } }, 'garden');\n"
                      "api.property = 'temperature';\n"
                      "var other = new VelaAPI(function (a) { heard++; }, 'garden');\n"
                      "other.property = 'temperature';\n";
    switch (c.where) {
    case TOP:
        src += "steps();\n";
        break;
    case IN_REQUEST:
        src += "armed = true; api.set('temperature', 22);\n";
        break;
    case IN_NOTIFICATION:
        src += "armed = true; host.set('garden', 'temperature', 23);\n";
        break;
    case OFF_MAIN:
        src += "host.offMain(steps);\n";
        break;
    }
    // After all three steps: whatever is left must still answer safely.
    src += "var after = [other.get('name'), other.valid, api === null ? 'gone' : api.valid];\n"
           "api = null; host.gc();\n";
    return src;
}

class TeardownMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(TeardownMatrix, NothingCrashesLeaksOrTearsDownTwice)
{
    const Case &c = GetParam();
    Ledger before = Ledger::now();
    {
        ModuleWorld mw;
        ASSERT_TRUE(mw.ok());
        zhost::ScriptObject &js = mw.script();
        mw.eval(js, scenario(c));
        EXPECT_EQ(mw.world().uncaught_errors(), 0);

        // The device is gone in every order, so the survivor reads its defaults.
        EXPECT_EQ(mw.value(js, "after[0]"), "0");
        EXPECT_EQ(mw.value(js, "after[1]"), "0");
        // The callback ran once per notification that reached it and the
        // armed one ran the steps, or the steps ran without a callback.
        EXPECT_EQ(mw.value(js, "armed"), "false");

        // Each target hears "free" at most once: one teardown per instance.
        std::map<std::string, int> frees;
        for (const velatest::Request &r : mw.requests())
            if (r.name == "free")
                frees[r.target]++;
        for (const auto &[target, n] : frees)
            EXPECT_EQ(n, 1) << target;
        // On the main thread the link ends with a teardown for both sides of
        // both instances; off it every request is refused, so none is sent.
        EXPECT_EQ(frees.size(), c.where == OFF_MAIN ? 0u : 4u);
    }
    EXPECT_EQ(Ledger::now(), before);
}

INSTANTIATE_TEST_SUITE_P(AllOrders, TeardownMatrix, ::testing::ValuesIn(all_cases()), case_name);

} // namespace
