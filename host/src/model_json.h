/*
 * model_json.h -- reads the JSON text of a model file into an ordered_json
 * document, in time linear in the text's size and without recursion, and
 * refuses what the model format does not allow: nesting deeper than
 * kModelMaxDepth, a key given twice in one object, and anything after the
 * value (a NUL byte included).
 *
 *     zhost::ojson doc;
 *     std::string err;   // "garden.json: roots.garden: key given twice"
 *     if (!zhost::read_model_json(text, "garden.json", doc, err)) ...
 */
#ifndef ZHOST_MODEL_JSON_H
#define ZHOST_MODEL_JSON_H

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace zhost {

using ojson = nlohmann::ordered_json;

/* Arrays and objects nest at most this deep in a model file: the top-level
 * object is level 1, so "roots" holds level 2 and a root's own object is
 * level 3.  Each level of children takes two levels (three for a list). */
constexpr std::size_t kModelMaxDepth = 256;

/* True with doc set; false with err "NAME: PLACE: REASON", PLACE being a
 * JSON path ("roots.garden.children.beds.0") or "line L, column C". */
bool read_model_json(const std::string &text, const std::string &name, ojson &doc,
                     std::string &err);

} // namespace zhost

#endif
