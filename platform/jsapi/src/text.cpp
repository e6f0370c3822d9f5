/*
 * text.cpp -- C strings and the engine's characters.  A C string the host
 * hands the API (script bytes, JS_NewStringCopyN/Z, names) and one the API
 * hands back (JS_EncodeString and friends, reporters' messages, stacks) is
 * Latin-1, one byte per character, until JS_SetCStringsAreUTF8 is called;
 * from then on it is UTF-8, process-wide.  Both ways convert as 1.8.5's
 * js_InflateUTF8StringToBuffer and js_DeflateStringToUTF8Buffer did, with
 * their errors and quirks: an encoded surrogate is taken as it is, U+FFFE
 * and U+FFFF become U+FFFD, a sequence cut short by the end of the bytes
 * (or a 0xFF, whose sequence would be eight bytes long) is "buffer too
 * small", an overlong form is a character too large.
 *
 *     std::u16string chars;
 *     if (!inflate(cx, bytes, n, chars)) return JS_FALSE;   // reported as 1.8.5 did
 */
#include "layer.h"

#include <cstdio>

namespace js185 {

namespace {

/* Process-wide, as 1.8.5's js_CStringsAreUTF8: every thread's engine reads it. */
std::atomic<bool> g_utf8{false};

constexpr uint32_t kOverlong = UINT32_MAX;

/* The character of a UTF-8 sequence of n (2 to 4) bytes, 1.8.5's way. */
uint32_t one_ucs4(const unsigned char *s, size_t n)
{
    static const uint32_t kLeast[] = {0x80, 0x800, 0x10000};
    uint32_t c = s[0] & ((1u << (7 - n)) - 1);
    uint32_t least = kLeast[n - 2];
    for (size_t i = 1; i < n; i++)
        c = c << 6 | (s[i] & 0x3F);
    if (c < least)
        return kOverlong;
    if (c == 0xFFFE || c == 0xFFFF)
        return 0xFFFD;
    return c;
}

TextFault fault_of(unsigned number, const char *format, unsigned long value)
{
    TextFault f;
    f.number = number;
    // 1.8.5 formatted the argument into ten bytes, so an overlong form shows as 0xfffffff.
    char arg[10];
    std::snprintf(arg, sizeof arg, format, value);
    f.arg = arg;
    return f;
}

void inflate_utf8(const unsigned char *src, size_t srclen, std::u16string &out, TextFault &fault)
{
    size_t offset = 0;
    while (srclen) {
        uint32_t v = *src;
        size_t n = 1;
        if (v & 0x80) {
            while (v & (0x80u >> n))
                n++;
            if (n > srclen) {
                fault.number = kBufferTooSmall;
                return;
            }
            bool formed = n > 1 && n <= 4;
            for (size_t j = 1; formed && j < n; j++)
                formed = (src[j] & 0xC0) == 0x80;
            if (!formed) {
                fault = fault_of(kMalformedUtf8, "%lu", offset);
                return;
            }
            v = one_ucs4(src, n);
            if (v >= 0x10000) {
                if (v - 0x10000 > 0xFFFFF) {
                    fault = fault_of(kCharTooLarge, "0x%lx", v);
                    return;
                }
                v -= 0x10000;
                out += (char16_t)((v >> 10) + 0xD800);
                v = (v & 0x3FF) + 0xDC00;
            }
        }
        out += (char16_t)v;
        offset += n;
        src += n;
        srclen -= n;
    }
}

void deflate_utf8(const char16_t *chars, size_t n, std::string &out, TextFault &fault)
{
    for (size_t i = 0; i < n; i++) {
        uint32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || i + 1 == n || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF) {
                fault = fault_of(kBadSurrogate, "0x%lx", c);
                return;
            }
            c = ((c - 0xD800) << 10) + (chars[++i] - 0xDC00) + 0x10000;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
}

} // namespace

bool cstrings_utf8() { return g_utf8.load(std::memory_order_relaxed); }

bool all_ascii(const char *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if ((unsigned char)bytes[i] >= 0x80)
            return false;
    return true;
}

bool utf8_valid(const std::string &bytes)
{
    std::u16string chars;
    TextFault fault;
    inflate_utf8(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), chars, fault);
    return !fault;
}

