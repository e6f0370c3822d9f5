/*
 * junit.h -- the --test results as JUnit XML, well-formed whatever bytes the
 * file names and messages hold.
 *
 *     report.stream() << zephost::junit_xml(results);   // results: every case of the run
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
std::string xml_attribute(const std::string &bytes);

/* The whole JUnit document of the cases: a testcase each, classname its
 * file; a failure or an error element holding the reason and the body; what
 * the case wrote as system-out and system-err. */
std::string junit_xml(const std::vector<CaseResult> &results);

} // namespace zephost

#endif
