/*
 * zhost/device.h -- the device: a host object that serves an object model
 * loaded from JSON over "api_handlemessage" and answers with
 * "api_sendmessage" to the instance a target names.
 *
 *     std::string err;
 *     t_object *dev = zhost::device_new(zhost::default_model_json, "default", err);
 *     object_obex_store(patcher, gensym("##plugdevice##"), dev);
 *
 * Paths are words: a root name, then child names with an index for list
 * children ("garden beds 0"); "id N" names an object by id.  A request the
 * device cannot serve posts one console line "device: REQUEST: REASON" and
 * gives the result -1.
 */
#ifndef ZHOST_DEVICE_H
#define ZHOST_DEVICE_H

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "zepapi.h"

namespace zhost {

/* The embedded default model (models/default.json). */
extern const char *const default_model_json;

/* Puts the device in patcher's registry under "##plugdevice##"; the device finds
 * instances through that patcher's boxes. */
void device_attach_patcher(t_object *device, t_object *patcher);

/* One trace line (a JSON object, no line end) per event, in the order they happen. */
using TraceSink = std::function<void(const std::string &line)>;

/*
 * A new device serving the model in `model_json`; `name` names it in error
 * messages ("NAME: PLACE: REASON").  Null, with err set, for a bad model.
 * Free it with object_free; attached objects hear "notify"/"free" first.
 */
t_object *device_new(const std::string &model_json, const std::string &name, std::string &err);

/* The script place ("FILE:LINE") a request's trace record names; empty: none known. */
using TraceLocator = std::function<std::string()>;

/* Sends trace lines to sink (an empty function turns tracing off); each
 * request's record names the place locate gives. */
void device_set_trace(t_object *device, TraceSink sink, TraceLocator locate = {});

/* With latin1, the texts of requests and messages are Latin-1, as a host
 * whose engine reads C strings as Latin-1 passes them; the model, whose
 * text is UTF-8, and the trace stay UTF-8.  Default: all UTF-8. */
void device_set_latin1(t_object *device, bool latin1);

/*
 * Changes property `prop` of the object at `path` from outside, as the
 * application would, and notifies its observers before returning.
 * `values` is a JSON array of the new value's parts.
 */
bool device_set(t_object *device, const std::string &path, const std::string &prop,
                const nlohmann::ordered_json &values, std::string &err);

/*
 * Inserts `def` (an object as in a model file) as child `child` at `index`
 * of `path`: an index into a list child (a new child name with index 0
 * makes a list), or -1 for a single child.  Every path side that now leads
 * to another object hears "path_curr_id N" before this returns.
 */
bool device_insert(t_object *device, const std::string &path, const std::string &child, int index,
                   const nlohmann::ordered_json &def, std::string &err);

/* Removes child `child` (entry `index` of a list child, or -1 for a single child) of `path`,
 * with everything under it; path sides hear "path_curr_id" as for device_insert. */
bool device_remove(t_object *device, const std::string &path, const std::string &child, int index,
                   std::string &err);

} // namespace zhost

#endif
