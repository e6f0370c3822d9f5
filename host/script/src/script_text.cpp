/*
 * script_text.cpp -- text between script strings and the host's JSON
 * (see script_text.h).
 *
 *     std::string bytes;
 *     script_value_bytes(cx, argv[0], bytes);     // "1.5" for 1.5
 */
#include "script_text.h"

#include "zhost/text.h"

#include <cstdio>

namespace zhost {

// Fails on a null string or an encoding error. The length comes from the engine rather than from a
// terminator, so zero characters inside the string are kept.
bool script_string_bytes(JSContext *cx, JSString *str, std::string &out)
{
    out.clear();
    if (!str)
        return false;
    size_t n = JS_GetStringEncodingLength(cx, str);
    // The engine reports failure as the largest size_t, so this test has to come before the
    // resize.
    if (n == static_cast<size_t>(-1))
        return false;
    out.resize(n);
    if (n > 0 && JS_EncodeStringToBuffer(str, &out[0], n) != n)
        return false;
    return true;
}

// The conversion can run the script's own toString or valueOf, which may throw; out is then
// emptied so that no earlier text is left in it.
bool script_value_bytes(JSContext *cx, jsval v, std::string &out)
{
    JSString *str = JS_ValueToString(cx, v);
    if (!str) {
        out.clear();
        return false;
    }
    return script_string_bytes(cx, str, out);
}

bool is_utf8(const std::string &bytes) { return utf8_prefix(bytes) == bytes.size(); }

size_t utf8_prefix(const std::string &bytes)
{
    // Well-formed sequences only: no overlong forms, surrogates or values above U+10FFFF.
    size_t i = 0, n = bytes.size();
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // Only the second byte's range varies: after 0xE0 or 0xF0 a lower one would be an overlong
        // form, after 0xED a higher one a surrogate, after 0xF4 a higher one a value above
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        // The length is tested first, so a sequence cut off by the end is never read past it; the
        // result is then the offset of its lead byte.
        if (i + len > n || at(i + 1) < lo || at(i + 1) > hi)
            return i;
        for (size_t k = 2; k < len; ++k)
            if ((at(i + k) & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return n;
}

std::string bad_utf8_place(const std::string &bytes, int first_line)
{
    size_t bad = utf8_prefix(bytes);
    if (bad == bytes.size())
        return "";
    long line = first_line, column = 1;
    for (size_t i = 0; i < bad; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            column += c >= 0xF0 ? 2 : 1; // a character past U+FFFF is two units
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

size_t cstring_offset(const std::string &bytes, size_t units)
{
    if (!JS_CStringsAreUTF8())
        return units;
    size_t at = 0;
    while (at < bytes.size() && units > 0) {
        unsigned char c = static_cast<unsigned char>(bytes[at]);
        size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        size_t width = len == 4 ? 2 : 1; // a character past U+FFFF is two units
        // An offset between the two units of one character stops at that character's first byte.
        if (width > units)
            break;
        units -= width;
        at += len;
    }
    return at;
}

std::string bad_utf8_reason(const std::string &bytes)
{
    size_t at = utf8_prefix(bytes);
    if (at == bytes.size())
        return "";
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[at]));
    return std::string("not UTF-8 text: the byte ") + byte + " is no part of a character";
}

std::string cstring_text(const std::string &utf8)
{
    return JS_CStringsAreUTF8() ? utf8 : utf8_to_latin1(utf8);
}

// Scanning resumes one byte after each bad one, so a cut-off sequence E2 82 gives two U+FFFD.
std::string utf8_lossy(const std::string &bytes)
{
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        std::string rest = bytes.substr(i);
        size_t good = utf8_prefix(rest);
        out.append(rest, 0, good);
        i += good;
        if (i < bytes.size()) {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string json_text(const std::string &bytes)
{
    // One bad byte makes the whole text Latin-1: C3 A9 FF becomes three characters, not an e-acute
    // and one more.
    if (JS_CStringsAreUTF8() && is_utf8(bytes))
        return bytes;
    return latin1_to_utf8(bytes);
}

} // namespace zhost
