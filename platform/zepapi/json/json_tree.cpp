/*
 * json_tree.cpp -- the JSON reader and writer behind json_tree.h.  The
 * parser's events build the tree directly: each open array or object is one
 * frame of an explicit stack (never the native one), and an object's members
 * are appended without the ordered map's linear search for the key, a hash
 * map of its keys standing in for it.  The writer walks the tree with a
 * stack of its own and leaves numbers and texts to the library's serializer,
 * so its text is the one dump() gives.
 *
 *     zep::ojson doc;
 *     std::string err;
 *     zep::read_json("{\"a\": [1, 2]}", "t.json", {}, doc, err);     // true
 */
#include "json_tree.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zep {

namespace {

/* Values read or written between two questions to the stop check. */
constexpr unsigned kStopEvery = 4096;

/* "line L, column C" of the byte a parse stopped at (1-based, as the parser counts). */
std::string place_of(std::string_view text, size_t byte)
{
    size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < at; ++i)
        if (text[i] == '\n')
            ++line, line_start = i + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1);
}

/* The parser's reason, without its own "[json.exception...] parse error at ...: " prefix. */
std::string reason_of(const std::string &what)
{
    size_t at = what.find("parse error");
    size_t colon = at == std::string::npos ? at : what.find(": ", at);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

/* The parser's events, building one tree. */
class TreeSax {
public:
    TreeSax(std::string_view text, const std::string &name, const JsonReadOptions &options,
            ojson &doc)
        : text_(text), name_(name), options_(options), doc_(doc)
    {}

    bool null() { return value(ojson(nullptr)); }
    bool boolean(bool b) { return value(ojson(b)); }
    bool number_integer(ojson::number_integer_t n) { return value(ojson(n)); }
    bool number_unsigned(ojson::number_unsigned_t n) { return value(ojson(n)); }
    bool number_float(ojson::number_float_t d, const std::string &) { return value(ojson(d)); }
    bool string(std::string &s) { return value(ojson(std::move(s))); }
    bool binary(ojson::binary_t &b) { return value(ojson(std::move(b))); }
    bool start_object(std::size_t) { return open(ojson::object()); }
    bool start_array(std::size_t) { return open(ojson::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    /* The key of the next value: a new member at the end, or (a key given
     * twice, when that is allowed) the first one's place. */
    bool key(std::string &k)
    {
        Frame &f = frames_.back();
        auto [at, fresh] = f.keys.emplace(k, f.value->size());
        if (!fresh && options_.duplicate_keys_refused)
            return fail(path(&k), "duplicate key");
        f.slot = at->second;
        f.key = std::move(k);
        return go_on();
    }

    bool parse_error(std::size_t byte, const std::string &, const nlohmann::detail::exception &e)
    {
        if (err_.empty())
            err_ =
                prefix() + place_of(text_, byte) + ": malformed JSON (" + reason_of(e.what()) + ")";
        return false;
    }

    const std::string &error() const { return err_; }

private:
    using Members = ojson::object_t::Container;

    struct Frame {
        ojson *value;                                 /* the open array or object */
        std::unordered_map<std::string, size_t> keys; /* an object's keys: their member's index */
        std::string key;                              /* the key whose value comes next */
        size_t slot = 0; /* that value's member: the last one placed after */
    };

    static Members &members_of(Frame &f)
    {
        return static_cast<Members &>(f.value->get_ref<ojson::object_t &>());
    }

    std::string prefix() const { return name_.empty() ? std::string() : name_ + ": "; }

    bool fail(const std::string &place, const std::string &reason)
    {
        err_ = prefix() + visible_nul(place) + ": " + reason;
        return false;
    }

    /* False, with the reason set, once the stop check says to stop. */
    bool go_on()
    {
        if (++events_ % kStopEvery != 0 || options_.stop == nullptr || !options_.stop())
            return true;
        return fail(path(), "interrupted");
    }

    /* The JSON path of the value that comes next ("top level" for the document),
     * with last_key in place of the innermost object's key when given. */
    std::string path(const std::string *last_key = nullptr) const
    {
        std::string out;
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Frame &f = frames_[i];
            if (!out.empty())
                out += '.';
            bool innermost = i + 1 == frames_.size();
            if (f.value->is_array()) { /* an outer array holds its open element already */
                out += std::to_string(innermost ? f.value->size() : f.value->size() - 1);
            } else if (innermost) { /* its next value is not placed yet */
                out += last_key ? *last_key : f.key;
            } else { /* an outer object holds its open member already */
                auto &members =
                    static_cast<const Members &>(f.value->get_ref<const ojson::object_t &>());
                out += members[f.slot].first;
            }
        }
        return out.empty() ? "top level" : out;
    }

    /* Stores v where the next value goes; the address it now has. */
    ojson *place(ojson &&v)
    {
        if (frames_.empty()) {
            doc_ = std::move(v);
            return &doc_;
        }
        Frame &f = frames_.back();
        if (f.value->is_array()) {
            auto &a = f.value->get_ref<ojson::array_t &>();
            a.push_back(std::move(v));
            return &a.back();
        }
        auto &members = members_of(f);
        if (f.slot == members.size()) {
            members.emplace_back(std::move(f.key), std::move(v));
            return &members.back().second;
        }
        ojson &slot = members[f.slot].second;
        slot = std::move(v);
        return &slot;
    }

    bool value(ojson &&v)
    {
        if (!go_on())
            return false;
        place(std::move(v));
        return true;
    }

    /* An array or object opens: refused past the depth limit.  Its address
     * stays put while it is open, as nothing is added to its parent then. */
    bool open(ojson &&empty)
    {
        if (!go_on())
            return false;
        if (frames_.size() >= kJsonMaxDepth)
            return fail(path(), "nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        ojson *at = place(std::move(empty));
        frames_.push_back(Frame{at, {}, {}, 0});
        return true;
    }

    bool close()
    {
        frames_.pop_back();
        return true;
    }

    std::string_view text_;
    const std::string &name_;
    const JsonReadOptions &options_;
    ojson &doc_;
    std::vector<Frame> frames_;
    unsigned events_ = 0;
    std::string err_;
};

} // namespace

std::string visible_nul(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            out += "\\u0000";
        else
            out += c;
    }
    return out;
}

bool read_json(std::string_view text, const std::string &name, const JsonReadOptions &options,
               ojson &doc, std::string &err)
{
    std::string prefix = name.empty() ? std::string() : name + ": ";
    /* The parser takes a NUL byte for the end of the text: refuse it here. */
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        err = prefix + place_of(text, nul + 1) + ": malformed JSON (a NUL byte)";
        return false;
    }
    doc = ojson();
    TreeSax sax(text, name, options, doc);
    bool ok = false;
    try {
        ok = ojson::sax_parse(text.begin(), text.end(), &sax, ojson::input_format_t::json, true);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        err = prefix + "top level: malformed JSON (" + reason_of(e.what()) + ")";
        return false;
    }
    if (!ok) {
        err = sax.error().empty() ? prefix + "top level: malformed JSON" : sax.error();
        doc = ojson();
    }
    return ok;
}

