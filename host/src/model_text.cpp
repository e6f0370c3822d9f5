/*
 * model_text.cpp -- the device's one tokenizer for request texts and its one
 * writer for reply and notification texts (see model_text.h).
 *
 *     zhost::Words w; zhost::split_words("obj_set name \"New Name\"", w);
 *     std::string reply = zhost::AtomText().word(w[2]).take();   // "\"New Name\""
 */
#include "model_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zhost {

namespace {
constexpr std::string_view kQuotEntity = "&quot;";
}

// Null or empty text gives no words. Otherwise each space outside quotes ends a word, even an
// empty one: "a  b" with two spaces gives "a", "" and "b", and a trailing space adds an empty last
// word. Quotes only toggle the state and are dropped, and an unclosed one runs to the end of the
// text.
void split_words(const char* text, Words& out) {
    out.clear();
    if (text == nullptr || *text == '\0') return;
    out.reserve(4);
    std::string word;
    bool quoted = false;
    for (const char* p = text;;) {
        size_t run = std::strcspn(p, " \"&");     /* ordinary characters, copied at once */
        word.append(p, run);
        p += run;
        char c = *p;
        if (c == '\0') {
            out.push_back(std::move(word));
            return;
        }
        // The entity yields a literal quote and leaves the quoted state alone; any other ampersand
        // falls through and is kept as it is.
        if (c == '&' && std::strncmp(p, kQuotEntity.data(), kQuotEntity.size()) == 0) {
            word.push_back('"');
            p += kQuotEntity.size();
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            out.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word.
            word.clear();
        } else {
            word.push_back(c);
        }
        ++p;
    }
}

// Quoting is not restored, so a word that holds spaces merges with its neighbours. A from past the
// end gives "".
std::string join_words(const Words& words, size_t from) {
    std::string s;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from) s.push_back(' ');
        s += words[i];
    }
    return s;
}

// from_chars takes no leading plus, so one is stripped here. The whole word must be consumed:
// "12a" returns false, though out already holds 12.
bool parse_integer(std::string_view word, int64_t& out) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

bool parse_number(std::string_view word, double& out) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    /* from_chars also reads "inf" and "nan"; only digits make a number here. */
    char c = word.front() == '-' && word.size() > 1 ? word[1] : word.front();
    if (!(c >= '0' && c <= '9') && c != '.') return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

std::string format_float(double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) return "0.0";
    std::string s(buf, end);
    if (s.find_first_of(".na") != std::string::npos) return s;   /* has a point, or inf/nan */
    size_t e = s.find('e');
    // The point goes before an exponent: 5 becomes "5.0" and 1e+20 becomes "1.0e+20".
    s.insert(e == std::string::npos ? s.size() : e, ".0");
    return s;
}

void append_entity_quoted(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '"')
            out += kQuotEntity;
        else
            out.push_back(c);
    }
}

// A flag, not the text's length, marks the first item, so an empty raw item still gets its
// separator after it.
void AtomText::sep() {
    if (any_) s_.push_back(' ');
    any_ = true;
}

AtomText& AtomText::word(std::string_view w) {
    sep();
    // Without the quotes an empty word would vanish and a spaced one would split in split_words.
    bool wrap = w.empty() || w.find(' ') != std::string_view::npos;
    if (wrap) s_.push_back('"');
    append_entity_quoted(s_, w);
    if (wrap) s_.push_back('"');
    return *this;
}

AtomText& AtomText::raw(std::string_view w) {
    sep();
    s_ += w;
    return *this;
}

AtomText& AtomText::number(int64_t n) {
    sep();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    s_.append(buf, ec == std::errc() ? end : buf);
    return *this;
}

AtomText& AtomText::number(double d) {
    sep();
    s_ += format_float(d);
    return *this;
}

}  // namespace zhost
