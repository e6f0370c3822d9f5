/*
 * symbols_test.cpp -- gensym interning and symbol_unique.
 *
 *     ./test_zepapi --gtest_filter='ZepSymbols.*'
 */
#include "flat_map.h"
#include "zep_fixture.h"

#include <cstring>
#include <set>
#include <thread>

namespace {

class ZepSymbols : public ZepTest {};

TEST_F(ZepSymbols, OneSymbolPerText)
{
    std::string built = std::string("ab") + "c";
    t_symbol *a = gensym("abc");
    EXPECT_EQ(gensym(built.c_str()), a);
    EXPECT_STREQ(a->s_name, "abc");
    EXPECT_NE(a->s_name, built.c_str()) << "the symbol must keep its own copy of the text";
    EXPECT_NE(gensym("abd"), a);
    EXPECT_NE(gensym("ABC"), a);
    EXPECT_EQ(gensym(nullptr), gensym(""));
    EXPECT_STREQ(gensym("")->s_name, "");
}

TEST_F(ZepSymbols, UniqueSkipsTextsAlreadyMadeAndNeverRepeats)
{
    t_symbol *first = symbol_unique();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->s_name[0], 'u');
    long k = std::stol(first->s_name + 1);
    // Texts the counter would reach next, made by someone else first.
    std::set<std::string> taken;
    for (long i = k + 1; i <= k + 5; ++i) {
        std::string text = "u" + std::to_string(i);
        gensym(text.c_str());
        taken.insert(text);
    }
    std::set<t_symbol *> seen{first};
    for (int i = 0; i < 1000; ++i) {
        t_symbol *u = symbol_unique();
        EXPECT_EQ(taken.count(u->s_name), 0u) << u->s_name << " was a symbol already";
        EXPECT_TRUE(seen.insert(u).second) << u->s_name << " repeated";
        EXPECT_EQ(gensym(u->s_name), u);
    }
}

// The fault switch fails exactly the n-th call, once; the counter goes on after it.
TEST_F(ZepSymbols, UniqueFailsOnlyTheNthCallUnderTheSwitch)
{
    zep_fail_unique_at(2);
    t_symbol *first = symbol_unique();
    t_symbol *second = symbol_unique();
    t_symbol *third = symbol_unique();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, third);
    zep_fail_unique_at(1);
    zep_fail_unique_at(0);
    EXPECT_NE(symbol_unique(), nullptr) << "0 turns the switch off";
}

TEST_F(ZepSymbols, InterningFromManyThreadsGivesOneSymbol)
{
    std::vector<t_symbol *> got(8 * 200);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &got] {
            for (int i = 0; i < 200; ++i)
                got[t * 200 + i] = gensym(("threaded" + std::to_string(i)).c_str());
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(got[t * 200 + i], got[i]) << "thread " << t << " text " << i;
}

// The table's slot is a hash's low bits: the names an instance interns
// ("u12", "jsvelaapi_u12", ...) differ only in a few digits, and a hash
// whose low bits miss those digits crowds them into a few slots, so every
// gensym then probes a long run.  Each family must spread about as well as
// random numbers would (20 000 texts over 65 536 slots: about 17 200
// distinct slots).
TEST(ZepSymbolHash, NamesThatDifferInTheirDigitsSpreadOverTheSlots)
{
    const char *const forms[] = {"u%d", "jsvelaapi_u%d", "jsvelaapi_u%d_obj",
                                 "%d",  "word%d",        "w%dx"};
    for (const char *form : forms) {
        std::set<uint64_t> slots;
        char text[64];
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(text, sizeof text, form, i);
            slots.insert(vela::hash_bytes(text, std::strlen(text)) & 0xFFFF);
        }
        EXPECT_GT(slots.size(), 16500u) << form;
    }
}

} // namespace