bool write_json(const ojson &v, std::string &out, JsonStopCheck stop)
{
    using Serializer = nlohmann::detail::serializer<ojson>;
    Serializer scalars(nlohmann::detail::output_adapter<char>(out), ' ',
                       ojson::error_handler_t::replace);
    ojson key = ""; /* each key, written as a text through one reused value */
    struct Frame {
        const ojson *value; /* an open array or object */
        size_t next;        /* the index of its element or member to write next */
    };
    std::vector<Frame> frames;
    unsigned written = 0;

    /* Writes a scalar whole, or opens a container (closing an empty one at once). */
    auto begin = [&](const ojson &x) {
        if (!x.is_structured()) {
            scalars.dump(x, false, false, 0);
        } else if (x.empty()) {
            out += x.is_object() ? "{}" : "[]";
        } else {
            out += x.is_object() ? '{' : '[';
            frames.push_back(Frame{&x, 0});
        }
    };

    begin(v);
    while (!frames.empty()) {
        if (++written % kStopEvery == 0 && stop != nullptr && stop())
            return false;
        Frame &f = frames.back();
        const ojson &open = *f.value;
        if (f.next == open.size()) {
            out += open.is_object() ? '}' : ']';
            frames.pop_back();
            continue;
        }
        if (f.next > 0)
            out += ',';
        size_t i = f.next++;
        if (open.is_array()) {
            begin(open[i]); /* may grow frames: f is not used after this */
            continue;
        }
        auto &members = static_cast<const ojson::object_t::Container &>(
            open.get_ref<const ojson::object_t &>());
        key.get_ref<std::string &>() = members[i].first;
        scalars.dump(key, false, false, 0);
        out += ':';
        begin(members[i].second);
    }
    return true;
}

} // namespace zep
