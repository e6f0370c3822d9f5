/*
 * memory_test.cpp -- sysmem blocks and object instances as they are given
 * back and made again: zeroed, whole, never handed out twice, failed by the
 * fault switch like new ones, and safe from many threads at once.
 *
 *     ./test_zepapi --gtest_filter='ZepMemory.*'
 */
#include "zep_fixture.h"
#include "block_pool.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class ZepMemory : public ZepTest {};

bool all_bytes_are(const void *p, size_t n, unsigned char value)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value)
            return false;
    return true;
}

// Sizes around the steps blocks are kept by, and beyond the largest kept.
const long sizes[] = {0,   1,   8,   15,  16,  17,  31,  32,  33,  100,
                      480, 495, 496, 497, 511, 512, 513, 600, 4096};

TEST_F(ZepMemory, BlocksMadeAgainAreZeroedWholeAndApart)
{
    // Round 1 dirties blocks of every size and gives them back; round 2 takes
    // them again, in the other order, all live at once.
    for (long n : sizes) {
        void *p = sysmem_newptr(n);
        ASSERT_NE(p, nullptr) << n;
        std::memset(p, 0xA5, static_cast<size_t>(n));
        sysmem_freeptr(p);
    }
    std::vector<unsigned char *> held;
    for (size_t k = std::size(sizes); k-- > 0;) {
        long n = sizes[k];
        auto *p = static_cast<unsigned char *>(sysmem_newptr(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(all_bytes_are(p, static_cast<size_t>(n), 0))
            << "a block of " << n << " came back dirty";
        std::memset(p, static_cast<int>(k + 1), static_cast<size_t>(n));
        held.push_back(p);
    }
    for (size_t i = 0; i < held.size(); ++i) {
        size_t k = std::size(sizes) - 1 - i;
        EXPECT_TRUE(all_bytes_are(held[i], static_cast<size_t>(sizes[k]),
                                  static_cast<unsigned char>(k + 1)))
            << "the block of " << sizes[k] << " shares bytes with another";
    }
    for (unsigned char *p : held)
        sysmem_freeptr(p);
}

TEST_F(ZepMemory, AFreedBlockIsNotFreedAgainNorHandedOutTwice)
{
    char *p = static_cast<char *>(sysmem_newptr(24));
    ASSERT_NE(p, nullptr);
    int on_stack = 0;
    sysmem_freeptr(p);
    sysmem_freeptr(p);         // dead
    sysmem_freeptr(&on_stack); // foreign
    EXPECT_EQ(console().size(), 2u) << "each refused free posts a line";
    void *a = sysmem_newptr(24);
    void *b = sysmem_newptr(24);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b) << "one block handed out twice";
    sysmem_freeptr(static_cast<char *>(a) + 16); // inside a live block: not a block
    EXPECT_EQ(console().size(), 3u);
    sysmem_freeptr(a);
    sysmem_freeptr(b);
}

// Thousands of blocks and objects, more than one slab of a size holds and
// some larger than any slab's: the ledger counts each exactly, every live one
// is told from a freed one, and a freed one's room is handed out again.
TEST_F(ZepMemory, ManyBlocksAndObjectsKeepTheLedgerExact)
{
    long blocks = zep_ledger_allocs(), objects = zep_ledger_objects();
    std::vector<void *> held;
    std::vector<t_string *> strings;
    for (int i = 0; i < 6000; ++i) {
        held.push_back(sysmem_newptr(i % 7 == 0 ? 2000 : 48));
        ASSERT_NE(held.back(), nullptr) << i;
        strings.push_back(string_new(i % 9 == 0 ? std::string(1500, 'x').c_str() : "s"));
        ASSERT_NE(strings.back(), nullptr) << i;
    }
    EXPECT_EQ(zep_ledger_allocs(), blocks + 6000);
    EXPECT_EQ(zep_ledger_objects(), objects + 6000);
    for (size_t i = 0; i < held.size(); i += 2) {
        sysmem_freeptr(held[i]);
        object_free(strings[i]);
    }
    EXPECT_EQ(zep_ledger_allocs(), blocks + 3000);
    EXPECT_EQ(zep_ledger_objects(), objects + 3000);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(object_valid(strings[i]), i % 2 ? 1 : 0) << i;
    EXPECT_TRUE(console().empty());
    sysmem_freeptr(held[0]);                           // freed before
    sysmem_freeptr(static_cast<char *>(held[1]) + 16); // inside a live one
    EXPECT_EQ(console().size(), 2u);
    EXPECT_EQ(object_free(static_cast<char *>(static_cast<void *>(strings[1])) + 8),
              ZEP_ERR_INVALID);
    void *again = sysmem_newptr(48);
    EXPECT_NE(std::find(held.begin(), held.end(), again), held.end())
        << "a freed block's room is not reused";
    sysmem_freeptr(again);
    for (size_t i = 1; i < held.size(); i += 2) {
        sysmem_freeptr(held[i]);
        object_free(strings[i]);
    }
    EXPECT_EQ(zep_ledger_allocs(), blocks);
    EXPECT_EQ(zep_ledger_objects(), objects);
}

TEST_F(ZepMemory, InstancesMadeAgainAreZeroed)
{
    constexpr size_t extra = 200;
    static t_class *c = class_new("scribbled", nullptr, nullptr,
                                  static_cast<long>(sizeof(t_object) + extra), nullptr, 0);
    ASSERT_NE(c, nullptr);
    for (int round = 0; round < 3; ++round) {
        auto *x = static_cast<t_object *>(newobject(c));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->o_magic, ZEP_MAGIC);
        unsigned char *body = reinterpret_cast<unsigned char *>(x + 1);
        EXPECT_TRUE(all_bytes_are(body, extra, 0))
            << "round " << round << ": the instance came back dirty";
        std::memset(body, 0xFF, extra);
        freeobject(x);
    }
    // The host's own objects too: a string and an array on a freed string's block.
    t_string *s = string_new("a text long enough to leave bytes behind");
    object_free(s);
    s = string_new(nullptr);
    EXPECT_STREQ(string_getptr(s), "");
    object_free(s);
    t_atomarray *aa = atomarray_new(0, nullptr);
    EXPECT_EQ(atomarray_getsize(aa), 0);
    EXPECT_EQ(atomarray_getflags(aa), 0);
    object_free(aa);
}

