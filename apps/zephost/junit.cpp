/*
 * junit.cpp -- the JUnit report of zephost --test (see junit.h).
 */
#include "junit.h"

#include <cstdio>

#include "files.h"
#include "jsapi.h"
#include "zhost/text.h"

namespace zephost {

namespace {

// Turns test results into one JUnit XML document. junit_xml first counts the outcomes, since the
// totals stand in the opening tags, then writes a testcase for each result. Texts are brought to
// UTF-8 before they are escaped by xml_attribute, or by xml_text, which builds on it. When the
// engine's C strings are Latin-1, the finished document goes back to Latin-1 in one step.
const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

/* A character XML 1.0 forbids, as the text \uXXXX. */
std::string forbidden(unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", code);
    return text;
}

void ascii(char c, std::string &out)
{
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    // An XML parser turns a raw tab or line end in an attribute value into a space, so these go
    // out as references.
    case '\t':
        out += "&#9;";
        break;
    case '\n':
        out += "&#10;";
        break;
    case '\r':
        out += "&#13;";
        break;
    default:
        if (static_cast<unsigned char>(c) < 0x20)
            out += forbidden(static_cast<unsigned char>(c));
        else
            out += c;
    }
}

/* The length of the UTF-8 sequence a lead byte starts and the least code
 * point it may encode; 0 for a byte that starts none. */
size_t sequence_length(unsigned char lead, unsigned &least)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        least = 0x80;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        least = 0x800;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        least = 0x10000;
        return 4;
    }
    return 0;
}

} // namespace

std::string xml_attribute(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ascii(bytes[i++], out);
            continue;
        }
        unsigned least = 0;
        size_t n = sequence_length(lead, least);
        // A sequence cut off by the end of the text is not whole, and the loop then reads nothing
        // past the end.
        bool whole = n > 0 && i + n <= bytes.size();
        // The mask drops the length bits of the lead: for E2 82 AC, n is 3, 0xE2 & 0x0F is 2, and
        // the two bytes after it make 0x82 and then 0x20AC.
        unsigned code = lead & (0x7F >> n);
        for (size_t k = 1; whole && k < n; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Just the lead is skipped, so in E2 3C the '<' is still escaped.
        if (!whole) {
            out += kReplacement; // this byte; what follows is read on its own
            ++i;
            continue;
        }
        // ED A0 80 decodes to 0xD800, a surrogate, and gives one mark for its three bytes.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out += kReplacement;
        else if (code == 0xFFFE || code == 0xFFFF)
            out += forbidden(code);
        else
            out.append(bytes, i, n);
        i += n;
    }
    return out;
}

namespace {

/* The text of an element as character data: what xml_attribute gives, line
 * ends and tabs kept as they are. */
std::string xml_text(const std::string &bytes)
{
    std::string text = xml_attribute(bytes), out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A literal "&#10;" in the input has become "&amp;#10;" by now, so a match here is a
        // reference that ascii wrote. "&#13;" stays, since a parser would read a raw carriage
        // return as a line feed.
        if (text.compare(i, 5, "&#10;") == 0 || text.compare(i, 4, "&#9;") == 0) {
            out += text[i + 2] == '1' ? '\n' : '\t';
            i += text[i + 2] == '1' ? 4 : 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string seconds(double s)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", s);
    return time;
}

} // namespace

std::string junit_xml(const std::vector<CaseResult> &results)
{
    // While C strings are Latin-1, names and messages are Latin-1 and so is the report.
    const bool latin1 = !JS_CStringsAreUTF8();
    // xml_attribute expects UTF-8: a lone Latin-1 byte 0xE9 would come out as U+FFFD.
    auto utf8 = [latin1](const std::string &text) {
        return latin1 ? zhost::latin1_to_utf8(text) : text;
    };
    auto attribute = [&utf8](const std::string &text) { return xml_attribute(utf8(text)); };
    auto chars = [&utf8](const std::string &text) { return xml_text(utf8(text)); };
    size_t failures = 0, errors = 0, skipped = 0;
    double total = 0;
    for (const CaseResult &c : results) {
        bool failed = c.status == CaseResult::Status::failed;
        // A failed case counts as an error or a failure, not both, by the same test that picks its
        // element below.
        errors += failed && c.is_error();
        failures += failed && !c.is_error();
        skipped += c.status == CaseResult::Status::skipped;
        total += c.seconds;
    }
    std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                         std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                         "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + seconds(total) +
                         "\"";
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") +
                      (latin1 ? "ISO-8859-1" : "UTF-8") + "\"?>\n";
    xml += "<testsuites " + counts + ">\n";
    xml += "  <testsuite name=\"zephost\" " + counts + ">\n";
    for (const CaseResult &c : results) {
        xml += "    <testcase name=\"" + attribute(c.name.empty() ? c.file : c.name) +
               "\" classname=\"" + attribute(c.file) + "\" time=\"" + seconds(c.seconds) + "\">\n";
        if (c.status == CaseResult::Status::skipped) {
            xml += "      <skipped message=\"" + attribute(c.reason) + "\"/>\n";
        } else if (c.status == CaseResult::Status::failed) {
            const char *element = c.is_error() ? "error" : "failure";
            xml += std::string("      <") + element + " type=\"" + attribute(c.kind) +
                   "\" message=\"" + attribute(c.reason) + "\">" + chars(c.reason + "\n" + c.body) +
                   "</" + element + ">\n";
        }
        if (!c.out.empty())
            xml += "      <system-out>" + chars(c.out) + "</system-out>\n";
        if (!c.err.empty())
            xml += "      <system-err>" + chars(c.err) + "</system-err>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    // The conversion comes last, so that the bytes match the encoding named in the XML
    // declaration.
    return latin1 ? zhost::utf8_to_latin1(xml) : xml;
}

} // namespace zephost
