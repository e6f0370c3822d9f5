/*
 * repl.cpp -- zephost's REPL (see repl.h).  Input is named "repl" and its
 * lines are numbered from 1 over the whole session, so that an error's line
 * says which input it came from.  The value of each input is printed on a
 * line of its own, after any unfinished line that post() left.
 *
 *     $ zephost -i
 *     > [1, new VelaAPI("garden").type]
 *     [1, "Garden"]
 */
#include "repl.h"

#include <cstdlib>
#include <iostream>

#include <unistd.h>
#include <editline/readline.h>

#include "files.h"
#include "jsapi_extras.h"

namespace zephost {
namespace {

/* One line of input without its line end; false at the end of input. */
class LineReader {
public:
    LineReader() : terminal_(isatty(STDIN_FILENO) != 0) {
        if (!terminal_)
            return;
        if (const char* home = std::getenv("HOME"))
            history_ = std::string(home) + "/.zephost_history";
        using_history();
        if (!history_.empty())
            read_history(history_.c_str());
    }
    ~LineReader() {
        if (terminal_ && !history_.empty())
            write_history(history_.c_str());
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /* Piped input stops at limit bytes a line (too_long then set). */
    bool read(bool continued, std::string& line, size_t limit, bool& too_long) {
        too_long = false;
        if (!terminal_)
            return read_line(std::cin, line, limit, too_long);
        char* text = readline(continued ? "... " : "> ");
        if (!text)
            return false;
        line = text;
        std::free(text);
        if (!line.empty())
            add_history(line.c_str());
        return true;
    }

private:
    bool terminal_;
    std::string history_;
};

}  // namespace

bool entry_complete(zhost::ScriptObject& js, const std::string& source) {
    JSContext* cx = js.context();
    JS_BeginRequest(cx);
    bool done = JS185_BufferIsCompilableUnit(cx, js.global(), source.data(), source.size()) != 0;
    JS_EndRequest(cx);
    return done;
}

bool read_line(std::istream& in, std::string& line, size_t limit, bool& too_long) {
    line.clear();
    too_long = false;
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return !line.empty();
        }
        if (c == '\n')
            return true;
        if (line.size() >= limit) {
            too_long = true;
            return false;
        }
        line += static_cast<char>(c);
    }
}

int run_repl(WorldRun& run, zhost::ScriptObject& js, ScriptOutput& out, double timeout) {
    LineReader reader;
    std::string source, line;
    int next_line = 1, first_line = 1;
    bool more = true;
    while (more) {
        bool too_long = false;
        // The entry never passes the limit: a line must leave room for its newline.
        size_t room = kInputLimit - source.size();
        more = reader.read(!source.empty(), line, room, too_long);
        if (more && line.size() + 1 > room)
            too_long = true;
        if (too_long) {
            report("standard input: an input of " + too_long_reason(kInputLimit));
            return 2;
        }
        if (more) {
            source += line;
            source += '\n';
            ++next_line;
            if (!entry_complete(js, source))
                continue;   // an unfinished statement: read on
        }
        if (source.find_first_not_of(" \t\r\n") != std::string::npos) {
            std::string shown, stopped;
            run.watched(timeout, [&](const Watchdog& dog) {
                if (js.eval_readable(source, "repl", first_line, shown) == 0 && !dog.fired())
                    out.line(shown);
                return js.run_jobs();   // after the value, as a shell shows them
            }, stopped);
            if (!stopped.empty())
                report(stopped);
        }
        source.clear();
        first_line = next_line;
    }
    return 0;
}

}  // namespace zephost
