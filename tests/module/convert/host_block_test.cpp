/*
 * host_block_test.cpp -- velaapi_newblock, the module's one way to size a
 * host block: sizes that reach 2^31 bytes (or overflow) are refused without
 * asking the host, so 64-bit Linux, where the host's long size is 64 bits,
 * refuses what 64-bit Windows must.
 *
 *     char *buf = (char *)velaapi_newblock(len + 1, 1);
 */
#include <cstdint>
#include <cstring>

#include "convert_fixture.h"

namespace convert_test {
namespace {

struct BlockCase {
    size_t count;
    size_t size;
    bool host_asked; /* the size fits below 2^31: the host is asked (and here made to fail) */
};

TEST(HostBlock, SizesFromTwoToTheThirtyOneAreRefusedWithoutAskingTheHost)
{
    const size_t limit = (size_t)INT32_MAX; /* 2^31 - 1, the largest block asked for */
    const BlockCase cases[] = {
        {limit, 1, true},
        {limit + 1, 1, false},
        {limit / 16, 16, true},
        {limit / 16 + 1, 16, false}, /* 2^31 bytes of atoms */
        {SIZE_MAX, 2, false},        /* the product overflows */
        {2, SIZE_MAX / 2 + 1, false},
    };
    for (const BlockCase &c : cases) {
        LedgerMark mark;
        long before = zep_alloc_count();
        zep_fail_alloc_at(1); /* never really take gigabytes */
        void *block = velaapi_newblock(c.count, c.size);
        zep_fail_alloc_at(0);
        EXPECT_EQ(block, nullptr) << c.count << " x " << c.size;
        EXPECT_EQ(zep_alloc_count() - before, c.host_asked ? 1 : 0) << c.count << " x " << c.size;
        mark.expect_balanced();
    }
}

TEST(HostBlock, GivesAZeroFilledBlockOfCountTimesSize)
{
    LedgerMark mark;
    unsigned char *block = (unsigned char *)velaapi_newblock(3, sizeof(t_atom));
    ASSERT_NE(block, nullptr);
    unsigned char zeros[3 * sizeof(t_atom)] = {};
    EXPECT_EQ(std::memcmp(block, zeros, sizeof zeros), 0);
    block[sizeof zeros - 1] = 1; /* the whole block is the caller's */
    sysmem_freeptr(block);
    mark.expect_balanced();
}

} // namespace
} // namespace convert_test
