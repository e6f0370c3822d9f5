/*
 * line_editor.h -- the REPL's line editor on a terminal, over termios: one
 * entry is one buffer, which may hold several lines (Enter on an unfinished
 * entry starts a new line of it), is kept as one history entry and comes back
 * whole from the history.  Keys: the arrows, Home, End, Delete, Backspace,
 * Ctrl-A/E/B/F/K/U/W/L/P/N, Tab (completion; two spaces where only spaces
 * are before it on its line), Ctrl-C (cancels the entry),
 * Ctrl-D (deletes the character under the cursor; at the end of an entry it
 * drops it; on an empty one it ends the input).  While the editor waits for
 * keys the terminal is in raw mode, so Ctrl-C is a key, not a signal; after
 * the read the terminal is as the editor found it (TerminalMode).
 *
 *     zephost::LineEditor editor(STDIN_FILENO, STDOUT_FILENO, history_path, hooks);
 *     std::string entry;
 *     while (editor.read(entry) != zephost::LineEditor::Result::end) ...
 *
 * The key handling is the class EditBuffer, which knows no terminal.
 */
#ifndef ZEPHOST_LINE_EDITOR_H
#define ZEPHOST_LINE_EDITOR_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <termios.h>

namespace zephost {

/* What an editor asks of its user. */
struct EditHooks {
    /* True when text (the whole entry) is complete and Enter submits it;
     * false: Enter starts a new line of the entry. */
    std::function<bool(const std::string &text)> complete;
    /* The names that complete the word that ends before; start is set to where
     * in before that word starts. */
    std::function<std::vector<std::string>(const std::string &before, size_t &start)> names;
};

/* names in columns as wide as the widest and two spaces, as many a line as
 * width holds, each line ending with a line end. */
std::string in_columns(const std::vector<std::string> &names, size_t width);

/* The longest common start of names (empty for none). */
std::string common_start(const std::vector<std::string> &names);

/* History entries as a file: one a line, with backslash, newline and other
 * control characters written as \\, \n and \ooo. */
std::string history_encode(const std::string &entry);
std::string history_decode(const std::string &line);

/* An entry being edited, and the history it can recall: the keys' effects,
 * without a terminal. */
class EditBuffer {
public:
    enum class Action {
        none,   /* the text or the cursor changed, or nothing did */
        submit, /* Enter on a complete entry */
        cancel, /* Ctrl-C */
        drop,   /* Ctrl-D at the end of a non-empty entry */
        end,    /* Ctrl-D on an empty entry */
        list,   /* Tab with several names and no more to add: show them (listed) */
        clear   /* Ctrl-L */
    };

    EditBuffer(const EditHooks &hooks, const std::vector<std::string> &history, size_t limit)
        : hooks_(hooks), history_(history), limit_(limit), at_(history.size())
    {}

    /* One key: a character's bytes, or an escape sequence ("\x1b[A"). */
    Action key(const std::string &key);

    const std::string &text() const { return text_; }
    size_t cursor() const { return cursor_; }
    /* After Action::list: the names to show. */
    const std::vector<std::string> &listed() const { return listed_; }

private:
    void insert(const std::string &s);
    void erase(size_t from, size_t to);
    size_t line_start() const;
    size_t line_end() const;
    void up_down(int step);
    void recall(size_t at);
    void complete();

    const EditHooks &hooks_;
    const std::vector<std::string> &history_;
    size_t limit_;
    std::string text_;
    size_t cursor_ = 0;
    size_t at_;         /* the history entry shown; history_.size(): the new one */
    std::string fresh_; /* the new entry while the history is shown */
    std::vector<std::string> listed_;
};

/* The terminal fd in a mode of the editor's for as long as this lives, then
 * as it was.  raw: keys one at a time, unechoed, Ctrl-C and Ctrl-D as keys
 * (the editor's own, while it reads).  type_ahead: keys unechoed and held, a
 * byte at a time, for the editor's next read, with Ctrl-C still a signal
 * (while an entry runs: keys typed then wait for the next prompt instead of
 * showing among the entry's output). */
class TerminalMode {
public:
    enum Kind { raw, type_ahead };
    TerminalMode(int fd, Kind kind);
    ~TerminalMode();
    TerminalMode(const TerminalMode &) = delete;
    TerminalMode &operator=(const TerminalMode &) = delete;

private:
    int fd_;
    termios saved_{};
    bool on_ = false;
};

class LineEditor {
public:
    enum class Result { entry, cancelled, dropped, end };

    /* history_path: the history file (empty: none); loaded now, each entry
     * appended as it is read (a file only its owner reads; a failure to
     * write it is one line on the terminal, and the history stays in memory). */
    LineEditor(int in, int out, std::string history_path, EditHooks hooks);
    LineEditor(const LineEditor &) = delete;
    LineEditor &operator=(const LineEditor &) = delete;

    /* Reads one entry (its lines joined by "\n", no line end at its end).
     * limit: the longest entry in bytes; longer input is not taken. */
    Result read(std::string &entry, size_t limit);
    /* Writes text to the terminal as it is. */
    void write(const std::string &text);

private:
    size_t width() const; /* the terminal's columns (80 when it does not say) */
    void refresh(const std::string &text, size_t cursor);
    void finish(const EditBuffer &buffer, const std::string &mark);
    void remember(const std::string &entry);
    void save_history(const std::string &text, int how);
    bool next_key(std::string &key);

    int in_, out_;
    std::string history_path_;
    EditHooks hooks_;
    std::vector<std::string> history_;
    size_t rows_ = 0; /* the rows above the cursor that the last refresh drew */
};

} // namespace zephost

#endif
