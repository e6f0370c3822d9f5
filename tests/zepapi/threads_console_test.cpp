/*
 * threads_console_test.cpp -- the main-thread test and the high-priority
 * context; the console's kept lines.
 *
 *     ./test_zepapi --gtest_filter='ZepThreads.*:ZepConsole.*'
 */
#include "zep_fixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Asks systhread_ismainthread from the loading thread, from another thread and inside zep_offmain
// contexts, then posts lines to the console and reads back what it kept. Contexts nest and belong
// to the thread that began them. The console tests cover long lines, stable line pointers, the
// prefix hook and posting from several threads at once.
class ZepThreads : public ZepTest {};

TEST_F(ZepThreads, MainOnlyOnTheLoadingThreadOutsideOffmain)
{
    EXPECT_TRUE(systhread_ismainthread());
    // Starts at -1 so that a 0 afterwards proves the thread ran and answered.
    long other = -1;
    std::thread([&other] { other = systhread_ismainthread(); }).join();
    EXPECT_EQ(other, 0);

    zep_offmain_begin();
    EXPECT_FALSE(systhread_ismainthread());
    zep_offmain_begin();
    zep_offmain_end();
    EXPECT_FALSE(systhread_ismainthread()) << "the contexts nest";
    zep_offmain_end();
    EXPECT_TRUE(systhread_ismainthread());
    zep_offmain_end(); // an end without a begin is ignored
    EXPECT_TRUE(systhread_ismainthread());

    // Another thread's high-priority context is its own.
    std::atomic<int> stage{0};
    // The thread holds its context open between stages 1 and 2. Without this handshake the main
    // thread might ask before the context began or after it ended, and the check would prove
    // nothing.
    std::thread t([&stage] {
        zep_offmain_begin();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        zep_offmain_end();
    });
    while (stage != 1)
        std::this_thread::yield();
    EXPECT_TRUE(systhread_ismainthread());
    stage = 2;
    t.join();
}

class ZepConsole : public ZepTest {};

TEST_F(ZepConsole, KeepsOneLinePerPost)
{
    post("value %d", 5);
    error("bad %s", "thing");
    object_error(nullptr, "no device");
    t_string *s = string_new("x");
    object_error(s, "wrong %s", "type");
    object_free(s);
    post("trailing newline\n");
    EXPECT_EQ(console(), (std::vector<std::string>{"value 5", "bad thing", "no device",
                                                   "string: wrong type", "trailing newline"}));
    // Lines count from 0, so 5 is one past the last and gives null.
    EXPECT_EQ(zep_console_line(5), nullptr);

    const std::string big(100 * 1024, 'q');
    post("%s!", big.c_str());
    EXPECT_EQ(std::string(zep_console_line(5)), big + "!");

    // A kept line stays put while more lines arrive.
    const char *first = zep_console_line(0);
    for (int i = 0; i < 1000; ++i)
        post("more %d", i);
    EXPECT_EQ(zep_console_line(0), first);
    EXPECT_STREQ(first, "value 5");
    zep_console_clear();
    EXPECT_EQ(zep_console_count(), 0u);
}

/* The prefix hook starts every kind of line, before an object's class name;
 * an empty prefix adds nothing, and clearing the hook ends it. */
TEST_F(ZepConsole, APrefixHookStartsEachLine)
{
    // Static, because a lambda has to capture nothing to be passed as a plain function pointer.
    static int calls = 0;
    static const char *place = "at.js:3: ";
    calls = 0;
    zep_console_set_prefix(
        [](char *buf, size_t size, void *data) {
            ++calls;
            std::snprintf(buf, size, "%s", *static_cast<const char **>(data));
        },
        &place);
    post("one");
    t_string *s = string_new("x");
    object_error(s, "two");
    object_free(s);
    // Replaces the counting hook, so calls stays at 2, one for each line posted before this.
    zep_console_set_prefix([](char *buf, size_t, void *) { buf[0] = '\0'; }, nullptr);
    error("three");
    // SetUp does not reset the hook, so leaving it set would carry over into later tests.
    zep_console_set_prefix(nullptr, nullptr);
    post("four");
    EXPECT_EQ(console(),
              (std::vector<std::string>{"at.js:3: one", "at.js:3: string: two", "three", "four"}));
    EXPECT_EQ(calls, 2);
}

TEST_F(ZepConsole, PostsFromManyThreadsAreAllKept)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                post("t%d %d", t, i);
        });
    for (auto &th : threads)
        th.join();
    // Only the total, 4 times 250, is checked, because the order of lines between threads is not
    // fixed.
    EXPECT_EQ(zep_console_count(), 1000u);
}

} // namespace
