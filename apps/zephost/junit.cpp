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

const char kReplacement[] = "\xEF\xBF\xBD";   // U+FFFD

/* A character XML 1.0 forbids, as the text \uXXXX. */
std::string forbidden(unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", code);
    return text;
}

void ascii(char c, std::string& out) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\t': out += "&#9;"; break;
    case '\n': out += "&#10;"; break;
    case '\r': out += "&#13;"; break;
    default:
        if (static_cast<unsigned char>(c) < 0x20)
            out += forbidden(static_cast<unsigned char>(c));
        else
            out += c;
    }
}

/* The length of the UTF-8 sequence a lead byte starts and the least code
 * point it may encode; 0 for a byte that starts none. */
size_t sequence_length(unsigned char lead, unsigned& least) {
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

}  // namespace

std::string xml_attribute(const std::string& bytes) {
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
        bool whole = n > 0 && i + n <= bytes.size();
        unsigned code = lead & (0x7F >> n);
        for (size_t k = 1; whole && k < n; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole) {
            out += kReplacement;   // this byte; what follows is read on its own
            ++i;
            continue;
        }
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

std::string junit_xml(const std::vector<TestResult>& results, bool strict) {
    // While C strings are Latin-1, names and messages are Latin-1 and so is the report.
    const bool latin1 = !JS_CStringsAreUTF8();
    auto attribute = [latin1](const std::string& text) {
        return xml_attribute(latin1 ? zhost::latin1_to_utf8(text) : text);
    };
    size_t failed = 0;
    double total = 0;
    for (const TestResult& r : results) {
        failed += r.reason(strict).empty() ? 0 : 1;
        total += r.seconds;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", total);
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + (latin1 ? "ISO-8859-1" : "UTF-8") + "\"?>\n";
    xml += "<testsuites tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
           std::to_string(failed) + "\" time=\"" + time + "\">\n";
    xml += "  <testsuite name=\"zephost\" tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
           std::to_string(failed) + "\" errors=\"0\" time=\"" + time + "\">\n";
    for (const TestResult& r : results) {
        std::snprintf(time, sizeof time, "%.3f", r.seconds);
        xml += "    <testcase name=\"" + attribute(r.file) + "\" classname=\"zephost\" time=\"" + time + "\"";
        std::string reason = r.reason(strict);
        if (reason.empty()) {
            xml += "/>\n";
            continue;
        }
        std::string kind = reason.substr(0, reason.find_first_of(": "));
        xml += ">\n      <failure type=\"" + attribute(kind) + "\" message=\"" + attribute(reason) +
               "\"/>\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return latin1 ? zhost::utf8_to_latin1(xml) : xml;
}

bool write_junit(const std::string& path, const std::vector<TestResult>& results, bool strict, std::string& why) {
    OutputFile file;
    if (!file.open(path, why))
        return false;
    file.stream() << junit_xml(results, strict);
    return file.close(why);
}

}  // namespace zephost
