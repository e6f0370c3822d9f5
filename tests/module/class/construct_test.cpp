/*
 * construct_test.cpp -- what the constructor sends for its path or id
 * argument (id texts in and out of the 32-bit range, negative ids, the
 * empty text) and which of the device's id notifications the mode follows,
 * given to the constructor or written afterwards.
 *
 *     ./test_module_class --gtest_filter='Construct*'
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::ModuleWorld;

/* One request at the outermost level, as "name text". */
std::vector<std::string> named(const std::vector<velatest::Request> &requests)
{
    std::vector<std::string> out;
    for (const velatest::Request &r : requests)
        out.push_back(r.name + " " + r.text);
    return out;
}

class ConstructTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mw.ok()); }

    /* The outermost requests that constructing with these arguments sends.
     * Each object stays in a variable of its own, so that no collection
     * meanwhile brings an earlier one's teardown requests. */
    std::vector<std::string> sent_by(const std::string &args)
    {
        mw.clear_trace();
        mw.eval(mw.script(), "var a" + std::to_string(made++) + " = new VelaAPI(" + args + ");");
        return named(mw.top_requests());
    }

    int made = 0;

    ModuleWorld mw; /* garden 1, garden beds 0 = 2, garden beds 1 = 3, garden shed = 4 */
};

/* An id text points the instance at that id (then its path side at the
 * id's path); a number that no signed 32-bit integer holds is no id, so
 * the text goes out as a path, whatever the width of long. */
TEST_F(ConstructTest, IdTextsOutsideThe32BitRangeAreUsedAsPaths)
{
    const std::vector<std::string> by_id_3 = {"obj_set_id 3", "obj_get_path ",
                                              "path_set_path garden beds 1"};
    const struct {
        const char *args;
        std::vector<std::string> want;
    } cases[] = {
        {"'id 3'", by_id_3},
        {"'id', 3", by_id_3},
        {"'id  +3 4'", by_id_3},
        {"'id 4294967299'", {"path_set_path id 4294967299"}},   /* 2^32 + 3 */
        {"'id 2147483648'", {"path_set_path id 2147483648"}},   /* INT32_MAX + 1 */
        {"'id -2147483649'", {"path_set_path id -2147483649"}}, /* INT32_MIN - 1 */
        {"'id 18446744073709551619'", {"path_set_path id 18446744073709551619"}}, /* 2^64 + 3 */
        {"'id 99999999999999999999999'", {"path_set_path id 99999999999999999999999"}},
        {"'id 2147483647'", {"obj_set_id 2147483647", "obj_get_path "}},
        {"'id -2147483648'", {"obj_set_id -2147483648", "obj_get_path "}},
        {"'id 0'", {"path_set_path id 0"}},
        {"'id x'", {"path_set_path id x"}},
        {"'id -'", {"path_set_path id -"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sent_by(c.args), c.want) << "new VelaAPI(" << c.args << ")";
}

/* A negative id is an id like any other: obj_set_id with its sign, never a
 * path; the empty text points the instance nowhere and sends nothing. */
TEST_F(ConstructTest, NegativeIdsAreIdsAndTheEmptyTextSendsNothing)
{
    const struct {
        const char *args;
        std::vector<std::string> want;
    } cases[] = {
        {"'id -3'", {"obj_set_id -3", "obj_get_path "}},
        {"'id', -3", {"obj_set_id -3", "obj_get_path "}},
        {"''", {}},
        {"null, ''", {}},
        {"[]", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sent_by(c.args), c.want) << "new VelaAPI(" << c.args << ")";
}

/* Mode 0 stays with the object its path first named; any other integer,
 * 2 and negative ones too, is mode 1 and follows the object now at the
 * path when the model changes under it. */
TEST_F(ConstructTest, EveryModeButZeroFollowsTheObjectNowAtThePath)
{
    const struct {
        const char *mode;
        int want_mode;
        const char *want_id; /* a.id after a new bed is put before "garden beds 0" */
    } cases[] = {
        {"0", 0, "2"}, {"1", 1, "5"}, {"2", 1, "5"}, {"-2", 1, "5"}, {"65536", 1, "5"},
    };
    std::vector<t_velaapi *> made;
    for (const auto &c : cases) {
        std::string var = std::string("m") + std::to_string(made.size());
        made.push_back(mw.eval_record(
            mw.script(), "var " + var + " = new VelaAPI(" + c.mode + ", 'garden beds 0');",
            var.c_str()));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(made.back()->v_mode, c.want_mode) << "mode " << c.mode;
        EXPECT_EQ(mw.value(mw.script(), var + ".id"), "2") << "mode " << c.mode;
    }
    mw.eval(mw.script(), "host.insert('garden', 'beds', 0, {type: 'Bed'});");
    for (size_t i = 0; i < made.size(); i++)
        EXPECT_EQ(mw.value(mw.script(), "m" + std::to_string(i) + ".id"), cases[i].want_id)
            << "mode " << cases[i].mode;
}

/* A write to `mode` keeps only whether the integer is 0: 2, 256 and 65536
 * (whose low byte is 0) read back as 1 and, like 1, make the path side follow
 * the object now at the path (the device's path_curr_id) once the model
 * changes under it; a value that is no integer leaves the mode as it was. */
TEST_F(ConstructTest, ModeWritesKeepOnlyWhetherTheIntegerIsZero)
{
    const struct {
        int start; /* the constructor's mode */
        const char *written;
        const char *reads;
        const char *want_id; /* after a new bed is put before "garden beds 0" */
    } cases[] = {
        {0, "1", "1", "5"},     {0, "2", "1", "5"},   {0, "256", "1", "5"},
        {0, "65536", "1", "5"}, {0, "-1", "1", "5"},  {1, "0", "0", "2"},
        {1, "true", "1", "5"},  {0, "2.5", "0", "2"}, {0, "'1'", "0", "2"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        std::string var = "w" + std::to_string(i);
        mw.eval(mw.script(), "var " + var + " = new VelaAPI(" + std::to_string(cases[i].start) +
                                 ", 'garden beds 0'); " + var + ".mode = " + cases[i].written +
                                 ";");
        EXPECT_EQ(mw.value(mw.script(), var + ".mode"), cases[i].reads)
            << "mode = " << cases[i].written;
        EXPECT_EQ(mw.value(mw.script(), var + ".id"), "2") << "mode = " << cases[i].written;
    }
    mw.eval(mw.script(), "host.insert('garden', 'beds', 0, {type: 'Bed'});");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(mw.value(mw.script(), "w" + std::to_string(i) + ".id"), cases[i].want_id)
            << "mode = " << cases[i].written;
}

} // namespace
