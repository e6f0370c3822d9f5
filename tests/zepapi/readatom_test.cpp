/*
 * readatom_test.cpp -- the atom reader's grammar as a table of cases, its
 * read positions, and its scratch-buffer bound.
 *
 *     ./test_zepapi --gtest_filter='ZepReadAtom.*'
 */
#include "zep_fixture.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Feeds texts to readatom_flags with flags 11 and compares the atoms that come out, written as
// strings, with tables of expected ones. Most cases go through read_all, which calls the reader
// until it returns 0, turns each atom into text with describe, then checks where the position
// ended and that the guard bytes are intact. The strtod comparison and the position test call the
// reader directly, since they need the raw double or the position after each single atom.
constexpr size_t guard = 64;
constexpr unsigned char guard_byte = 0xAB;

// "i:12", "f:1.5" (shortest form), "s:text".
std::string describe(const t_atom &a)
{
    // The prefix keeps atoms of different types apart when their text is the same: the word 12
    // gives "i:12", while the quoted "12" gives "s:12".
    switch (atom_gettype(&a)) {
    case ZEP_ATOM_LONG:
        return "i:" + std::to_string(atom_getlong(&a));
    case ZEP_ATOM_FLOAT: {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so 2. shows as "2", -0.0 as "-0" and 1e308 as "1e+308". It adds no terminating
        // zero, so res.ptr has to mark the end.
        auto res = std::to_chars(buf, buf + sizeof buf, atom_getfloat(&a));
        return "f:" + std::string(buf, res.ptr);
    }
    case ZEP_ATOM_SYM:
        return std::string("s:") + atom_getsym(&a)->s_name;
    default:
        return "?";
    }
}

class ZepReadAtom : public ZepTest {
protected:
    // Reads every atom of the first e bytes of text through a scratch buffer with a guard after it.
    std::vector<std::string> read_all(const char *text, int32_t e)
    {
        // The whole vector starts as guard bytes. The reader may overwrite the first
        // ZEP_READATOM_SCRATCH of them, and the 64 after that must come back unchanged.
        std::vector<char> scratch(ZEP_READATOM_SCRATCH + guard, static_cast<char>(guard_byte));
        std::vector<std::string> got;
        int32_t pos = 0;
        t_atom a;
        while (readatom_flags(scratch.data(), &text, &pos, e, &a, 11)) {
            got.push_back(describe(a));
            // Ends the loop if the reader keeps returning nonzero without moving on; otherwise
            // such a fault would hang the test instead of failing it.
            if (got.size() > 10000)
                break;
        }
        // The last call, the one that returns 0, must also have consumed trailing white space.
        // This check uses text after the loop, so it holds only while the reader advances pos and
        // leaves the pointer itself at the start of the text.
        EXPECT_EQ(pos, e_end(text, e)) << "the read position did not reach the end";
        // The cast in the comparison matters: where char is signed, a stored 0xAB reads as a
        // negative number and would never equal the unsigned guard_byte.
        for (size_t i = ZEP_READATOM_SCRATCH; i < scratch.size(); ++i)
            if (static_cast<unsigned char>(scratch[i]) != guard_byte) {
                ADD_FAILURE() << "wrote past the scratch buffer at " << i;
                break;
            }
        return got;
    }
    std::vector<std::string> read_all(const std::string &text)
    {
        // The length comes from size(), not from a search for a zero, so a text with a zero byte
        // inside it reaches the reader at its full length.
        return read_all(text.c_str(), static_cast<int32_t>(text.size()));
    }
    // Where reading must stop: e, or the first zero byte before it.
    static int32_t e_end(const char *text, int32_t e)
    {
        // For "ab\0cd" with e = 5 the zero is found at offset 2, so 2 is the answer; with e = 0
        // nothing is searched and the answer is 0.
        const void *zero = std::memchr(text, 0, static_cast<size_t>(e));
        return zero ? static_cast<int32_t>(static_cast<const char *>(zero) - text) : e;
    }
};

