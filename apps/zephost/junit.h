/*
 * junit.h -- the --test results as JUnit XML, well-formed whatever bytes the
 * file names and messages hold.
 *
 *     std::string why;
 *     if (!zephost::write_junit("junit.xml", results, strict, why)) report(why);
 */
#ifndef ZEPHOST_JUNIT_H
#define ZEPHOST_JUNIT_H

#include <string>
#include <vector>

#include "runner.h"

namespace zephost {

/* bytes as XML 1.0 attribute text, for any bytes: the markup characters, tab
 * and line ends as references; each byte that is no part of valid UTF-8 as
 * U+FFFD, and a sequence that encodes no character (a surrogate, an overlong
 * form, past U+10FFFF) as one U+FFFD; each character XML 1.0 forbids (the
 * other controls, U+FFFE, U+FFFF) as the text \uXXXX.  Valid UTF-8 of
 * allowed characters stays as it is. */
std::string xml_attribute(const std::string& bytes);

/* The whole JUnit document of the results. */
std::string junit_xml(const std::vector<TestResult>& results, bool strict);

/* Writes junit_xml to path; false with the reason in why. */
bool write_junit(const std::string& path, const std::vector<TestResult>& results, bool strict, std::string& why);

}  // namespace zephost

#endif
