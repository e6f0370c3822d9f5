/*
 * model_json.cpp -- the JSON reader of model files: the host's JSON reader
 * with a key given twice refused, and running out of memory said as an error.
 *
 *     zhost::ojson doc;
 *     std::string err;
 *     zhost::read_model_json("{\"roots\": {}}", "m.json", doc, err);    // true
 */
#include "model_json.h"

namespace zhost {

bool read_model_json(const std::string &text, const std::string &name, ojson &doc, std::string &err)
{
    try {
        return zep::read_json(text, name, zep::JsonReadOptions{}, doc, err);
    } catch (const std::exception &e) {
        err = (name.empty() ? "" : name + ": ") + "top level: malformed JSON (" + e.what() + ")";
        return false;
    }
}

} // namespace zhost