TEST_F(ZepReadAtom, GrammarUnderFlags11)
{
    // A word becomes a number only if all of it is one and it fits: 9223372036854775807 is the
    // largest 64-bit integer, and one more stays a symbol instead of wrapping or turning into a
    // float. Quotes or a backslash make a symbol even of digits. A quote inside a word is an
    // ordinary character. An empty quoted group is an empty symbol, but a lone backslash gives no
    // atom at all.
    struct Case {
        const char *text;
        std::vector<std::string> atoms;
    } cases[] = {
        {"", {}},
        {" \t\r\n\v\f ", {}},
        {"  lead   trail  ", {"s:lead", "s:trail"}},
        // integers
        {"12 -7 +3 007", {"i:12", "i:-7", "i:3", "i:7"}},
        {"9223372036854775807 -9223372036854775808",
         {"i:9223372036854775807", "i:-9223372036854775808"}},
        {"9223372036854775808 -9223372036854775809",
         {"s:9223372036854775808", "s:-9223372036854775809"}},
        // floats
        {"1.5 -0.25 .5 2. 1e3 1E-2 +2.5e+1 -0.0",
         {"f:1.5", "f:-0.25", "f:0.5", "f:2", "f:1000", "f:0.01", "f:25", "f:-0"}},
        {"1e-400 1e999", {"f:0", "s:1e999"}},
        // not numbers
        {"inf -inf nan NaN infinity", {"s:inf", "s:-inf", "s:nan", "s:NaN", "s:infinity"}},
        {"1e 1e+ . - + 0x10 5x 1.2.3 e5 1,5",
         {"s:1e", "s:1e+", "s:.", "s:-", "s:+", "s:0x10", "s:5x", "s:1.2.3", "s:e5", "s:1,5"}},
        // quoted groups
        {"\"a b\" c", {"s:a b", "s:c"}},
        {"\"\" x", {"s:", "s:x"}},
        {"\"12\" \"1.5\"", {"s:12", "s:1.5"}},
        {"\"open quote runs to the end", {"s:open quote runs to the end"}},
        {"\"a\"b", {"s:a", "s:b"}},
        {"a\"b c\"", {"s:a\"b", "s:c\""}},
        {"\"say \\\"hi\\\" now\"", {"s:say \"hi\" now"}},
        // escapes
        {"\\5 \\-1 a\\ b", {"s:5", "s:-1", "s:a b"}},
        {"a\\,b\\;c", {"s:a,b;c"}},
        {"\\\\", {"s:\\"}},
        {"ab\\", {"s:ab"}},
        {"\\", {}},
        {"x \\", {"s:x"}},
        {"\"unclosed\\", {"s:unclosed"}},
        // everything else
        {"jsvelaapi_u12 obs_int_val -", {"s:jsvelaapi_u12", "s:obs_int_val", "s:-"}},
        {"caf\xc3\xa9 \xff", {"s:caf\xc3\xa9", "s:\xff"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_all(c.text), c.atoms) << "text: [" << c.text << "]";
}

// Floats read as the C library's strtod reads them, to the last bit: short
// decimals (read in one pass) and those around and beyond the limits of
// that pass (15 digits, powers of ten up to 22) alike.
TEST_F(ZepReadAtom, FloatsRoundAsStrtodDoes)
{
    // Several texts sit on or beside rounding borders. 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and 1.00000000000000011102230246251565 lies just below the midpoint
    // between 1 and the next double. 1e22 is the largest power of ten that a double holds exactly,
    // so 1e23 already needs rounding.
    const char *texts[] = {
        "21.5",
        "-21.5",
        "0.1",
        "0.3",
        "-0.0",
        "+.5",
        "5.",
        "3.14159265358979",
        "123456789012345.",
        "12345678901234.5",
        "1234567890123456.",
        "0.000000123456789012345",
        "9007199254740993.0",
        "9007199254740993e0",
        "9007199254740993e-1",
        "900719925474099.3",
        "1.00000000000000011102230246251565",
        "1e22",
        "1e23",
        "-1e-22",
        "1e-23",
        "7e22",
        "8.5e21",
        "123e-24",
        "0.5e-22",
        "1.5e-7",
        "0.0000001",
        "0000000000000000000001.5",
        "1e05",
        "1e0005",
        "2e-0022",
        "1.7976931348623157e308",
        "4.9e-324",
        "2.2250738585072014e-308",
        "0.0e999",
    };
    char scratch[ZEP_READATOM_SCRATCH];
    for (const char *text : texts) {
        const char *p = text;
        int32_t pos = 0;
        t_atom a;
        // Fatal on failure, because the atom is not initialised here and means nothing unless the
        // reader returned 1.
        ASSERT_EQ(
            readatom_flags(scratch, &p, &pos, static_cast<int32_t>(std::strlen(text)), &a, 11), 1)
            << text;
        ASSERT_EQ(atom_gettype(&a), ZEP_ATOM_FLOAT) << text;
        double want = std::strtod(text, nullptr);
        double got = atom_getfloat(&a);
        // Compares bytes rather than values: with == a lost sign would pass, since -0.0 equals
        // 0.0.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << text << ": read " << describe(a) << ", strtod gives " << want;
    }
}

// Beyond the double range: too large is a symbol, too small the zero of its
// sign, whatever the digits' length; where the leading digit stands decides,
// not how many digits there are before or after the point.
TEST_F(ZepReadAtom, FloatsBeyondTheDoubleRange)
{
    // This is 1e-331: 330 zeros after the point, then the 1. With "e2" added it is 1e-329, still
    // far below half the least subnormal, so it reads as zero.
    const std::string tiny = "0." + std::string(330, '0') + "1";
    // Digits and exponent have to be weighed together. 100000e-330 is 1e-325 and becomes zero,
    // while 0.001e312 is 1e309, too large, and 0.0001e312 is 1e308, which fits although its
    // exponent alone looks out of range.
    struct Case {
        std::string text;
        std::string atom;
    } cases[] = {
        {"1e-400", "f:0"},
        {"-1e-400", "f:-0"},
        {"+1e-400", "f:0"},
        {"2.4703282292062327e-324", "f:0"},      // just under half the least subnormal
        {"2.4703282292062328e-324", "f:5e-324"}, // just over it
        {tiny, "f:0"},
        {"-" + tiny + "e2", "f:-0"},
        {"1e-99999999999999999999", "f:0"},
        {"100000e-330", "f:0"},
        {"123456789012345678901234567890e-360", "f:0"},
        {"1e309", "s:1e309"},
        {"-1e309", "s:-1e309"},
        {"1.7976931348623159e308", "s:1.7976931348623159e308"},
        {"0.001e312", "s:0.001e312"},
        {"1e99999999999999999999", "s:1e99999999999999999999"},
        {"0.0001e312", "f:1e+308"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_all(c.text), std::vector<std::string>{c.atom}) << "text: [" << c.text << "]";
}

TEST_F(ZepReadAtom, StopsAtTheLengthOrAZeroByte)
{
    // The length may cut a word in two, and what is left is read as if it were the whole word:
    // four bytes of "12 34" give 12 and 3.
    EXPECT_EQ(read_all("abc def", 3), (std::vector<std::string>{"s:abc"}));
    EXPECT_EQ(read_all("12 34", 4), (std::vector<std::string>{"i:12", "i:3"}));
    EXPECT_EQ(read_all(std::string("ab\0cd", 5)), (std::vector<std::string>{"s:ab"}));
    EXPECT_EQ(read_all("anything", 0), (std::vector<std::string>{}));
}

TEST_F(ZepReadAtom, PositionMovesJustPastEachAtom)
{
    // The offsets are a word at 0 to 1, a quoted group at 4 to 8, the digit at 9 and two spaces up
    // to 12. So the positions after the atoms are 2, 9 (past the closing quote) and 10, and the
    // final call, which finds no atom, moves on to 12.
    const char *text = "ab  \"c d\"7  ";
    char scratch[ZEP_READATOM_SCRATCH];
    int32_t pos = 0;
    const int32_t e = static_cast<int32_t>(std::strlen(text));
    t_atom a;
    std::vector<int32_t> after;
    while (readatom_flags(scratch, &text, &pos, e, &a, 11))
        after.push_back(pos);
    EXPECT_EQ(after, (std::vector<int32_t>{2, 9, 10}));
    EXPECT_EQ(pos, e);
    // Starting again at the end, or before the start, is harmless.
    EXPECT_EQ(readatom_flags(scratch, &text, &pos, e, &a, 11), 0);
    // A negative position counts as the start of the text, so the first word is read again.
    pos = -5;
    ASSERT_EQ(readatom_flags(scratch, &text, &pos, e, &a, 11), 1);
    EXPECT_EQ(atom_getsym(&a), gensym("ab"));
    // Without a scratch buffer or an atom to fill, the reader reports no atom, even though there
    // is still text to read after "ab".
    EXPECT_EQ(readatom_flags(nullptr, &text, &pos, e, &a, 11), 0);
    EXPECT_EQ(readatom_flags(scratch, &text, &pos, e, nullptr, 11), 0);
}

TEST_F(ZepReadAtom, WordsLongerThanTheScratchBufferAreReadWholeWithoutWritingPastIt)
{
    const size_t room = ZEP_READATOM_SCRATCH - 1;
    const std::string word(100 * 1024, 'x');
    // The sizes place the hard spot on purpose. With room - 1 letters before the escapes, b takes
    // the last place of the room, c the buffer's final byte and d the first one beyond it. The
    // long float is 1e-40001 times 1e40001, exactly 1, so neither its zeros nor its exponent may
    // be judged alone.
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> atoms;
    } cases[] = {
        {"100 KB word", word, {"s:" + word}},
        {"100 KB word then more", word + " 5", {"s:" + word, "i:5"}},
        {"100 KB quoted group with spaces",
         "\"" + std::string(50000, ' ') + word + "\" 6",
         {"s:" + std::string(50000, ' ') + word, "i:6"}},
        {"an unclosed long group runs to the end", "\"" + word, {"s:" + word}},
        {"a long run of digits is the number it spells", std::string(40000, '0') + "17", {"i:17"}},
        {"a long float", "0." + std::string(40000, '0') + "1e40001", {"f:1"}},
        {"digits past 64 bits are a symbol, however long",
         std::string(40000, '9'),
         {"s:" + std::string(40000, '9')}},
        {"escapes around the buffer's end",
         std::string(room - 1, 'a') + "\\b\\c\\d",
         {"s:" + std::string(room - 1, 'a') + "bcd"}},
        {"an escaped long word is a symbol",
         "\\1" + std::string(room + 5, '2'),
         {"s:1" + std::string(room + 5, '2')}},
        {"a word of exactly the buffer's room",
         std::string(room, 'y') + " z",
         {"s:" + std::string(room, 'y'), "s:z"}},
        {"a NUL ends a long word", word + std::string("\0tail", 5), {"s:" + word}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_all(c.text), c.atoms) << c.what;
}

} // namespace
