/*
 * repl.cpp -- zephost's REPL (see repl.h).  Input is named "repl" and its
 * lines are numbered from 1 over the whole session, so that an error's line
 * says which input it came from.  The value of each input is printed on a
 * line of its own, after any unfinished line that post() left.
 *
 *     $ zephost -i
 *     zephost 0.1.0 on JavaScript-C 1.8.5 .... Type .help for help.
 *     > [1, new VelaAPI("garden").type]
 *     [ 1, "Garden" ]
 *
 * On a terminal the line editor reads whole entries, and SIGINT (Ctrl-C while
 * an entry runs) only sets a flag, which the entry's watchdog turns into an
 * interrupt of the engine: the entry stops and the REPL goes on.
 */
#include "repl.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

#include "files.h"
#include "jsapi_extras.h"
#include "line_editor.h"
#include "vela_version.h"

namespace zephost {
namespace {

/* Set by SIGINT while a terminal's REPL runs. */
std::atomic<bool> interrupt_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");

extern "C" void on_sigint(int) { interrupt_flag.store(true); }

/* SIGINT sets interrupt_flag for as long as this lives. */
class SigintFlag {
public:
    SigintFlag()
    {
        struct sigaction action {};
        action.sa_handler = on_sigint;
        sigemptyset(&action.sa_mask);
        installed_ = sigaction(SIGINT, &action, &saved_) == 0;
    }
    ~SigintFlag()
    {
        if (installed_)
            sigaction(SIGINT, &saved_, nullptr);
    }
    SigintFlag(const SigintFlag &) = delete;
    SigintFlag &operator=(const SigintFlag &) = delete;

private:
    struct sigaction saved_ {};
    bool installed_ = false;
};

bool blank(const std::string &text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

const char kHelp[] =
    ".help  this text\n"
    ".exit  leave the REPL (Ctrl-D on an empty line does too)\n"
    "An entry runs once it parses; until then Enter starts its next line.\n"
    "Ctrl-C cancels the entry, or stops the one running; Ctrl-D at the end of an entry drops it.\n"
    "Tab completes globals, keywords and properties (Math.fl); Up and Down go through the\n"
    "history (~/.zephost_history), a whole entry at a time.\n";

/* A REPL command (.help, .exit): true when entry is one; quit set for .exit. */
bool command(const std::string &entry, ScriptOutput &out, bool &quit)
{
    size_t from = entry.find_first_not_of(" \t\r\n");
    size_t to = entry.find_last_not_of(" \t\r\n");
    std::string word = from == std::string::npos ? "" : entry.substr(from, to - from + 1);
    if (word == ".exit") {
        quit = true;
        return true;
    }
    if (word != ".help")
        return false;
    out.post(kHelp);
    return true;
}

/* Runs one entry (its lines, each with its line end) and prints its value. */
void run_entry(WorldRun &run, zhost::ScriptObject &js, ScriptOutput &out, const std::string &source,
               int first_line, double timeout, const std::atomic<bool> *stop)
{
    std::string shown, stopped;
    interrupt_flag.store(false);
    run.watched(
        timeout,
        [&](const Watchdog &dog) {
            if (js.eval_readable(source, "repl", first_line, shown) == 0 && !dog.fired())
                out.line(shown);
            return js.run_jobs(); // after the value, as a shell shows them
        },
        stopped, stop);
    if (!stopped.empty())
        report(stopped);
}

/* Standard input read plainly, a line at a time, until each entry parses. */
int run_plain(WorldRun &run, zhost::ScriptObject &js, ScriptOutput &out, double timeout)
{
    std::string source, line;
    int next_line = 1, first_line = 1;
    bool more = true, quit = false;
    while (more && !quit) {
        bool too_long = false;
        // The entry never passes the limit: a line must leave room for its newline.
        size_t room = kInputLimit - source.size();
        more = read_line(std::cin, line, room, too_long);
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
            if (source == line + '\n' && command(line, out, quit)) {
                source.clear();
                first_line = next_line;
                continue;
            }
            if (!entry_complete(js, source))
                continue; // an unfinished statement: read on
        }
        if (!blank(source))
            run_entry(run, js, out, source, first_line, timeout, nullptr);
        source.clear();
        first_line = next_line;
    }
    return 0;
}

/* A terminal: the line editor, with history, completion and Ctrl-C. */
int run_terminal(WorldRun &run, zhost::ScriptObject &js, ScriptOutput &out, double timeout)
{
    EditHooks hooks;
    hooks.complete = [&js](const std::string &text) {
        return blank(text) || entry_complete(js, text + "\n");
    };
    hooks.names = [&js](const std::string &before, size_t &start) {
        return js.completions(before, start);
    };
    const char *home = std::getenv("HOME");
    LineEditor editor(STDIN_FILENO, STDOUT_FILENO,
                      home ? std::string(home) + "/.zephost_history" : "", std::move(hooks));
    SigintFlag sigint;
    out.post(std::string("zephost " VELA_VERSION " on ") + JS_GetImplementationVersion() +
             ". Type .help for help.\n");
    std::string entry;
    int first_line = 1;
    for (bool quit = false; !quit;) {
        end_stdout_line(); // the prompt starts a line of its own
        LineEditor::Result result = editor.read(entry, kInputLimit - 1);
        if (result == LineEditor::Result::end)
            break;
        if (result != LineEditor::Result::entry)
            continue;
        std::string source = entry + "\n";
        int lines = 0;
        for (char c : source)
            lines += c == '\n';
        if (!command(entry, out, quit) && !blank(entry)) {
            TerminalMode held(STDIN_FILENO, TerminalMode::type_ahead);
            run_entry(run, js, out, source, first_line, timeout, &interrupt_flag);
        }
        first_line += lines;
    }
    return 0;
}

} // namespace

bool entry_complete(zhost::ScriptObject &js, const std::string &source)
{
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    bool done = JS185_BufferIsCompilableUnit(cx, js.global(), source.data(), source.size()) != 0;
    JS_EndRequest(cx);
    return done;
}

bool read_line(std::istream &in, std::string &line, size_t limit, bool &too_long)
{
    line.clear();
    too_long = false;
    std::streambuf *buffer = in.rdbuf();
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

int run_repl(WorldRun &run, zhost::ScriptObject &js, ScriptOutput &out, double timeout)
{
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        return run_terminal(run, js, out, timeout);
    return run_plain(run, js, out, timeout);
}

} // namespace zephost
