/*
 * zhost/text.h -- Latin-1 and UTF-8 text, for a host whose engine reads C
 * strings as Latin-1 while its JSON, models and trace are UTF-8.
 *
 *     std::string utf8 = zhost::latin1_to_utf8("caf\xe9");   // "caf\xc3\xa9"
 *     std::string back = zhost::utf8_to_latin1(utf8);        // "caf\xe9"
 */
#ifndef ZHOST_TEXT_H
#define ZHOST_TEXT_H

#include <string>
#include <string_view>

namespace zhost {

/* Latin-1 bytes in UTF-8. */
std::string latin1_to_utf8(std::string_view bytes);
/* UTF-8 text as Latin-1 bytes; a character Latin-1 lacks becomes the text
 * \uXXXX (two of them past U+FFFF), a byte that is no UTF-8 stays as it is. */
std::string utf8_to_latin1(std::string_view utf8);

} // namespace zhost

#endif
