// The flat map and the hash mixer of the platform libraries (platform/common/flat_map.h).
#include "flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// After every step the table must hold exactly what the model holds: every
// key of the model found with its value, the size the same, and the keys
// the table lists the model's.
template <class Map>
void expect_same(const Map &map, const std::unordered_map<uint64_t, std::string> &model)
{
    ASSERT_EQ(map.size(), model.size());
    for (const auto &[k, v] : model) {
        const std::string *got = map.find(k);
        ASSERT_NE(got, nullptr) << "key " << k << " lost";
        ASSERT_EQ(*got, v) << "key " << k;
    }
    size_t listed = 0;
    map.for_each([&](uint64_t k, const std::string &v) {
        ++listed;
        auto it = model.find(k);
        ASSERT_NE(it, model.end()) << "key " << k << " listed but never added or erased";
        EXPECT_EQ(it->second, v);
    });
    EXPECT_EQ(listed, model.size());
}

// Random inserts, overwrites, erases (of present and absent keys) and look-ups
// against std::unordered_map.  The keys come from a range a few times the
// live count, so most erases hit and the probe runs that deletions close up
// are long; the shapes are the keys the tables hold: small integers, aligned
// addresses (the low bits zero) and keys spread over all 64 bits.
TEST(FlatMap, MatchesUnorderedMapUnderRandomInsertsAndErases)
{
    const struct Shape {
        const char *what;
        uint64_t range; // keys 1..range before scaling
        uint64_t scale; // multiplied by this
        size_t first;   // the table's first slots
    } shapes[] = {
        {"small integers", 64, 1, 16},
        {"aligned addresses", 600, 16, 16},
        {"page-apart addresses", 300, 4096, 256},
        {"spread keys", 2000, 0x9E3779B1u, 16},
    };
    for (const Shape &shape : shapes) {
        for (unsigned seed : {1u, 2u, 3u, 20270102u}) {
            SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed));
            std::mt19937_64 rng(seed);
            vela::FlatMap<uint64_t, std::string> map(shape.first);
            std::unordered_map<uint64_t, std::string> model;
            auto key = [&] { return (rng() % shape.range + 1) * shape.scale; };
            for (int step = 0; step < 20000; ++step) {
                uint64_t k = key();
                switch (rng() % 8) {
                case 0:
                case 1:
                case 2: { // insert or overwrite
                    std::string v = std::to_string(rng() % 1000);
                    bool added = model.count(k) == 0;
                    ASSERT_EQ(map.insert_or_assign(k, v), added) << "key " << k;
                    model[k] = v;
                    break;
                }
                case 3:
                case 4:
                case 5: // erase, present or not
                    ASSERT_EQ(map.erase(k), model.erase(k) == 1) << "key " << k;
                    break;
                case 6: // look up
                    ASSERT_EQ(map.contains(k), model.count(k) == 1) << "key " << k;
                    break;
                default: // now and then, empty it
                    if (rng() % 500 == 0) {
                        map.clear();
                        model.clear();
                    }
                }
                if (step % 16 == 0 || step > 19900) {
                    ASSERT_NO_FATAL_FAILURE(expect_same(map, model));
                }
            }
            // Erasing everything, in the model's order, leaves it empty and reusable.
            for (const auto &kv : model)
                ASSERT_TRUE(map.erase(kv.first));
            EXPECT_TRUE(map.empty());
            EXPECT_TRUE(map.insert_or_assign(key(), "again"));
            EXPECT_EQ(map.size(), 1u);
        }
    }
}

// The set form, keyed by pointers: the same against std::unordered_set,
// with the wrap-around of a run past the table's last slot made likely by a
// table that stays small.
TEST(FlatMap, AsAPointerSetMatchesUnorderedSet)
{
    static char arena[64 * 48];
    for (unsigned seed : {7u, 8u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        vela::FlatSet<const void *> set;
        std::unordered_set<const void *> model;
        for (int step = 0; step < 20000; ++step) {
            const void *p = &arena[(rng() % 48) * 64];
            if (rng() % 2)
                ASSERT_EQ(set.insert(p), model.insert(p).second);
            else
                ASSERT_EQ(set.erase(p), model.erase(p) == 1);
            ASSERT_EQ(set.size(), model.size());
            for (int i = 0; i < 48; ++i) {
                const void *q = &arena[i * 64];
                ASSERT_EQ(set.contains(q), model.count(q) == 1)
                    << "slot " << i << " at step " << step;
            }
        }
        std::set<const void *> listed;
        set.for_each([&](const void *p) { listed.insert(p); });
        EXPECT_EQ(listed, std::set<const void *>(model.begin(), model.end()));
    }
}

// The null key marks an empty slot: it is never stored, found or erased.
TEST(FlatMap, TheNullKeyIsRefused)
{
    vela::FlatSet<const void *> set;
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_FALSE(set.erase(nullptr));
    vela::FlatMap<uint64_t, int> map;
    EXPECT_FALSE(map.insert_or_assign(0, 5));
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(map.size(), 0u);
}

// The text hash: every byte and the length count (how its low bits spread is
// the symbol table's test, tests/zepapi/symbols_test.cpp).
TEST(HashBytes, EveryByteAndTheLengthCount)
{
    const std::string texts[] = {"",
                                 "a",
                                 "ab",
                                 "abc",
                                 "abcd",
                                 "abcde",
                                 "abcdefg",
                                 "abcdefgh",
                                 "abcdefghi",
                                 std::string("a\0b", 3),
                                 std::string("a\0c", 3),
                                 "jsvelaapi_u1",
                                 "jsvelaapi_u2",
                                 "jsvelaapi_u12345678"};
    std::set<uint64_t> seen;
    for (const std::string &t : texts)
        EXPECT_TRUE(seen.insert(vela::hash_bytes(t.data(), t.size())).second) << t;
    // A text of one repeated byte at each length from 1 to 40.
    for (size_t n = 1; n <= 40; ++n) {
        std::string t(n, 'x');
        EXPECT_TRUE(seen.insert(vela::hash_bytes(t.data(), t.size())).second) << n;
    }
}

} // namespace
