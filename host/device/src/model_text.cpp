/*
 * model_text.cpp -- the device's one tokenizer for request texts and its one
 * writer for reply and notification texts (see model_text.h).
 *
 *     zhost::Words w; zhost::split_words("obj_set name \"New Name\"", w);
 *     std::string reply = zhost::AtomText().word(w[2]).take();   // "\"New Name\""
 */
#include "model_text.h"

#include <cstdio>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zhost {

namespace {

constexpr std::string_view kQuotEntity = "&quot;";

/*
 * Appends the word that starts at p to word and gives where it stopped: at
 * the unquoted space that ends it, or at the end of the text.
 */
const char *read_word(const char *p, std::string &word)
{
    bool quoted = false;
    for (;;) {
        size_t run = std::strcspn(p, " \"&"); /* ordinary characters, copied at once */
        word.append(p, run);
        p += run;
        char c = *p;
        if (c == '\0')
            return p;
        if (c == '&' && std::strncmp(p, kQuotEntity.data(), kQuotEntity.size()) == 0) {
            word.push_back('"');
            p += kQuotEntity.size();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            return p;
        else
            word.push_back(c);
        ++p;
    }
}

} // namespace

/* The strings already in out are refilled in place rather than made anew, so
 * a caller that keeps one Words for many texts allocates nothing once its
 * words have grown to size. */
void split_words(const char *text, Words &out)
{
    size_t n = 0;
    if (text != nullptr && *text != '\0') {
        out.reserve(4); /* most requests have a few words */
        for (const char *p = text;; ++p) {
            if (n == out.size())
                out.emplace_back();
            else
                out[n].clear();
            p = read_word(p, out[n++]);
            if (*p == '\0')
                break;
        }
    }
    out.resize(n);
}

std::string join_words(const Words &words, size_t from)
{
    std::string s;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from)
            s.push_back(' ');
        s += words[i];
    }
    return s;
}

bool parse_integer(std::string_view word, int64_t &out)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.front() == '+')
        return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

namespace {

constexpr double kPow10Exact[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr size_t kPlainDigits = 15; /* below 2^53: every such integer is an exact double */

/*
 * A plain decimal ("22", "-1.25", "0.5"): an optional minus, digits, and a
 * point between digits, fifteen digits at most.  Its digits M and its k
 * decimals give M / 10^k, where both are exact doubles: the division,
 * correctly rounded, is the double nearest the decimal, the one from_chars
 * gives, without its general search.  False for any other word, which
 * from_chars reads.
 */
bool plain_decimal(std::string_view word, double &out)
{
    size_t at = !word.empty() && word.front() == '-' ? 1 : 0;
    if (at == word.size() || word.size() - at > kPlainDigits + 1)
        return false;
    uint64_t m = 0;
    size_t digits = 0, point = 0; /* point: where the point is, 0 when none */
    for (size_t i = at; i < word.size(); ++i) {
        char c = word[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        } else if (c == '.' && point == 0 && i > at && i + 1 < word.size()) {
            point = i;
        } else {
            return false;
        }
    }
    if (digits > kPlainDigits)
        return false;
    double d = static_cast<double>(m) / kPow10Exact[point == 0 ? 0 : word.size() - point - 1];
    out = at == 1 ? -d : d;
    return true;
}

} // namespace

bool parse_number(std::string_view word, double &out)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.front() == '+')
        return false;
    if (plain_decimal(word, out))
        return true;
    /* from_chars also reads "inf" and "nan"; only digits make a number here. */
    char c = word.front() == '-' && word.size() > 1 ? word[1] : word.front();
    if (!(c >= '0' && c <= '9') && c != '.')
        return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

