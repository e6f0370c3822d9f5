/*
 * files.h -- what zephost reads and writes.  Every input (script, prelude,
 * model, test file, standard input) is read whole up to kInputLimit; no
 * output (--trace, --junit, standard output) may be one of the inputs; and
 * every write to an output is checked, its first failure kept with the
 * reason until the output is finished.
 *
 *     std::string text, why;
 *     if (!zephost::read_file("a.js", text, why)) report("a.js: cannot read the script: " + why);
 *     zephost::OutputFile trace;
 *     if (!trace.open("t.txt", why)) ...;  trace.stream() << line;  if (!trace.close(why)) ...;
 */
#ifndef ZEPHOST_FILES_H
#define ZEPHOST_FILES_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zephost {

/* The most zephost reads of one input: 256 MiB. */
constexpr size_t kInputLimit = size_t(256) << 20;

/* Reads the whole input at path ("-": standard input) into text: a regular
 * file, a pipe, a socket or a character device, of at most limit bytes.
 * False with the reason in why when it cannot: it is missing, a directory or
 * a block device, longer than limit ("/dev/zero" is), a read fails, or
 * memory runs out.  Never throws. */
bool read_file(const std::string &path, std::string &text, std::string &why,
               size_t limit = kInputLimit);
/* "more than 256 MiB (the most zephost reads of one input)": why an input past the limit is refused. */
std::string too_long_reason(size_t limit);

/* A file zephost reads or writes, with what it is to the run: "the script a.js". */
struct RunFile {
    std::string role; /* "--trace", "the script", ...; for standard output "standard output" */
    std::string path; /* as given; "-" is standard input, and as an output standard output */
};

/* False, after a message on standard error, when an output is the same file
 * (device and inode, symbolic links followed) as an input that is a regular
 * file.  An output that does not exist yet is no input. */
bool outputs_spare_inputs(const std::vector<RunFile> &outputs, const std::vector<RunFile> &inputs);

/* An output file.  Its stream buffers; a write that fails is remembered with
 * its reason (and later writes are dropped) until close. */
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /* Creates or truncates path; false with the reason in why. */
    bool open(const std::string &path, std::string &why);
    bool is_open() const;
    std::ostream &stream();
    /* Flushes and closes; false with the reason of the first write that failed. */
    bool close(std::string &why);

    struct Buffer;

private:
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

/* Writes "zephost: WHAT" as one line to standard error: every message that
 * zephost gives of its own (not a script's) goes through here. */
void report(const std::string &what);
/* report(what), then "Run with --help for more information."; returns 2, the
 * status of bad usage. */
int usage_error(const std::string &what);

/* Writes text to standard output at once (flushed); a failure is kept for stdout_finish. */
void write_stdout(const std::string &text);
/* Writes text as a line of its own, after ending a line that a write left unfinished. */
void write_stdout_line(const std::string &text);
/* Ends a line that a write to standard output left unfinished, if one did. */
void end_stdout_line();
/* Flushes standard output (and std::cout); false with the reason of the
 * first write to it that failed. */
bool stdout_finish(std::string &why);

} // namespace zephost

#endif
