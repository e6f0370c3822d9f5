/*
 * files.cpp -- zephost's inputs and outputs (see files.h).  Inputs are read
 * with read(2) in blocks, whatever their kind, so that a file whose size
 * says nothing (a pipe, /proc, /dev/zero) stops at the limit too.
 */
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephost {

namespace {

/* Reads fd to its end into text, at most limit bytes; false with why. */
bool read_all_of(int fd, std::string &text, std::string &why, size_t limit)
{
    char block[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (static_cast<size_t>(n) > limit - text.size()) {
            why = too_long_reason(limit);
            return false;
        }
        text.append(block, static_cast<size_t>(n));
    }
}

/* The kinds of file read as a stream of bytes; a directory or a block device is refused. */
bool readable_kind(const struct stat &st, std::string &why)
{
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))
        return true;
    why =
        S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file, a pipe or a character device";
    return false;
}

bool read_fd(int fd, std::string &text, std::string &why, size_t limit)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!readable_kind(st, why))
        return false;
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > limit) {
        why = too_long_reason(limit);
        return false;
    }
    return read_all_of(fd, text, why, limit);
}

/* The identity of the regular file at path ("-": standard input); false when there is none. */
bool regular_identity(const std::string &path, struct stat &st)
{
    int got = path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    return got == 0 && S_ISREG(st.st_mode);
}

/* The identity of an output; standard output is "-" there. */
bool output_identity(const std::string &path, struct stat &st)
{
    return (path == "-" ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st)) == 0 &&
           S_ISREG(st.st_mode);
}

/* The first failure of a write to standard output, errno's value; 0: none. */
int g_stdout_error = 0;
bool g_stdout_line_open = false; /* the last write to standard output left its line unfinished */

} // namespace

std::string too_long_reason(size_t limit)
{
    return "more than " + std::to_string(limit >> 20) +
           " MiB (the most zephost reads of one input)";
}

bool read_file(const std::string &path, std::string &text, std::string &why, size_t limit)
{
    text.clear();
    try {
        if (path == "-")
            return read_fd(STDIN_FILENO, text, why, limit);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        bool ok = read_fd(fd, text, why, limit);
        ::close(fd);
        return ok;
    } catch (const std::bad_alloc &) {
        std::string().swap(text);
        why = "out of memory";
        return false;
    }
}

bool outputs_spare_inputs(const std::vector<RunFile> &outputs, const std::vector<RunFile> &inputs)
{
    for (const RunFile &output : outputs) {
        struct stat out;
        if (!output_identity(output.path, out))
            continue;
        for (const RunFile &input : inputs) {
            struct stat in;
            if (regular_identity(input.path, in) && in.st_dev == out.st_dev &&
                in.st_ino == out.st_ino) {
                report(output.role + (output.path == "-" ? "" : " " + output.path) + " is " +
                       input.role + " " + input.path + ": an output never overwrites an input");
                return false;
            }
        }
    }
    return true;
}

/* ---- OutputFile ------------------------------------------------------------ */

/* A buffer over a file descriptor that keeps the first failure's errno. */
struct OutputFile::Buffer : std::streambuf {
    int fd = -1;
    int error = 0;
    char block[1 << 16];

    Buffer() { setp(block, block + sizeof block); }

    bool drain()
    {
        const char *at = pbase();
        while (error == 0 && at < pptr()) {
            ssize_t n = ::write(fd, at, static_cast<size_t>(pptr() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            else
                at += n;
        }
        setp(block, block + sizeof block);
        return error == 0;
    }
    int overflow(int c) override
    {
        if (!drain())
            return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }
};

OutputFile::OutputFile()
    : buffer_(std::make_unique<Buffer>()), stream_(std::make_unique<std::ostream>(buffer_.get()))
{}

OutputFile::~OutputFile()
{
    std::string why;
    close(why);
}

bool OutputFile::open(const std::string &path, std::string &why)
{
    buffer_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (buffer_->fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::is_open() const { return buffer_->fd >= 0; }

std::ostream &OutputFile::stream() { return *stream_; }

bool OutputFile::close(std::string &why)
{
    if (buffer_->fd < 0)
        return true;
    buffer_->drain();
    if (::close(buffer_->fd) != 0 && buffer_->error == 0)
        buffer_->error = errno;
    buffer_->fd = -1;
    if (buffer_->error == 0)
        return true;
    why = std::strerror(buffer_->error);
    return false;
}

/* ---- standard output --------------------------------------------------------- */

void report(const std::string &what) { std::cerr << "zephost: " << what << "\n"; }

int usage_error(const std::string &what)
{
    report(what);
    std::cerr << "Run with --help for more information.\n";
    return 2;
}

void write_stdout(const std::string &text)
{
    if (!text.empty())
        g_stdout_line_open = text.back() != '\n';
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        if (g_stdout_error == 0)
            g_stdout_error = errno != 0 ? errno : EIO;
    }
}

void write_stdout_line(const std::string &text)
{
    write_stdout((g_stdout_line_open ? "\n" : "") + text + "\n");
}

void end_stdout_line()
{
    if (g_stdout_line_open)
        write_stdout("\n");
}

bool stdout_finish(std::string &why)
{
    std::cout.flush();
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) && g_stdout_error == 0)
        g_stdout_error = errno != 0 ? errno : EIO;
    if (g_stdout_error == 0)
        return true;
    why = std::strerror(g_stdout_error);
    return false;
}

} // namespace zephost
