/*
 * text.cpp -- text helpers: white space as the atom reader sees it, and
 * bounded copies that never write more than their size and always end
 * with a zero.
 *
 *     char buf[8];
 *     strncpy_zero(buf, "a long text", sizeof buf);      // "a long "
 */
#include "host.h"

#include <cstdio>
#include <cstring>

extern "C" {

// Space, tab, line feed, vertical tab, form feed and carriage return.
long charset_isspace(int c) { return zep::is_space(c) ? 1 : 0; }

// snprintf_zero(buffer, size, fmt, ...) -> the number of bytes written, the zero not counted.
int snprintf_zero(char *buffer, size_t size, const char *format, ...)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    if (!format)
        return 0;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, size, format, ap);
    va_end(ap);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[size - 1] = '\0';
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

// Copies at most size - 1 bytes of src and a zero; a null src gives the empty text.
char *strncpy_zero(char *dst, const char *src, long size)
{
    if (!dst || size <= 0)
        return dst;
    size_t max = static_cast<size_t>(size) - 1;
    size_t n = src ? strnlen(src, max) : 0;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

// Appends src to the text in dst, the whole kept within size bytes (zero included).
// A dst with no zero in its first size bytes is cut to size - 1 bytes.
char *strncat_zero(char *dst, const char *src, long size)
{
    if (!dst || size <= 0)
        return dst;
    size_t cap = static_cast<size_t>(size);
    size_t have = strnlen(dst, cap);
    if (have >= cap) {
        dst[cap - 1] = '\0';
        return dst;
    }
    strncpy_zero(dst + have, src, static_cast<long>(cap - have));
    return dst;
}

} // extern "C"
