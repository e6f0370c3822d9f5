/*
 * trace_text.cpp -- the readable trace:
 *
 *     #1 obj_get box 1 lamp "brightness"   (demo.js:4)
 *       <- obj_float box 1 lamp "brightness 0.5"
 *     #1 = 0
 *
 * A request line names its number, request, target, text and script place;
 * a result line the request's number and the result (and a failure's
 * reason); a message line ("<-") what the device sent while the request ran.
 * A host action (host.set, ...) is a line like a call, with its place, and
 * its end a line "host.NAME = ok" or "= error: REASON"; what it led to is
 * indented under it:
 *
 *     host.set("garden", "temperature", 25)   (demo.js:9)
 *       <- obs_float_val box 1 lamp "25"
 *     host.set = ok
 */
#include "trace_text.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "zhost/text.h"

namespace zephost {

namespace {

std::string quoted(const nlohmann::ordered_json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return "\"\"";
    return nlohmann::ordered_json(it->get<std::string>())
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

/* A field as a bare word; a string holding a line end or another control
 * character (a script file named so, say) is shown quoted instead, so that
 * the record stays on one line. */
std::string word(const nlohmann::ordered_json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end())
        return "";
    if (!it->is_string())
        return it->dump();
    const std::string &text = it->get_ref<const std::string &>();
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return quoted(j, key);
    return text;
}

} // namespace

std::string trace_record_text(const std::string &json_line, int &depth)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(json_line, nullptr, false);
    if (!j.is_object())
        return std::string(static_cast<size_t>(depth) * 2, ' ') + json_line;
    std::string text;
    int indent = depth;
    if (j.contains("cause")) {
        text = word(j, "cause") + "(";
        if (auto args = j.find("args"); args != j.end() && args->is_array())
            for (size_t i = 0; i < args->size(); ++i)
                text += (i > 0 ? ", " : "") +
                        (*args)[i].dump(-1, ' ', false,
                                        nlohmann::ordered_json::error_handler_t::replace);
        text += ")";
        if (j.contains("at"))
            text += "   (" + word(j, "at") + ")";
        ++depth;
    } else if (j.contains("end")) {
        if (depth > 0)
            --depth;
        indent = depth;
        text = word(j, "end") + " = " + (j.contains("error") ? "error: " + word(j, "error") : "ok");
    } else if (j.contains("request")) {
        text = "#" + word(j, "seq") + " " + word(j, "request") + " " + word(j, "target") + " " +
               quoted(j, "text");
        if (j.contains("at"))
            text += "   (" + word(j, "at") + ")";
        ++depth;
    } else if (j.contains("result")) {
        if (depth > 0)
            --depth;
        indent = depth;
        text = "#" + word(j, "seq") + " = " + word(j, "result");
        if (j.contains("reason"))
            text += ": " + word(j, "reason");
    } else {
        text = "<- " + word(j, "message") + " " + word(j, "target") + " " + quoted(j, "text");
    }
    return std::string(static_cast<size_t>(indent) * 2, ' ') + text;
}

zhost::TraceSink trace_writer(const Options &options,
                              std::function<void(const std::string &)> write_line)
{
    // The device's records are UTF-8; the trace is in the run's encoding.
    bool latin1 = options.encoding == "latin1";
    auto written = [latin1](const std::string &text) {
        return latin1 ? zhost::utf8_to_latin1(text) : text;
    };
    if (options.trace_format != "text")
        return [write_line, written](const std::string &line) { write_line(written(line)); };
    auto depth = std::make_shared<int>(0);
    return [write_line, depth, written](const std::string &line) {
        write_line(written(trace_record_text(line, *depth)));
    };
}

zhost::TraceSink trace_writer(const Options &options, std::ostream &out)
{
    return trace_writer(options, [&out](const std::string &line) { out << line << '\n'; });
}

} // namespace zephost
