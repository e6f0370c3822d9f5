/*
 * script_text.h -- text between script strings and the host's JSON.
 *
 * Script strings reach host code one byte per character (the engine's
 * 1.8.5 encoding), and text from the host goes back the same way, so UTF-8
 * passes through scripts byte for byte.  The host's JSON must be UTF-8:
 * json_text keeps text that is UTF-8 already and reads any other as one
 * byte per character.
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
/* bytes when they are UTF-8, else bytes read as one character each, in UTF-8. */
std::string json_text(const std::string &bytes);

}  // namespace zhost

#endif
