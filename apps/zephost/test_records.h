/*
 * test_records.h -- what a test file's process tells the run that started
 * it: one record a line, its fields separated by tabs, each field with \,
 * tab, carriage return and line feed escaped (\\ \t \r \n).
 *
 *     start NAME OUT ERR          a case starts; its output begins at these offsets
 *     case NAME STATUS KIND SECONDS OUT0 OUT1 ERR0 ERR1 REASON BODY
 *                                 a case ended (STATUS p, f or s; NAME "" is the file)
 *     fatal                       no case can run (a bad model or module); the reason
 *                                 is on the process's standard error
 *     end UNREADABLE              the file's process got to its end (1: the file
 *                                 could not be read)
 *
 * OUT and ERR are offsets into what the process wrote to its standard
 * output and error.
 */
#ifndef ZEPHOST_TEST_RECORDS_H
#define ZEPHOST_TEST_RECORDS_H

#include <string>
#include <vector>

namespace zephost {

/* The fields as one record line, with its line end. */
std::string record_line(const std::vector<std::string> &fields);

/* The records of text, each split into its fields; an unfinished last line
 * (a process that died while writing it) is dropped. */
std::vector<std::vector<std::string>> parse_records(const std::string &text);

} // namespace zephost

#endif
