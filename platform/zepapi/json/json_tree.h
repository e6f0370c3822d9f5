/*
 * json_tree.h -- JSON text to an ordered_json tree and back, for the host's
 * dictionaries and the object model alike: in time linear in the size,
 * without recursion (an explicit stack holds the open arrays and objects),
 * nesting at most kJsonMaxDepth levels, and giving up when asked to stop.
 *
 *     zep::ojson doc;
 *     std::string err;     // "m.json: roots.g: duplicate key"
 *     if (!zep::read_json(text, "m.json", {}, doc, err)) ...
 *     std::string out;
 *     zep::write_json(doc, out);    // compact: {"roots":{...}}
 */
#ifndef ZEP_JSON_TREE_H
#define ZEP_JSON_TREE_H

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zep {

using ojson = nlohmann::ordered_json;

/* Arrays and objects nest at most this deep: the top-level value is level 1. */
constexpr std::size_t kJsonMaxDepth = 256;

/* Asked every few thousand values of a read or write; true stops it. */
using JsonStopCheck = bool (*)();

struct JsonReadOptions {
    /* A key given twice in one object: refused, or its last value kept at the first one's place. */
    bool duplicate_keys_refused = true;
    JsonStopCheck stop = nullptr;
};

/*
 * Reads text, which must be one JSON value with nothing but white space
 * after it (a NUL byte anywhere is refused).  True with doc set; false with
 * err "NAME: PLACE: REASON" ("PLACE: REASON" when name is empty), PLACE
 * being a JSON path ("roots.garden.children.beds.0", "top level") or
 * "line L, column C"; REASON "interrupted" when stop said so.  Throws only
 * std::bad_alloc.
 */
bool read_json(std::string_view text, const std::string &name, const JsonReadOptions &options,
               ojson &doc, std::string &err);

/*
 * Appends the compact JSON text of v to out, as ordered_json's dump(-1) writes
 * it, with invalid UTF-8 in a text replaced by U+FFFD.  False when stop said
 * so (out then holds part of the text).  Throws only std::bad_alloc.
 */
bool write_json(const ojson &v, std::string &out, JsonStopCheck stop = nullptr);

/* text with each NUL byte written as \u0000, for a place in an error line. */
std::string visible_nul(std::string_view text);

} // namespace zep

#endif
