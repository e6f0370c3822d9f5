/*
 * model_json.cpp -- the JSON reader of model files.  The parser's events
 * build the document directly: each open array or object is one frame of
 * an explicit stack (never the native one), members are appended to an
 * object without the ordered map's linear search for the key, and each
 * object keeps a hash set of its keys to refuse one given twice.
 *
 *     zhost::ojson doc;
 *     std::string err;
 *     zhost::read_model_json("{\"roots\": {}}", "m.json", doc, err);    // true
 */
#include "model_json.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace zhost {

namespace {

/* "line L, column C" of the byte a parse stopped at (1-based, as the parser counts). */
std::string place_of(const std::string &text, size_t byte)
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

/* The parser's events, building one document. */
class ModelSax {
public:
    ModelSax(const std::string &text, const std::string &name, ojson &doc)
        : text_(text), name_(name), doc_(doc)
    {}

    bool null() { return place(ojson(nullptr)) != nullptr; }
    bool boolean(bool b) { return place(ojson(b)) != nullptr; }
    bool number_integer(ojson::number_integer_t n) { return place(ojson(n)) != nullptr; }
    bool number_unsigned(ojson::number_unsigned_t n) { return place(ojson(n)) != nullptr; }
    bool number_float(ojson::number_float_t d, const std::string &)
    {
        return place(ojson(d)) != nullptr;
    }
    bool string(std::string &s) { return place(ojson(std::move(s))) != nullptr; }
    bool binary(ojson::binary_t &b) { return place(ojson(std::move(b))) != nullptr; }
    bool start_object(std::size_t) { return open(ojson::object()); }
    bool start_array(std::size_t) { return open(ojson::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string &k)
    {
        Frame &f = frames_.back();
        if (!f.keys.insert(k).second)
            return fail(path(&k), "duplicate key");
        f.key = k;
        return true;
    }

    bool parse_error(std::size_t byte, const std::string &, const nlohmann::detail::exception &e)
    {
        if (err_.empty())
            err_ = name_ + ": " + place_of(text_, byte) + ": malformed JSON (" +
                   reason_of(e.what()) + ")";
        return false;
    }

    const std::string &error() const { return err_; }

private:
    struct Frame {
        ojson *value;                         /* the open array or object */
        std::unordered_set<std::string> keys; /* an object's keys so far */
        std::string key;                      /* the key whose value comes next */
    };

    bool fail(const std::string &place, const std::string &reason)
    {
        err_ = name_ + ": " + place + ": " + reason;
        return false;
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
            if (f.value->is_array()) /* an outer array holds its open element already */
                out += std::to_string(innermost ? f.value->size() : f.value->size() - 1);
            else
                out += innermost && last_key ? *last_key : f.key;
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
        /* The key is new (key() checked), so append without the map's own search. */
        auto &members =
            static_cast<ojson::object_t::Container &>(f.value->get_ref<ojson::object_t &>());
        members.emplace_back(f.key, std::move(v));
        return &members.back().second;
    }

    /* An array or object opens: refused past the depth limit.  Its address
     * stays put while it is open, as nothing is added to its parent then. */
    bool open(ojson &&empty)
    {
        if (frames_.size() >= kModelMaxDepth)
            return fail(path(), "nested deeper than " + std::to_string(kModelMaxDepth) + " levels");
        ojson *at = place(std::move(empty));
        frames_.push_back(Frame{at, {}, {}});
        return true;
    }

    bool close()
    {
        frames_.pop_back();
        return true;
    }

    const std::string &text_;
    const std::string &name_;
    ojson &doc_;
    std::vector<Frame> frames_;
    std::string err_;
};

} // namespace

bool read_model_json(const std::string &text, const std::string &name, ojson &doc, std::string &err)
{
    /* The parser takes a NUL byte for the end of the text: refuse it here. */
    size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        err = name + ": " + place_of(text, nul + 1) + ": malformed JSON (a NUL byte)";
        return false;
    }
    doc = ojson();
    ModelSax sax(text, name, doc);
    bool ok = false;
    try {
        ok = ojson::sax_parse(text, &sax, ojson::input_format_t::json, true);
    } catch (const std::exception &e) {
        err = name + ": top level: malformed JSON (" + reason_of(e.what()) + ")";
        return false;
    }
    if (!ok)
        err = sax.error().empty() ? name + ": top level: malformed JSON" : sax.error();
    return ok;
}

} // namespace zhost
