/*
 * readatom.cpp -- the atom reader: one atom at a time from a text.
 *
 *     char scratch[ZEP_READATOM_SCRATCH]; int32_t pos = 0; t_atom a;
 *     while (readatom_flags(scratch, &text, &pos, (int32_t)strlen(text), &a, 11)) use(&a);
 *
 * Grammar (flags 11; the flags select nothing else, every value reads so):
 *
 *   text   := space* (atom space*)*
 *   space  := a character charset_isspace accepts: space, tab, LF, VT, FF, CR
 *   atom   := group | word
 *   group  := '"' (escape | any character but '"')* ('"' | end of text)
 *   word   := (escape | any character but a space)+
 *   escape := '\' c      -- c is taken as it is; a '\' at the very end is dropped
 *
 * The text ends at position e or at its first zero byte, whichever comes first.
 * A '"' starts a group only where an atom starts; inside a word it is an
 * ordinary character (`a"b` is the symbol a"b).  A group ends the atom at its
 * closing quote, so `"a"b` reads as the two symbols a and b; an unclosed
 * group runs to the end of the text.
 *
 * What an atom gives:
 *   group                           symbol of its contents, quotes removed ("" -> empty symbol)
 *   word  [+-]?[0-9]+               integer, when it fits 64 bits
 *   word  [+-]?(D+ '.' D* | '.' D+) ([eE][+-]?D+)?  or  [+-]?D+ [eE][+-]?D+
 *                                   float, unless it overflows a double (D is a digit;
 *                                   one too small for a double reads as 0 or a subnormal)
 *   any other word                  symbol: "inf", "nan", "0x10", "1e", "5x", an integer beyond
 *                                   64 bits, a float beyond the double range
 *   a word holding an escape        symbol, always (`\5` is the symbol 5)
 *
 * Length: a word or group of any length is read whole.  Its text is built in
 * outstr (ZEP_READATOM_SCRATCH bytes) while it fits, and a longer one goes
 * on in a heap buffer (outstr then holds its first ZEP_READATOM_SCRATCH - 1
 * bytes, which mean nothing to the caller).  Nothing is ever written past
 * outstr.
 *
 * Result: 1 with *ap set and *n moved just past the atom; 0 when no atom is
 * left (only spaces, or a lone trailing backslash), with *n at the end.
 */
#include "host.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t max_text = ZEP_READATOM_SCRATCH - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A character a word takes as it is: not a space, the text's end nor an escape.
constexpr bool word_char(char ch)
{
    unsigned char c = static_cast<unsigned char>(ch);
    return c > ' ' ? c != '\\' : c != '\0' && !zep::is_space(c);
}

// A character a group takes as it is: not its closing quote, the text's end nor an escape.
constexpr bool group_char(char c) { return c != '"' && c != '\\' && c != '\0'; }

// The same two tests as tables by byte: one load per character in the copying loop.
struct RunTables {
    bool word[256];
    bool group[256];
};

constexpr RunTables make_run_tables()
{
    RunTables t{};
    for (int c = 0; c < 256; ++c) {
        t.word[c] = word_char(static_cast<char>(c));
        t.group[c] = group_char(static_cast<char>(c));
    }
    return t;
}

constexpr RunTables run_tables = make_run_tables();

/*
 * Copies the run of characters from s[i] on that `plain` takes as they are,
 * while outstr has room, moving i and len past it.  The nearer of the
 * text's end and the buffer's is worked out once, so each character costs
 * one bound and one table test; i <= e on entry.
 */
void copy_run(const char *s, int32_t &i, int32_t e, char *outstr, size_t &len, const bool *plain)
{
    size_t room = max_text - len;
    size_t avail = static_cast<size_t>(e - i);
    size_t n = avail < room ? avail : room;
    const char *from = s + i;
    char *to = outstr + len;
    size_t k = 0;
    while (k < n && plain[static_cast<unsigned char>(from[k])]) {
        to[k] = from[k];
        ++k;
    }
    i += static_cast<int32_t>(k);
    len += k;
}

// [+-]?[0-9]+ within 64 bits.
bool read_integer(const char *s, size_t len, t_atom_long *out)
{
    size_t i = (len > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == len)
        return false;
    for (size_t k = i; k < len; ++k)
        if (!is_digit(s[k]))
            return false;
    // from_chars takes a leading '-' but not a '+'.
    const char *first = s[0] == '+' ? s + 1 : s;
    auto res = std::from_chars(first, s + len, *out);
    return res.ec == std::errc() && res.ptr == s + len;
}

