/*
 * zhost/model_json.h -- reads the JSON text of a model file into an ordered_json
 * document, through the host's JSON reader (linear in the text's size, no
 * recursion), and refuses what the model format does not allow: nesting
 * deeper than kModelMaxDepth, a key given twice in one object, and anything
 * after the value (a NUL byte included).
 *
 *     zhost::ojson doc;
 *     std::string err;   // "garden.json: roots.garden: duplicate key"
 *     if (!zhost::read_model_json(text, "garden.json", doc, err)) ...
 */
#ifndef ZHOST_MODEL_JSON_H
#define ZHOST_MODEL_JSON_H

#include <cstddef>
#include <string>

#include "json_tree.h"

namespace zhost {

using ojson = nlohmann::ordered_json;

/* Arrays and objects nest at most this deep in a model file, as in any
 * dictionary: the top-level object is level 1, so "roots" holds level 2 and
 * a root's own object is level 3.  Each level of children takes two levels
 * (three for a list). */
constexpr std::size_t kModelMaxDepth = zep::kJsonMaxDepth;

/* True with doc set; false with err "NAME: PLACE: REASON" ("PLACE: REASON"
 * when name is empty), PLACE being a JSON path ("roots.garden.children.beds.0")
 * or "line L, column C"; REASON "interrupted" when the host's interrupt
 * (zep_interrupt) stopped a long read. */
bool read_model_json(const std::string &text, const std::string &name, ojson &doc,
                     std::string &err);

} // namespace zhost

#endif