namespace {

constexpr int kMaxDecimals = 6;
constexpr double kPow10[kMaxDecimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
constexpr uint64_t kPow10Int[kMaxDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr size_t kFloatChars =
    32; /* the longest shortest form, "-2.2250738585072014e-308", and ".0" */

/*
 * The values replies carry most (0, small integers, a few decimals) written
 * without the general shortest-form search, which costs far more than the
 * rest of a reply; 0 for any other value.  The text is the one the general
 * path gives:
 *  - an integer below 1e5 (and zero, either sign) is written in plain digits,
 *    never shorter as "De+XX";
 *  - for 0.1 <= |d| < 1e9 and k = 1..6 decimals, |d| * 10^k < 2^50: the
 *    decimals within half an ulp of d are less than 1/8 apart from the
 *    product in units of 10^-k and the product's own rounding is below 1/16,
 *    so the rounded product M is the only k-decimal candidate, and M / 10^k
 *    (both exact, the division correctly rounded) equals d exactly when the
 *    text "M e-k" reads back as d.  The first k that reads back has the
 *    fewest significant digits, no trailing zero, and plain decimals are
 *    shorter than the exponent form for every such value.
 */
size_t short_float_chars(double d, char *buf)
{
    double a = std::fabs(d);
    if (!(a < 1e9))
        return 0; /* also nan */
    char *p = buf;
    if (std::signbit(d))
        *p++ = '-';
    /* Truncated and rounded through integers rather than with the library's
     * trunc and round, which are calls: below 1e9 the conversion truncates
     * exactly, and for 1 <= a * 10^k < 2^50 the sum a * 10^k + 0.5 is rounded
     * by less than its distance to the next integer, so it truncates to
     * round(a * 10^k). */
    uint64_t whole = static_cast<uint64_t>(a);
    if (static_cast<double>(whole) == a) {
        if (a >= 1e5)
            return 0;
        p = std::to_chars(p, buf + kFloatChars, whole).ptr;
        *p++ = '.';
        *p++ = '0';
        return static_cast<size_t>(p - buf);
    }
    if (a < 0.1)
        return 0;
    for (int k = 1; k <= kMaxDecimals; ++k) {
        uint64_t digits = static_cast<uint64_t>(a * kPow10[k] + 0.5);
        if (static_cast<double>(digits) / kPow10[k] != a)
            continue;
        p = std::to_chars(p, buf + kFloatChars, digits / kPow10Int[k]).ptr;
        *p++ = '.';
        uint64_t frac = digits % kPow10Int[k];
        for (int i = k - 1; i >= 0; --i, frac /= 10)
            p[i] = static_cast<char>('0' + frac % 10);
        return static_cast<size_t>(p + k - buf);
    }
    return 0;
}

/* d as format_float writes it, into buf (kFloatChars); its length. */
size_t float_chars(double d, char *buf)
{
    if (size_t n = short_float_chars(d, buf))
        return n;
    auto [end, ec] = std::to_chars(buf, buf + kFloatChars, d);
    if (ec != std::errc()) {
        std::memcpy(buf, "0.0", 3);
        return 3;
    }
    std::string_view s(buf, static_cast<size_t>(end - buf));
    if (s.find_first_of(".na") != std::string_view::npos)
        return s.size(); /* has a point, or inf/nan */
    size_t e = std::min(s.find('e'), s.size());
    std::memmove(buf + e + 2, buf + e, s.size() - e);
    buf[e] = '.';
    buf[e + 1] = '0';
    return s.size() + 2;
}

} // namespace

std::string format_float(double d)
{
    char buf[kFloatChars];
    return std::string(buf, float_chars(d, buf));
}

/* Copies the runs between quotes at once: most words have none. */
void append_entity_quoted(std::string &out, std::string_view text)
{
    for (size_t at; (at = text.find('"')) != std::string_view::npos; text.remove_prefix(at + 1)) {
        out.append(text.data(), at);
        out += kQuotEntity;
    }
    out += text;
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8_to_latin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0, n = utf8.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < n) {
        unsigned char c = at(i);
        size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
        for (size_t k = 1; k < len; ++k)
            if (i + k >= n || (at(i + k) & 0xC0) != 0x80)
                len = 1;
        if (len == 1) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned long code = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k)
            code = code << 6 | (at(i + k) & 0x3F);
        i += len;
        if (code <= 0xFF) {
            out += static_cast<char>(code);
            continue;
        }
        char unit[16];
        if (code >= 0x10000)
            std::snprintf(unit, sizeof unit, "\\u%04lX\\u%04lX", 0xD800 + ((code - 0x10000) >> 10),
                          0xDC00 + ((code - 0x10000) & 0x3FF));
        else
            std::snprintf(unit, sizeof unit, "\\u%04lX", code);
        out += unit;
    }
    return out;
}

AtomText &AtomText::word(std::string_view w)
{
    sep();
    bool wrap = w.empty() || w.find(' ') != std::string_view::npos;
    if (wrap)
        s_.push_back('"');
    append_entity_quoted(s_, w);
    if (wrap)
        s_.push_back('"');
    return *this;
}

AtomText &AtomText::raw(std::string_view w)
{
    sep();
    s_ += w;
    return *this;
}

AtomText &AtomText::number(int64_t n)
{
    sep();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    s_.append(buf, ec == std::errc() ? end : buf);
    return *this;
}

AtomText &AtomText::number(double d)
{
    sep();
    char buf[kFloatChars];
    s_.append(buf, float_chars(d, buf));
    return *this;
}

} // namespace zhost
