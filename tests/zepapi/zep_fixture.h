/*
 * zep_fixture.h -- the fixture every libzepapi test uses: a quiet console,
 * no pending fault, and a ledger that must be back where it started.
 *
 *     class AtomArrays : public ZepTest {};
 *     TEST_F(AtomArrays, Copy) { ... }      // TearDown checks nothing leaked
 */
#ifndef TESTS_ZEPAPI_ZEP_FIXTURE_H
#define TESTS_ZEPAPI_ZEP_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zepapi.h"

/* `levels` objects {"a": ...} around 1, as compact JSON text. */
inline std::string nested_json(size_t levels)
{
    std::string out;
    for (size_t i = 0; i < levels; ++i)
        out += "{\"a\":";
    out += "1";
    return out.append(levels, '}');
}

/* "a.a.a..." of n words: the JSON path into nested_json. */
inline std::string path_of_a(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += i ? ".a" : "a";
    return out;
}

class ZepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zep_console_set_echo(0);
        zep_console_clear();
        zep_fail_alloc_at(0);
        zep_fail_unique_at(0);
        objects_at_start_ = zep_ledger_objects();
        allocs_at_start_ = zep_ledger_allocs();
    }
    void TearDown() override
    {
        zep_fail_alloc_at(0);
        EXPECT_EQ(zep_ledger_objects(), objects_at_start_) << "host objects leaked";
        EXPECT_EQ(zep_ledger_allocs(), allocs_at_start_) << "sysmem blocks leaked";
        zep_console_set_echo(1);
    }
    // The console's lines, in order.
    static std::vector<std::string> console()
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < zep_console_count(); ++i)
            lines.emplace_back(zep_console_line(i));
        return lines;
    }

private:
    long objects_at_start_ = 0;
    long allocs_at_start_ = 0;
};

#endif