TEST_F(ZepMemory, TheFaultSwitchFailsAllocationsOfReusableSizes)
{
    struct Case {
        const char *what;
        std::function<bool()> make_and_free; // true when it was made
    } cases[] = {
        {"sysmem_newptr",
         [] {
             void *p = sysmem_newptr(40);
             sysmem_freeptr(p);
             return p != nullptr;
         }},
        {"string_new",
         [] {
             t_string *s = string_new("x");
             object_free(s);
             return s != nullptr;
         }},
        {"atomarray_new",
         [] {
             t_atomarray *a = atomarray_new(0, nullptr);
             object_free(a);
             return a != nullptr;
         }},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.make_and_free()) << c.what; // leaves a block of its size given back
        zep_fail_alloc_at(1);
        EXPECT_FALSE(c.make_and_free()) << c.what << " was made past the fault switch";
        EXPECT_TRUE(c.make_and_free()) << c.what << ": the switch failed more than one";
    }
}

TEST_F(ZepMemory, BlocksFromManyThreadsStayTheirOwn)
{
    constexpr int threads = 8, rounds = 20000;
    struct Block {
        unsigned char *p;
        size_t n;
        unsigned char fill;
    };
    // Every few rounds a thread leaves a block here and frees one another
    // thread left, so blocks are also freed on threads that did not make them.
    std::mutex handed_lock;
    std::vector<Block> handed;
    std::vector<int> faults(threads, 0);
    auto check_and_free = [](const Block &b) {
        bool whole = all_bytes_are(b.p, b.n, b.fill);
        sysmem_freeptr(b.p);
        return whole;
    };
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // All start together, so their allocations overlap.
            ready.fetch_add(1);
            while (ready.load() < threads)
                std::this_thread::yield();
            const auto fill = static_cast<unsigned char>(t + 1);
            std::vector<Block> mine;
            for (int i = 0; i < rounds; ++i) {
                long n = sizes[static_cast<size_t>(t + i) % std::size(sizes)];
                auto *p = static_cast<unsigned char *>(sysmem_newptr(n));
                if (!p || !all_bytes_are(p, static_cast<size_t>(n), 0)) {
                    ++faults[t];
                    continue;
                }
                std::memset(p, fill, static_cast<size_t>(n));
                mine.push_back({p, static_cast<size_t>(n), fill});
                if (mine.size() < 4)
                    continue;
                Block give = mine.back();
                mine.pop_back();
                Block take{};
                {
                    std::lock_guard<std::mutex> hold(handed_lock);
                    if (!handed.empty()) {
                        take = handed.back();
                        handed.pop_back();
                    }
                    handed.push_back(give);
                }
                if (take.p && !check_and_free(take))
                    ++faults[t];
                for (const Block &b : mine)
                    if (!check_and_free(b))
                        ++faults[t];
                mine.clear();
            }
            for (const Block &b : mine)
                if (!check_and_free(b))
                    ++faults[t];
        });
    for (auto &th : pool)
        th.join();
    for (const Block &b : handed)
        EXPECT_TRUE(check_and_free(b)) << "a block handed between threads was changed";
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t << " saw a dirty, missing or shared block";
    EXPECT_TRUE(console().empty()) << "a free was refused: " << console().front();
}

/* Sets ZEP_NO_POOL to value, or unsets it (null). */
void set_no_pool(const char *value)
{
#ifdef _WIN32
    _putenv_s("ZEP_NO_POOL", value ? value : "");
#else
    if (value)
        setenv("ZEP_NO_POOL", value, 1);
    else
        unsetenv("ZEP_NO_POOL");
#endif
}

// With ZEP_NO_POOL set, a pool keeps nothing and sizes are not rounded, so
// a memory checker sees each block as its caller asked for it; without, a
// block given back is the next one taken of its size.
TEST(ZepBlockPool, TheSwitchKeepsNothingAndRoundsNothing)
{
    const struct Case {
        const char *what;
        bool off;
    } cases[] = {{"pooled", false}, {"ZEP_NO_POOL=1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.off)
            set_no_pool("1");
        zep::BlockPool pool;
        set_no_pool(nullptr);
        EXPECT_EQ(pool.rounded(40), c.off ? 40u : 48u);
        void *p = ::operator new(pool.rounded(40));
        bool kept = pool.keep(p, 40);
        EXPECT_EQ(kept, !c.off);
        void *again = pool.take(40);
        EXPECT_EQ(again, c.off ? nullptr : p);
        ::operator delete(p);
    }
}

} // namespace
