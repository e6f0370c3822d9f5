/*
 * script_text.h -- text between script strings and the host's JSON.
 *
 * Script strings reach host code as C strings, in the engine's encoding:
 * UTF-8 once the host has called JS_SetCStringsAreUTF8 (zephost does, unless
 * --encoding latin1), else Latin-1, one byte per character.  Host text
 * (symbols, atoms, model values) is in that encoding too.  The host's JSON
 * is UTF-8: json_text turns C-string text into it and cstring_text back.
 *
 *     std::string bytes;
 *     if (script_string_bytes(cx, str, bytes)) parse(json_text(bytes));
 */
#ifndef ZHOST_SCRIPT_TEXT_H
#define ZHOST_SCRIPT_TEXT_H

#include <string>

#include "jsapi.h"

namespace zhost {

/* The string's bytes, all of them; false when the engine could not encode it. */
bool script_string_bytes(JSContext *cx, JSString *str, std::string &out);
/* A value converted as the engine converts values to strings, as bytes;
 * false (an exception pending) when the conversion threw. */
bool script_value_bytes(JSContext *cx, jsval v, std::string &out);
/* True when bytes are well-formed UTF-8. */
bool is_utf8(const std::string &bytes);
/* The length of the longest start of bytes that is well-formed UTF-8. */
size_t utf8_prefix(const std::string &bytes);
/* Where the first byte that is no UTF-8 sits in bytes (a text whose first
 * line is first_line): "LINE:COLUMN", the column counted in characters
 * from 1 as the engine counts them (UTF-16 units); empty when there is none. */
std::string bad_utf8_place(const std::string &bytes, int first_line = 1);
/* The byte offset in a C string of the character at offset units, counted
 * as the engine counts characters (UTF-16 units); the same number while C
 * strings are Latin-1. */
size_t cstring_offset(const std::string &bytes, size_t units);
/* What is wrong there: "not UTF-8 text: the byte 0xE9 is no part of a character". */
std::string bad_utf8_reason(const std::string &bytes);
/* C-string text as UTF-8: as it is while C strings are UTF-8 (any byte that
 * is no UTF-8 read as Latin-1), else Latin-1 read into UTF-8. */
std::string json_text(const std::string &bytes);
/* UTF-8 text (the host's JSON) as a C string: as it is while C strings are
 * UTF-8, else Latin-1, a character Latin-1 lacks written \uXXXX (in JSON
 * text, where such a character can only be in a string, the same text). */
std::string cstring_text(const std::string &utf8);
/* bytes with each byte that is no part of UTF-8 as U+FFFD: a name (a file's,
 * an argument) that the engine must take while C strings are UTF-8. */
std::string utf8_lossy(const std::string &bytes);

} // namespace zhost

#endif
