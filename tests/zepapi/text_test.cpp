/*
 * text_test.cpp -- white space and the bounded copies.
 *
 *     ./test_zepapi --gtest_filter='ZepText.*'
 */
#include "zep_fixture.h"

#include <cstring>

namespace {

// Checks which characters count as white space, then runs the bounded copy, append and format
// functions on small buffers filled with '#'. A size is the destination's whole size including the
// terminating zero, so size 6 keeps at most five characters. Bytes from that size onward must
// still hold their mark afterwards.
class ZepText : public ZepTest {};

TEST_F(ZepText, Whitespace)
{
    for (int c : std::initializer_list<int>{' ', '\t', '\n', '\v', '\f', '\r'})
        EXPECT_TRUE(charset_isspace(c)) << c;
    // Values above 127 and a negative one stand for what a caller passes when it hands over a raw
    // char; -32 is the byte 0xE0 held in a signed char.
    for (int c : std::initializer_list<int>{'a', '0', '\0', '"', '\\', 0xA0, -32, 0x85})
        EXPECT_FALSE(charset_isspace(c)) << c;
}

// Each copy writes into a 6-byte window of a larger, marked buffer: nothing past it may change.
TEST_F(ZepText, BoundedCopiesAlwaysTerminateWithinTheirSize)
{
    struct Case {
        const char *what;
        const char *start; // text already in the buffer (strncat_zero)
        const char *src;
        long size;
        const char *want;
    } copies[] = {
        {"fits", "", "abc", 6, "abc"},       {"exactly fills", "", "abcde", 6, "abcde"},
        {"cut", "", "abcdefgh", 6, "abcde"}, {"size 1 leaves the empty text", "", "abc", 1, ""},
        {"null source", "", nullptr, 6, ""},
    };
    for (const Case &c : copies) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(strncpy_zero(buf, c.src, c.size), buf);
        EXPECT_STREQ(buf, c.want) << c.what;
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << c.what << ": byte " << i;
    }
    // The size is the whole buffer, not the room left as in strncat: "ab" plus "cdefgh" at size 6
    // becomes "abcde".
    Case appends[] = {
        {"fits", "ab", "cd", 6, "abcd"},
        {"cut", "ab", "cdefgh", 6, "abcde"},
        {"full already", "abcde", "x", 6, "abcde"},
        {"empty start", "", "xyzxyzxyz", 6, "xyzxy"},
    };
    for (const Case &c : appends) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        std::memcpy(buf, c.start, std::strlen(c.start) + 1);
        strncat_zero(buf, c.src, c.size);
        EXPECT_STREQ(buf, c.want) << c.what;
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << c.what << ": byte " << i;
    }
    // A destination with no zero in its size is cut, not run past.
    char unterminated[8];
    std::memset(unterminated, 'z', sizeof unterminated);
    // The first four bytes hold no zero, so there is no end to append at; the fourth becomes the
    // terminator and "more" is dropped.
    strncat_zero(unterminated, "more", 4);
    EXPECT_STREQ(unterminated, "zzz");
    EXPECT_EQ(unterminated[4], 'z');
    // A size of 0 writes nothing.
    char untouched = '#';
    strncpy_zero(&untouched, "a", 0);
    strncat_zero(&untouched, "a", 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(ZepText, SnprintfZeroFormatsAndCuts)
{
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // Returns the 7 characters written, not the 13 the full text needs, which is what plain
    // snprintf would return.
    EXPECT_EQ(snprintf_zero(buf, 8, "jsvelaapi_%s", "u12"), 7);
    EXPECT_STREQ(buf, "jsvelaa");
    EXPECT_EQ(buf[8], '#');
    EXPECT_EQ(snprintf_zero(buf, sizeof buf, "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(buf, "42-x");
    EXPECT_EQ(snprintf_zero(buf, 0, "abc"), 0);
    // The '4' is left from "42-x": a size of 0 changes nothing, not even the first byte.
    EXPECT_EQ(buf[0], '4');
}

} // namespace