// Checks the float shape of the grammar: digits with a '.', and/or an exponent.
bool float_shaped(const char *s, size_t len)
{
    size_t i = (len > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t int_digits = 0, frac_digits = 0;
    bool dot = false, exponent = false;
    while (i < len && is_digit(s[i])) {
        ++i;
        ++int_digits;
    }
    if (i < len && s[i] == '.') {
        dot = true;
        ++i;
        while (i < len && is_digit(s[i])) {
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0)
        return false;
    if (i < len && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < len && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exp_digits = 0;
        while (i < len && is_digit(s[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return false;
        exponent = true;
    }
    return i == len && (dot || exponent);
}

/*
 * Whether a float-shaped text (float_shaped) stands for a magnitude below 1:
 * where its first nonzero digit stands, shifted by its exponent.  Only
 * texts whose digits are not all zero are asked.  The exponent saturates,
 * so a text of any length decides right.
 */
bool below_one(const char *s, size_t len)
{
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    while (i < len && s[i] == '0')
        ++i;
    int64_t place = 0; // the power of ten of the first nonzero digit, before the exponent
    if (i < len && is_digit(s[i])) {
        for (; i < len && is_digit(s[i]); ++i)
            ++place;
        --place;
    } else if (i < len && s[i] == '.') {
        for (++i; i < len && s[i] == '0'; ++i)
            --place;
        --place;
    }
    while (i < len && s[i] != 'e' && s[i] != 'E')
        ++i;
    int64_t exponent = 0;
    if (i < len) {
        ++i;
        bool negative = i < len && s[i] == '-';
        if (i < len && (s[i] == '+' || s[i] == '-'))
            ++i;
        for (; i < len && exponent < 1000000000; ++i)
            exponent = exponent * 10 + (s[i] - '0');
        exponent = negative ? -exponent : exponent;
    }
    return place + exponent < 0;
}

/*
 * The common case of a float, in one pass: the float shape with at most 15
 * digits (so the digits as an integer m are exact in a double) and a power
 * of ten 10^k, |k| <= 22 (exact too).  Then m * 10^k or m / 10^-k is one
 * correctly rounded operation, the same double strtod gives.  read_number
 * has read the integer digits already: `digits` is their value (when there
 * are at most 15 of them), `count` how many, and s[i] what follows them.
 * True with *out set for such a text; other texts (more digits, larger
 * exponents, other shapes) are left to read_float.  The module reads a
 * number from nearly every reply.
 */
bool read_plain_float(const char *s, size_t len, size_t i, uint64_t digits, size_t count,
                      double *out)
{
    int frac = 0;
    bool dot = false;
    if (i < len && s[i] == '.') {
        dot = true;
        for (++i; i < len && is_digit(s[i]); ++i, ++count, ++frac)
            digits = digits * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    // A digit count past 15 may also have overflowed `digits`: not decided here.
    if (count == 0 || count > 15)
        return false;
    int exponent = 0;
    if (i < len && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = i < len && s[i] == '-';
        if (i < len && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exp_digits = 0;
        for (; i < len && is_digit(s[i]) && exp_digits < 4; ++i, ++exp_digits)
            exponent = exponent * 10 + (s[i] - '0');
        if (exp_digits == 0 || exp_digits == 4)
            return false;
        exponent = negative ? -exponent : exponent;
        dot = true; // an exponent makes a float as a '.' does
    }
    if (i != len || !dot)
        return false;
    int k = exponent - frac;
    if (k < -22 || k > 22)
        return false;
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double m = static_cast<double>(digits);
    double value = k < 0 ? m / powers[-k] : m * powers[k];
    *out = s[0] == '-' ? -value : value;
    return true;
}

// A float of any length and exponent the plain path declined, or false.
bool read_float(const char *s, size_t len, double *out)
{
    if (!float_shaped(s, len))
        return false;
    // from_chars rounds as strtod does, subnormals included, and needs no
    // locale.  It takes no leading '+'.  It refuses a value out of the double
    // range either way: one too large is a symbol, one too small is the zero
    // of its sign, as strtod reads it.
    const char *first = s[0] == '+' ? s + 1 : s;
    double value = 0;
    auto res = std::from_chars(first, s + len, value);
    if (res.ec == std::errc::result_out_of_range && res.ptr == s + len && below_one(s, len)) {
        *out = s[0] == '-' ? -0.0 : 0.0;
        return true;
    }
    if (res.ec != std::errc() || res.ptr != s + len || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

/*
 * The integer or float a word (len > 0 bytes, 0-terminated) spells, set in
 * *ap; false when it spells neither and is a symbol.  The sign and the
 * integer digits are read once, for either.
 */
bool read_number(const char *s, size_t len, t_atom *ap)
{
    size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t i = start;
    uint64_t digits = 0; // wraps past 19 digits; used only for 18 or fewer
    for (; i < len && is_digit(s[i]); ++i)
        digits = digits * 10 + static_cast<uint64_t>(s[i] - '0');
    size_t count = i - start;
    if (i == len) {
        if (count == 0)
            return false; // a lone sign
        t_atom_long integer;
        if (count <= 18) {
            // Below 10^18: fits 64 bits either way.
            integer = static_cast<t_atom_long>(digits);
            atom_setlong(ap, s[0] == '-' ? -integer : integer);
            return true;
        }
        if (!read_integer(s, len, &integer))
            return false; // beyond 64 bits: a symbol
        atom_setlong(ap, integer);
        return true;
    }
    double real;
    if (!read_plain_float(s, len, i, digits, count, &real) && !read_float(s, len, &real))
        return false;
    atom_setfloat(ap, real);
    return true;
}

} // namespace

extern "C" {

short readatom_flags(char *outstr, const char **text, int32_t *n, int32_t e, t_atom *ap,
                     int32_t flags)
{
    (void)flags;
    if (!outstr || !text || !*text || !n || !ap)
        return 0;
    const char *s = *text;
    int32_t i = *n < 0 ? 0 : *n;
    auto at_end = [&](int32_t k) { return k >= e || s[k] == '\0'; };

    while (!at_end(i) && zep::is_space(static_cast<unsigned char>(s[i])))
        ++i;
    if (at_end(i)) {
        *n = i;
        return 0;
    }

    size_t len = 0;
    bool escaped = false, group = false;
    std::string longer; // the whole text once it outgrows outstr
    auto put = [&](char c) {
        if (len < max_text) {
            outstr[len++] = c;
            return;
        }
        if (longer.empty())
            longer.assign(outstr, len);
        longer.push_back(c);
    };
    // Past outstr's room, the run of characters `plain` takes goes on in longer.
    auto put_run = [&](const bool *plain) {
        if (len < max_text)
            return;
        int32_t k = i;
        while (k < e && plain[static_cast<unsigned char>(s[k])])
            ++k;
        if (k == i)
            return;
        if (longer.empty())
            longer.assign(outstr, len);
        longer.append(s + i, static_cast<size_t>(k - i));
        i = k;
    };
    // An escape: the next character as it is, or nothing when the text ends.
    auto take_escape = [&]() {
        escaped = true;
        if (!at_end(i + 1)) {
            put(s[i + 1]);
            i += 2;
        } else {
            i += 1;
        }
    };

    // Each loop below first copies a run of ordinary characters while there
    // is room, testing each once, and only then looks at what stopped it: the
    // module reads a reply's every word through here.
    if (s[i] == '"') {
        group = true;
        ++i;
        for (;;) {
            copy_run(s, i, e, outstr, len, run_tables.group);
            put_run(run_tables.group);
            if (at_end(i))
                break;
            if (s[i] == '"') {
                ++i;
                break;
            }
            if (s[i] == '\\')
                take_escape();
            else
                put(s[i++]);
        }
    } else {
        for (;;) {
            copy_run(s, i, e, outstr, len, run_tables.word);
            put_run(run_tables.word);
            if (at_end(i) || zep::is_space(static_cast<unsigned char>(s[i])))
                break;
            if (s[i] == '\\')
                take_escape();
            else
                put(s[i++]);
        }
        if (len == 0) {
            // The word was a lone backslash at the very end: nothing to give.
            *n = i;
            return 0;
        }
    }
    outstr[len] = '\0';
    *n = i;

    // longer is 0-terminated too, as read_number needs.
    const char *text_of = longer.empty() ? outstr : longer.c_str();
    size_t size = longer.empty() ? len : longer.size();
    if (!group && !escaped && read_number(text_of, size, ap))
        return 1;
    atom_setsym(ap, zep::symbol_of(std::string_view(text_of, size)));
    return 1;
}

} // extern "C"
