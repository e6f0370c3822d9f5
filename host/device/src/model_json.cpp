/*
 * model_json.cpp -- the JSON reader of model files and of the JSON values
 * requests give: the host's JSON reader with a key given twice refused,
 * stopped by the host's interrupt, and running out of memory said as an error.
 *
 *     zhost::ojson doc;
 *     std::string err;
 *     zhost::read_model_json("{\"roots\": {}}", "m.json", doc, err);    // true
 */
#include "zhost/model_json.h"

#include "zepapi.h"

namespace zhost {

bool read_model_json(const std::string &text, const std::string &name, ojson &doc, std::string &err)
{
    zep::JsonReadOptions options;
    /* A value a request sets may be large: it gives up, as dictionaries do, when the run is stopped. */
    options.stop = [] { return zep_interrupted() != 0; };
    try {
        return zep::read_json(text, name, options, doc, err);
    } catch (const std::exception &e) {
        err = (name.empty() ? "" : name + ": ") + "top level: malformed JSON (" + e.what() + ")";
        return false;
    }
}

} // namespace zhost
