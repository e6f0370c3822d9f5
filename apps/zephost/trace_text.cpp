/*
 * trace_text.cpp -- the readable trace:
 *
 *     #1 obj_get box 1 lamp "brightness"   (demo.js:4)
 *       <- obj_float box 1 lamp "brightness 0.5"
 *     #1 = 0
 *
 * A request line names its number, request, target, text and script place;
 * a result line the request's number and the result; a message line ("<-")
 * what the device sent while the request ran.
 */
#include "trace_text.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "zhost/text.h"

namespace zephost {

namespace {

std::string quoted(const nlohmann::ordered_json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return "\"\"";
    return nlohmann::ordered_json(it->get<std::string>()).dump(-1, ' ', false,
                                                               nlohmann::ordered_json::error_handler_t::replace);
}

/* A field as a bare word; a string holding a line end or another control
 * character (a script file named so, say) is shown quoted instead, so that
 * the record stays on one line. */
std::string word(const nlohmann::ordered_json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end())
        return "";
    if (!it->is_string())
        return it->dump();
    const std::string& text = it->get_ref<const std::string&>();
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return quoted(j, key);
    return text;
}

}  // namespace

std::string trace_record_text(const std::string& json_line, int& depth) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(json_line, nullptr, false);
    if (!j.is_object())
        return std::string(static_cast<size_t>(depth) * 2, ' ') + json_line;
    std::string text;
    int indent = depth;
    if (j.contains("request")) {
        text = "#" + word(j, "seq") + " " + word(j, "request") + " " + word(j, "target") + " " + quoted(j, "text");
        if (j.contains("at"))
            text += "   (" + word(j, "at") + ")";
        ++depth;
    } else if (j.contains("result")) {
        if (depth > 0)
            --depth;
        indent = depth;
        text = "#" + word(j, "seq") + " = " + word(j, "result");
    } else {
        text = "<- " + word(j, "message") + " " + word(j, "target") + " " + quoted(j, "text");
    }
    return std::string(static_cast<size_t>(indent) * 2, ' ') + text;
}

zhost::TraceSink trace_writer(const Options& options, std::ostream& out) {
    // The device's records are UTF-8; the file is in the run's encoding.
    bool latin1 = options.encoding == "latin1";
    auto written = [latin1](const std::string& text) { return latin1 ? zhost::utf8_to_latin1(text) : text; };
    if (options.trace_format != "text")
        return [&out, written](const std::string& line) { out << written(line) << '\n'; };
    auto depth = std::make_shared<int>(0);
    return [&out, depth, written](const std::string& line) {
        out << written(trace_record_text(line, *depth)) << '\n';
    };
}

}  // namespace zephost
