/*
 * convert_fixture.h -- one headless host world for the conversion tests, and
 * a fixture that runs each test inside a request bracket of its script
 * context and checks that no engine root and no exception is left behind.
 *
 *     TEST_F(EngineTest, X) { jsval v = value("[1, 'a b']"); EXPECT_EQ(json(v), "[1,\"a b\"]"); }
 *     TEST(Text, Y) { LedgerMark mark; ...; mark.expect_balanced(); }
 */
#ifndef VELA_TESTS_CONVERT_FIXTURE_H
#define VELA_TESTS_CONVERT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "jsapi_extras.h"
#include "velaapi.h"
#include "zhost/world.h"

namespace convert_test {

/* The world shared by every test of the binary, made on first use. */
zhost::World &world();
zhost::ScriptObject &script();

/* Live host objects and allocations at construction, compared later. */
struct LedgerMark {
    long objects = zep_ledger_objects();
    long allocs = zep_ledger_allocs();
    void expect_balanced(const std::string &what = "") const
    {
        EXPECT_EQ(zep_ledger_objects(), objects) << "host objects left behind " << what;
        EXPECT_EQ(zep_ledger_allocs(), allocs) << "host allocations left behind " << what;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Evaluates src in the global and keeps the value alive (a global property). */
    jsval value(const std::string &src);
    /* JSON.stringify of v; "<undefined>" when that gives no string. */
    std::string json(jsval v);
    /* The bytes of a string; "<null>" for a null string. */
    std::string text(JSString *s);
    /* The completion value of src as text. */
    std::string eval_text(const std::string &src);

    JSContext *cx = nullptr;
    JSObject *global = nullptr;
    size_t roots_before = 0;
    uint32 options_before = 0;
    int kept = 0;
};

} // namespace convert_test

#endif
