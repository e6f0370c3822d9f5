/*
 * engine_under_test.h -- what the tests know of the engine they run on:
 * our layer over SpiderMonkey 102, or SpiderMonkey 1.8.5 itself
 * (VELA_ENGINE=js185), where some behaviours differ.
 *
 *     EXPECT_EQ(line, "at " + frame_place("s.js:4", 16));
 *     if (kRealEngine) GTEST_SKIP() << "needs Symbol";
 */
#ifndef TESTS_COMMON_ENGINE_UNDER_TEST_H
#define TESTS_COMMON_ENGINE_UNDER_TEST_H

#include <string>

/* True on SpiderMonkey 1.8.5 itself, whose language is the application's:
 * no later syntax or built-ins, even in a modern World. */
#ifdef VELA_ENGINE_JS185
constexpr bool kRealEngine = true;
#else
constexpr bool kRealEngine = false;
#endif

/* FILE:LINE as a frame of an engine stack names it: with :COLUMN on our
 * layer, without on 1.8.5, whose stacks have no columns. */
inline std::string frame_place(const std::string &file_line, int column)
{
    return kRealEngine ? file_line : file_line + ":" + std::to_string(column);
}

#endif
