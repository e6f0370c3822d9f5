/*
 * test_records.cpp -- the records a test file's process writes (see test_records.h).
 */
#include "test_records.h"

namespace zephost {

// Raw tabs and line feeds inside a field become backslash pairs, so those left in the line are
// only separators and parse_records can split on them directly. An empty list gives a bare line
// end, which reads back as one empty field.
std::string record_line(const std::vector<std::string> &fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        for (char c : fields[i]) {
            switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\n':
                line += "\\n";
                break;
            default:
                line += c;
            }
        }
    }
    return line + "\n";
}

std::vector<std::vector<std::string>> parse_records(const std::string &text)
{
    std::vector<std::vector<std::string>> records;
    // Holds at least one field at all times, since the branches below append to fields.back().
    std::vector<std::string> fields{""};
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            records.push_back(std::move(fields));
            // The move leaves fields unspecified, so it is reset to one empty field.
            fields.assign(1, "");
        } else if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < text.size()) {
            // Consuming both characters keeps an escaped backslash followed by t from turning into
            // a tab; an unknown escape yields its second character.
            char e = text[++i];
            fields.back() += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            fields.back() += c;
        }
    }
    return records;
}

} // namespace zephost
