/*
 * console.cpp -- the host console: error, object_error and post each add
 * one line, kept for tests and echoed to standard error.
 *
 *     error("bad value %d", 3);
 *     const char *last = zep_console_line(zep_console_count() - 1);
 */
#include "host.h"

#include <cstdio>

namespace zep {

namespace {

// Formats into a string sized by a first pass, so no text is ever cut or overrun.
std::string format(const char *fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), fmt, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

} // namespace

void Console::post(const char *prefix, const char *fmt, va_list ap)
{
    try {
        std::string text;
        // Asked outside the lock: the hook may look at the running script.
        if (zep_console_prefix fn = prefix_.load()) {
            char place[1024] = "";
            fn(place, sizeof place, prefix_data_.load());
            place[sizeof place - 1] = '\0';
            text = place;
        }
        if (prefix)
            text += prefix;
        if (fmt)
            text += format(fmt, ap);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        if (echo_)
            std::fprintf(stderr, "%s\n", text.c_str());
        lines_.push_back(std::move(text));
    } catch (...) {
        // No memory for the line: the console drops it rather than fail its caller.
    }
}

size_t Console::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

const char *Console::line(size_t i)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return i < lines_.size() ? lines_[i].c_str() : nullptr;
}

void Console::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

void Console::set_echo(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = on;
}

void Console::set_prefix(zep_console_prefix fn, void *data)
{
    prefix_data_.store(data);
    prefix_.store(fn);
}

} // namespace zep

using zep::host;

extern "C" {

void error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    host().console.post(nullptr, fmt, ap);
    va_end(ap);
}

// The line names the object's class when x is a live object: "classname: text".
void object_error(void *x, const char *fmt, ...)
{
    std::string prefix;
    t_symbol *name = object_classname(x);
    if (name && name->s_name[0])
        prefix = std::string(name->s_name) + ": ";
    va_list ap;
    va_start(ap, fmt);
    host().console.post(prefix.c_str(), fmt, ap);
    va_end(ap);
}

void post(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    host().console.post(nullptr, fmt, ap);
    va_end(ap);
}

size_t zep_console_count(void) { return host().console.count(); }
const char *zep_console_line(size_t i) { return host().console.line(i); }
void zep_console_clear(void) { host().console.clear(); }
void zep_console_set_echo(int on) { host().console.set_echo(on != 0); }
void zep_console_set_prefix(zep_console_prefix fn, void *data)
{
    host().console.set_prefix(fn, data);
}

} // extern "C"
