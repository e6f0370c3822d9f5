/*
 * script_text.cpp -- text between script strings and the host's JSON
 * (see script_text.h).
 *
 *     std::string bytes;
 *     script_value_bytes(cx, argv[0], bytes);     // "1.5" for 1.5
 */
#include "script_text.h"

namespace zhost {

bool script_string_bytes(JSContext *cx, JSString *str, std::string &out)
{
    out.clear();
    if (!str)
        return false;
    size_t n = JS_GetStringEncodingLength(cx, str);
    if (n == static_cast<size_t>(-1))
        return false;
    out.resize(n);
    if (n > 0 && JS_EncodeStringToBuffer(str, &out[0], n) != n)
        return false;
    return true;
}

bool script_value_bytes(JSContext *cx, jsval v, std::string &out)
{
    JSString *str = JS_ValueToString(cx, v);
    if (!str) {
        out.clear();
        return false;
    }
    return script_string_bytes(cx, str, out);
}

bool is_utf8(const std::string &bytes)
{
    // Well-formed sequences only: no overlong forms, surrogates or values above U+10FFFF.
    size_t i = 0, n = bytes.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;     // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || at(i + 1) < lo || at(i + 1) > hi)
            return false;
        for (size_t k = 2; k < len; ++k)
            if ((at(i + k) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

std::string json_text(const std::string &bytes)
{
    if (is_utf8(bytes))
        return bytes;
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

}  // namespace zhost