void inflate(const char *bytes, size_t n, std::u16string &out, TextFault &fault)
{
    out.clear();
    fault = TextFault{};
    out.reserve(n);
    if (cstrings_utf8()) {
        inflate_utf8(reinterpret_cast<const unsigned char *>(bytes), n, out, fault);
        return;
    }
    for (size_t i = 0; i < n; i++)
        out += (char16_t)(unsigned char)bytes[i];
}

bool inflate(JSContext *cx, const char *bytes, size_t n, std::u16string &out)
{
    TextFault fault;
    inflate(bytes, n, out, fault);
    if (!fault)
        return true;
    report_text_fault(cx, fault);
    return false;
}

void deflate(const char16_t *chars, size_t n, std::string &out, TextFault &fault)
{
    out.clear();
    fault = TextFault{};
    if (cstrings_utf8()) {
        out.reserve(n);
        deflate_utf8(chars, n, out, fault);
        return;
    }
    // Latin-1 keeps each character's low byte, as 1.8.5 did.
    out.resize(n);
    for (size_t i = 0; i < n; i++)
        out[i] = (char)chars[i];
}

bool string_chars(::JSContext *c, ::JSString *str, std::u16string &out)
{
    out.assign(::JS_GetStringLength(str), u'\0');
    return ::JS_CopyStringChars(c, mozilla::Range<char16_t>(&out[0], out.size()), str);
}

std::string cstring_of_utf8(const char *utf8)
{
    if (!utf8)
        return std::string();
    if (cstrings_utf8() || all_ascii(utf8, std::strlen(utf8)))
        return utf8;
    // The engine's own UTF-8 is well formed: a byte per UTF-16 unit, its low byte.
    std::string out;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(utf8);
    while (*s) {
        uint32_t c = *s;
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        for (size_t i = 1; i < n; i++)
            if ((s[i] & 0xC0) != 0x80)
                n = i;
        if (n > 1)
            c = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t i = 1; i < n; i++)
            c = c << 6 | (s[i] & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char)((c >> 10) + 0xD800);
            c = (c & 0x3FF) + 0xDC00;
        }
        out += (char)c;
        s += n;
    }
    return out;
}

::JSString *atomize_cstring(::JSContext *c, JSContext *cx, const char *name, size_t n, bool pin)
{
    if (!cstrings_utf8() || all_ascii(name, n))
        return pin ? JS_AtomizeAndPinStringN(c, name, n) : JS_AtomizeStringN(c, name, n);
    std::u16string chars;
    TextFault fault;
    inflate(name, n, chars, fault);
    if (fault) {
        report_text_fault(cx, fault);
        // 1.8.5 atomized a name of fewer than 32 bytes from the characters
        // read before the fault, and failed only on a longer one.
        if (n >= 32)
            return nullptr;
    }
    // 102 pins only atoms made from one-byte text: characters up to U+00FF
    // go that way (the same atom); an atom of wider ones stays unpinned (jsapi.h).
    bool narrow = true;
    for (char16_t ch : chars)
        narrow = narrow && ch <= 0xFF;
    if (pin && narrow) {
        std::string bytes(chars.begin(), chars.end());
        return JS_AtomizeAndPinStringN(c, bytes.data(), bytes.size());
    }
    return JS_AtomizeUCStringN(c, chars.data(), chars.size());
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSBool JS_CStringsAreUTF8(void) { return cstrings_utf8() ? JS_TRUE : JS_FALSE; }

/* 1.8.5 asked for the call before the first runtime and, in its release
 * builds, took it at any time: C strings are UTF-8 from then on, and the
 * strings made before keep their characters.  Names cached by their bytes
 * are forgotten, so that none is found again with its Latin-1 reading. */
void JS_SetCStringsAreUTF8(void)
{
    if (g_utf8.exchange(true))
        return;
    if (Engine *e = engine())
        e->names.clear();
}

} // namespace js185
