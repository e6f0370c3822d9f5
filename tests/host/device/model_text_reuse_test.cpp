/*
 * model_text_reuse_test.cpp -- the device's quick paths give the text of the
 * general ones: floats written without the shortest-form search, and words
 * split into a Words that already holds the words of an earlier text.
 *
 *     EXPECT_EQ(zhost::format_float(21.5), reference_float(21.5));   // "21.5"
 *     zhost::Words w; zhost::split_words("a b c", w); zhost::split_words("d", w);   // d
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "model_text.h"

namespace {

/* A float as the device has always written it: the shortest form std::to_chars
 * gives, with ".0" before any exponent when it has no point. */
std::string reference_float(double d)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (s.find_first_of(".na") != std::string::npos)
        return s;
    size_t e = s.find('e');
    s.insert(e == std::string::npos ? s.size() : e, ".0");
    return s;
}

TEST(FloatText, KnownValuesKeepTheirText)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {22.0, "22.0"},
        {-7.0, "-7.0"},
        {99999.0, "99999.0"},
        {10000.0, "10000.0"},
        {100000.0, "1.0e+05"},
        {120000.0, "120000.0"},
        {123456.0, "123456.0"},
        {21.5, "21.5"},
        {-21.5, "-21.5"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {0.25, "0.25"},
        {0.001, "0.001"},
        {0.0001, "1.0e-04"},
        {0.0015, "0.0015"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.123456, "123456789.123456"},
        {999999999.5, "999999999.5"},
        {1e9 + 0.5, "1000000000.5"},
        {9.999999, "9.999999"},
        {9.9999999, "9.9999999"},
        {1e21, "1.0e+21"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5.0e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zhost::format_float(c.value), c.text);
        EXPECT_EQ(zhost::AtomText().number(c.value).str(), c.text);
    }
    EXPECT_EQ(zhost::format_float(std::nan("")), reference_float(std::nan("")));
}

/* Values with few decimals (the quick path), their neighbours one ulp away
 * (which need all their digits) and arbitrary doubles over many magnitudes
 * are written exactly as the shortest-form search writes them. */
TEST(FloatText, QuickPathAgreesWithTheShortestForm)
{
    std::mt19937_64 rng(20261231);
    auto check = [&](double d) {
        for (double v : {d, -d, std::nextafter(d, 0.0), std::nextafter(d, 2 * d + 1)}) {
            std::string want = reference_float(v);
            ASSERT_EQ(zhost::format_float(v), want) << "for " << want;
        }
    };
    const double scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
    for (int k = 0; k < 8; ++k) {
        std::uniform_int_distribution<int64_t> digits(0, 2'000'000'000'000'000);
        for (int i = 0; i < 4000; ++i) {
            int64_t m = digits(rng) >> (rng() % 40); /* small and large magnitudes alike */
            check(static_cast<double>(m) / scale[k]);
        }
    }
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        uint64_t b = bits(rng);
        double d;
        static_assert(sizeof d == sizeof b);
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d))
            check(d);
    }
}

/* Words read as numbers give the double std::from_chars gives, bit for bit
 * (the sign of zero too): plain decimals of up to fifteen digits wherever
 * their point falls, and the forms around them that the quick path leaves
 * to from_chars. */
TEST(NumberText, PlainDecimalsReadAsFromCharsReadsThem)
{
    auto check = [](const std::string &word) {
        double want = 0, got = 0;
        std::string_view w = word[0] == '+' ? std::string_view(word).substr(1) : word;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), want);
        ASSERT_TRUE(ec == std::errc() && end == w.data() + w.size()) << word;
        ASSERT_TRUE(zhost::parse_number(word, got)) << word;
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << word << ": " << got << " != " << want;
    };
    for (const char *w : {"0",
                          "-0",
                          "0.0",
                          "-0.0",
                          "22",
                          "+22",
                          "-1.25",
                          "0.1",
                          "0.3",
                          "5.",
                          "-5.",
                          ".5",
                          "-.5",
                          "007.50",
                          "999999999999999",
                          "9999999999999999",
                          "0.000000000000001",
                          "0.0000000000000001",
                          "123456789012345.6",
                          "1.7976931348623157",
                          "2.2250738585072014",
                          "9007199254740993",
                          "1e3",
                          "1.5e-7"})
        check(w);
    std::mt19937_64 rng(20261231);
    for (int i = 0; i < 50000; ++i) {
        int digits = 1 + static_cast<int>(rng() % 17);
        std::string word = rng() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            word.push_back(static_cast<char>('0' + rng() % 10));
        size_t body = word[0] == '-' ? 1 : 0;
        if (rng() % 4 != 0)
            word.insert(body + 1 + rng() % digits, 1, '.');
        if (word.back() == '.')
            word.push_back('0');
        check(word);
    }
    for (const char *w : {"", "-", ".", "-.", "1..2", "1.2.3", "--1", "1-", "0x10", "1,5"}) {
        double d = 0;
        EXPECT_FALSE(zhost::parse_number(w, d)) << w;
    }
}

/* One Words refilled with text after text holds what a fresh split gives,
 * whether the new text has more words, fewer, or words of another length. */
TEST(WordsReuse, RefilledWordsMatchAFreshSplit)
{
    const char *texts[] = {
        "garden beds 0",
        "temperature",
        "name \"Kitchen Garden\" and a long tail of words to grow the buffer",
        "",
        "a  b",
        "say &quot;hi&quot; \"open to the end",
        "x",
        "a ",
        "\"\"",
        "one two three four five six seven eight nine ten eleven twelve",
        "short",
    };
    zhost::Words reused;
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        zhost::Words fresh;
        zhost::split_words(t, fresh);
        zhost::split_words(t, reused);
        EXPECT_EQ(reused, fresh);
    }
}

} // namespace
