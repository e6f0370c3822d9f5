/*
 * model_text.h -- atom text as the device reads and writes it: request
 * texts split into words, reply and notification texts built word by word.
 *
 *     zhost::Words w; zhost::split_words("garden \"a b\" 5", w);   // garden | a b | 5
 *     zhost::AtomText t; t.word("a b"); t.number(22.0);            // "\"a b\" 22.0"
 *
 * Words are separated by single spaces outside double quotes (two spaces in
 * a row give an empty word); a word's double quotes are removed and the
 * entity "&quot;" stands for a literal double quote.
 */
#ifndef ZHOST_MODEL_TEXT_H
#define ZHOST_MODEL_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zhost/text.h"

namespace zhost {

using Words = std::vector<std::string>;

/* Splits text into out, replacing what it held (its strings are refilled
 * rather than made anew); a null or empty text gives no words. */
void split_words(const char *text, Words &out);

/* Words joined by single spaces, as they are (no quoting). */
std::string join_words(const Words &words, size_t from = 0);

/* A whole-word decimal integer (optional sign) within 64 bits. */
bool parse_integer(std::string_view word, int64_t &out);
/* A whole-word finite decimal number (integer or float form). */
bool parse_number(std::string_view word, double &out);

/* A float as atom text: shortest round-trip form, always with a decimal point ("22.0"). */
std::string format_float(double d);

/* Builds atom text: words separated by single spaces. */
class AtomText {
public:
    /* A word, in double quotes when it holds a space (or is empty), its quotes as "&quot;". */
    AtomText &word(std::string_view w);
    /* A word written as it is, with no quoting (for text that is atom text already). */
    AtomText &raw(std::string_view w);
    AtomText &number(int64_t n);
    AtomText &number(double d);
    const std::string &str() const { return s_; }
    std::string take() { return std::move(s_); }

private:
    void sep()
    {
        if (any_)
            s_.push_back(' ');
        any_ = true;
    }
    std::string s_;
    bool any_ = false;
};

/* Appends text with every double quote written as "&quot;". */
void append_entity_quoted(std::string &out, std::string_view text);

} // namespace zhost

#endif
