/*
 * line_editor.cpp -- the REPL's line editor (see line_editor.h).  A refresh
 * redraws the whole entry: up to the row it started on, clear to the end of
 * the screen, the lines with their prompts ("> " then "... "), and back to the
 * cursor's row and column.  Columns count characters (UTF-8 sequences), one
 * each; when the last line fills its row exactly, the place after it is the
 * next row, drawn with a line end, as the terminal's cursor would otherwise
 * wait in the last column.
 */
#include "line_editor.h"

#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zephost {
namespace {

// Edits, completes and recalls entries on a terminal and keeps them in a history file.
// LineEditor::read puts the terminal in raw mode and loops: next_key gathers the bytes of one key,
// EditBuffer::key applies them and answers with an action, and the action decides whether the
// entry is redrawn or the read ends. The buffer borrows the editor's hooks and history by
// reference, so the editor must outlive it. A redraw starts from the row count the last one left
// in rows_, so other output may come between two redraws only if rows_ is set back to 0, as finish
// does.
const char kPrompt[] = "> ";
const char kMore[] = "... ";
/* The most entries the history file keeps. */
constexpr size_t kHistoryKept = 1000;

// UTF-8 bytes after the first of a character have the form 10xxxxxx; cursor moves and deletions
// step over them so as not to stop inside a character.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/* Characters in s[from, to). */
size_t columns(const std::string &s, size_t from, size_t to)
{
    size_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += continuation(s[i]) ? 0 : 1;
    return n;
}

/* Writes all of text to fd; false (errno set) when a write fails. */
bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The bytes of characters beyond ASCII count as word characters, so the word keys, which go byte
// by byte, do not stop inside one.
bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || continuation(c) ||
           (static_cast<unsigned char>(c) >= 0xC0);
}

} // namespace

std::string in_columns(const std::vector<std::string> &names, size_t width)
{
    size_t widest = 0;
    for (const std::string &name : names)
        widest = std::max(widest, columns(name, 0, name.size()));
    // At least one a row, even when a name is wider than the terminal, so the remainder below
    // never divides by zero. With width 80 and a widest name of 10, 80 / 12 gives 6.
    size_t per_row = std::max<size_t>(1, width / (widest + 2));
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        bool row_end = (i + 1) % per_row == 0 || i + 1 == names.size();
        text += names[i];
        if (!row_end)
            text.append(widest + 2 - columns(names[i], 0, names[i].size()), ' ');
        else
            text += "\n";
    }
    return text;
}

std::string common_start(const std::vector<std::string> &names)
{
    if (names.empty())
        return "";
    // The bytes C3 A9 and C3 A8 share C3, half of a character; the last loop sees that names[0]
    // goes on with a continuation byte and drops it.
    std::string common = names[0];
    for (const std::string &name : names) {
        size_t n = 0;
        while (n < common.size() && n < name.size() && common[n] == name[n])
            ++n;
        common.resize(n);
    }
    // Never half a character.
    while (!common.empty() && common.size() < names[0].size() &&
           continuation(names[0][common.size()]))
        common.pop_back();
    return common;
}

std::string history_encode(const std::string &entry)
{
    std::string line;
    for (char c : entry) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (u < 0x20 || u == 0x7F) {
            // Three digits, whatever the value, since the decoder reads three: 0x1B becomes \033
            // and 0x7F becomes \177.
            const char octal[] = {'\\', char('0' + (u >> 6)), char('0' + ((u >> 3) & 7)),
                                  char('0' + (u & 7)), 0};
            line += octal;
        } else
            line += c;
    }
    return line;
}

std::string history_decode(const std::string &line)
{
    std::string entry;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            entry += line[i];
            continue;
        }
        char next = line[++i];
        if (next == 'n') {
            entry += '\n';
        } else if (next >= '0' && next <= '7' && i + 2 < line.size()) {
            entry += static_cast<char>(((next - '0') << 6) | ((line[i + 1] - '0') << 3) |
                                       (line[i + 2] - '0'));
            i += 2;
        } else {
            entry += next;
        }
    }
    return entry;
}

/* ---- EditBuffer ------------------------------------------------------------ */

EditBuffer::Action EditBuffer::key(const std::string &k)
{
    listed_.clear();
    if (k == "\r" || k == "\n") {
        if (hooks_.complete(text_))
            return Action::submit;
        insert("\n");
    } else if (k == "\x03") {
        return Action::cancel;
    } else if (k == "\x04") {
        // An empty entry also has its cursor at the end, so this test comes before the one for
        // drop.
        if (text_.empty())
            return Action::end;
        if (cursor_ == text_.size())
            return Action::drop;
        size_t next = cursor_ + 1;
        while (next < text_.size() && continuation(text_[next]))
            ++next;
        erase(cursor_, next);
    } else if (k == "\t") {
        // At the start of a line (indentation, pasted code) a Tab is two spaces.
        if (text_.find_first_not_of(" ", line_start()) >= cursor_) {
            // The search gives npos, above any cursor, when nothing but spaces is left. In "  ab"
            // it finds 2: with the cursor at 2 the Tab indents, with the cursor at 3 it completes.
            insert("  ");
            return Action::none;
        }
        complete();
        if (!listed_.empty())
            return Action::list;
    } else if (k == "\x7f" || k == "\x08") {
        size_t from = cursor_;
        // The step back is in the condition: in "a" followed by C3 A9, from goes 3, 2, 1 and stops
        // on the lead byte. With the cursor at 0 nothing is erased.
        while (from > 0 && continuation(text_[--from])) {
        }
        erase(from, cursor_);
    } else if (k == "\x1b[3~") {
        size_t to = cursor_ < text_.size() ? cursor_ + 1 : cursor_;
        while (to < text_.size() && continuation(text_[to]))
            ++to;
        erase(cursor_, to);
    } else if (k == "\x1b[D" || k == "\x1bOD" || k == "\x02") {
        while (cursor_ > 0 && continuation(text_[--cursor_])) {
        }
    } else if (k == "\x1b[C" || k == "\x1bOC" || k == "\x06") {
        if (cursor_ < text_.size())
            ++cursor_;
        while (cursor_ < text_.size() && continuation(text_[cursor_]))
            ++cursor_;
    } else if (k == "\x1b[H" || k == "\x1bOH" || k == "\x1b[1~" || k == "\x1b[7~" || k == "\x01") {
        cursor_ = line_start();
    } else if (k == "\x1b[F" || k == "\x1bOF" || k == "\x1b[4~" || k == "\x1b[8~" || k == "\x05") {
        cursor_ = line_end();
    } else if (k == "\x1b[A" || k == "\x1bOA" || k == "\x10") {
        up_down(-1);
    } else if (k == "\x1b[B" || k == "\x1bOB" || k == "\x0e") {
        up_down(1);
    } else if (k == "\x0b") {
        erase(cursor_, line_end());
    } else if (k == "\x15") {
        erase(line_start(), cursor_);
    } else if (k == "\x17") {
        size_t from = cursor_;
        while (from > line_start() && text_[from - 1] == ' ')
            --from;
        while (from > line_start() && word_char(text_[from - 1]))
            --from;
        // In "x+" neither loop moves, so the '+' alone goes; in "foo bar " the space and bar go.
        // One byte is a whole character here, as non-word characters are ASCII.
        if (from == cursor_ && from > line_start())
            --from; // a lone mark: at least one character goes
        erase(from, cursor_);
    } else if (k == "\x1b"
                    "b" ||
               k == "\x1b[1;5D") {
        while (cursor_ > 0 && !word_char(text_[cursor_ - 1]))
            --cursor_;
        while (cursor_ > 0 && word_char(text_[cursor_ - 1]))
            --cursor_;
    } else if (k == "\x1b"
                    "f" ||
               k == "\x1b[1;5C") {
        while (cursor_ < text_.size() && !word_char(text_[cursor_]))
            ++cursor_;
        while (cursor_ < text_.size() && word_char(text_[cursor_]))
            ++cursor_;
    } else if (k == "\x0c") {
        return Action::clear;
    } else if (!k.empty() && static_cast<unsigned char>(k[0]) >= 0x20 && k[0] != '\x7f') {
        // Unknown escape sequences and other controls start with a byte below 0x20, fail the test
        // above and change nothing.
        insert(k);
    }
    return Action::none;
}

void EditBuffer::insert(const std::string &s)
{
    // Text that would pass the limit is refused whole, not cut, and the cursor stays.
    if (text_.size() + s.size() > limit_)
        return;
    text_.insert(cursor_, s);
    cursor_ += s.size();
}

void EditBuffer::erase(size_t from, size_t to)
{
    text_.erase(from, to - from);
    cursor_ = from;
}

size_t EditBuffer::line_start() const
{
    // The search starts before the cursor, as a line end under it closes this line. At 0 the
    // subtraction would wrap and search the whole text. In "a\nb", cursor 1 gives 0 and cursor 2
    // gives 2.
    size_t nl = cursor_ == 0 ? std::string::npos : text_.rfind('\n', cursor_ - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

size_t EditBuffer::line_end() const
{
    size_t nl = text_.find('\n', cursor_);
    return nl == std::string::npos ? text_.size() : nl;
}

/* Within an entry of several lines, up and down move between its lines; from
 * its first or last line they go through the history. */
void EditBuffer::up_down(int step)
{
    size_t start = line_start();
    size_t column = columns(text_, start, cursor_);
    size_t target;
    if (step < 0 && start > 0) {
        cursor_ = start - 1;
        target = line_start();
    } else if (step > 0 && line_end() < text_.size()) {
        target = line_end() + 1;
    } else {
        if (step < 0 && at_ > 0)
            recall(at_ - 1);
        else if (step > 0 && at_ < history_.size())
            recall(at_ + 1);
        return;
    }
    cursor_ = target;
    // Counts characters and stops at a shorter line's end: in "abcd\nxy", down from cursor 3
    // starts at 5 and ends at 7.
    while (cursor_ < text_.size() && text_[cursor_] != '\n' && column > 0) {
        ++cursor_;
        while (cursor_ < text_.size() && continuation(text_[cursor_]))
            ++cursor_;
        --column;
    }
}

void EditBuffer::recall(size_t at)
{
    // The new entry is saved on leaving it. The history itself is not written, so changes to a
    // recalled entry are lost when another is shown.
    if (at_ == history_.size())
        fresh_ = text_;
    at_ = at;
    text_ = at == history_.size() ? fresh_ : history_[at];
    cursor_ = text_.size();
}

/* Tab: adds what the names have in common, or lists them when that is all. */
void EditBuffer::complete()
{
    if (!hooks_.names)
        return;
    // A hook that leaves start alone means an empty word; a start past the cursor is refused, as
    // the length below would wrap.
    size_t start = cursor_;
    std::vector<std::string> names = hooks_.names(text_.substr(0, cursor_), start);
    if (names.empty() || start > cursor_)
        return;
    std::string word = text_.substr(start, cursor_ - start);
    std::string common = common_start(names);
    // For the word "con" and the names console and const the common start is "cons", so "s" is
    // added; the next Tab adds nothing and lists both. A single name already typed whole does
    // nothing.
    if (common.size() > word.size() && common.compare(0, word.size(), word) == 0)
        insert(common.substr(word.size()));
    else if (names.size() > 1)
        listed_ = names;
}

/* ---- TerminalMode ---------------------------------------------------------- */

TerminalMode::TerminalMode(int fd, Kind kind) : fd_(fd)
{
    if (tcgetattr(fd_, &saved_) != 0)
        return;
    termios mode = saved_;
    mode.c_lflag &= ~(ECHO | ICANON);
    if (kind == raw) {
        // Without ICRNL, Enter arrives as "\r". The output flags stay as found: refresh writes a
        // bare "\n" and relies on the terminal to return to the first column.
        mode.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
        mode.c_cflag |= CS8;
        mode.c_lflag &= ~(IEXTEN | ISIG);
    }
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSADRAIN lets pending output go out first and keeps unread input, so keys typed ahead are
    // not lost.
    on_ = tcsetattr(fd_, TCSADRAIN, &mode) == 0;
}

TerminalMode::~TerminalMode()
{
    if (on_)
        tcsetattr(fd_, TCSADRAIN, &saved_);
}

/* ---- LineEditor ------------------------------------------------------------ */

LineEditor::LineEditor(int in, int out, std::string history_path, EditHooks hooks)
    : in_(in), out_(out), history_path_(std::move(history_path)), hooks_(std::move(hooks))
{
    if (history_path_.empty())
        return;
    std::ifstream file(history_path_);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line != "_HiStOrY_V2_") // the header of an older file
            history_.push_back(history_decode(line));
    }
    if (history_.size() > kHistoryKept) {
        history_.erase(history_.begin(), history_.end() - kHistoryKept);
        std::string kept;
        for (const std::string &entry : history_)
            kept += history_encode(entry) + "\n";
        save_history(kept, O_TRUNC);
    }
}

void LineEditor::write(const std::string &text) { write_all(out_, text); }

/* One key: a byte, a UTF-8 character, or an escape sequence; false at the
 * end of input. */
bool LineEditor::next_key(std::string &key)
{
    auto byte = [this](char &c) {
        for (;;) {
            ssize_t n = ::read(in_, &c, 1);
            if (n == 1)
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    };
    char c;
    if (!byte(c))
        return false;
    key.assign(1, c);
    auto u = static_cast<unsigned char>(c);
    // The read after Escape waits for another byte, so Escape and the key after it form one key.
    // If input ends midway, the part read is returned and the next call reports the end.
    if (c == '\x1b') {
        if (!byte(c))
            return true;
        key += c;
        if (c == 'O' && byte(c)) {
            key += c;
        } else if (c == '[') {
            // Parameters, then one final byte.
            while (byte(c)) {
                key += c;
                if (c >= 0x40 && c <= 0x7E)
                    break;
            }
        }
    } else if (u >= 0xC0) {
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        while (more-- > 0 && byte(c))
            key += c;
    }
    return true;
}

size_t LineEditor::width() const
{
    winsize size{};
    // Never 0, as refresh divides by it.
    return ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void LineEditor::refresh(const std::string &text, size_t cursor)
{
    size_t width = this->width();
    std::string screen;
    // Skipped for 0, because terminals take a count of 0 as 1; the same holds for the moves below.
    if (rows_ > 0)
        screen += "\x1b[" + std::to_string(rows_) + "A";
    screen += "\r\x1b[J";
    size_t row = 0, cursor_row = 0, cursor_column = 0, start = 0;
    for (bool first = true;; first = false) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const char *prompt = first ? kPrompt : kMore;
        size_t lead = first ? sizeof kPrompt - 1 : sizeof kMore - 1;
        if (!first)
            screen += "\n";
        screen += prompt;
        screen.append(text, start, end - start);
        size_t used = lead + columns(text, start, end);
        bool last = end == text.size();
        // With width 80, the first prompt's 2 columns and 78 characters make 80: the line end is
        // drawn and row grows by 80 / 80 = 1.
        if (last && used % width == 0)
            screen += "\n"; // the place after a full last row is on the next row
        // A cursor on a line end belongs to the line it closes, so one line matches. At column 85
        // of width 80 it is one row down, in column 5.
        if (cursor >= start && cursor <= end) {
            size_t at = lead + columns(text, start, cursor);
            cursor_row = row + at / width;
            cursor_column = at % width;
        }
        if (last) {
            row += used / width;
            break;
        }
        // Rounded up, since a full row needs no extra one before the next line: 80 columns take 1
        // row, 81 take 2.
        row += (used + width - 1) / width;
        start = end + 1;
    }
    if (row > cursor_row)
        screen += "\x1b[" + std::to_string(row - cursor_row) + "A";
    screen += "\r";
    if (cursor_column > 0)
        screen += "\x1b[" + std::to_string(cursor_column) + "C";
    // This is the cursor's row, not the entry's last, because the next refresh starts from the
    // cursor.
    rows_ = cursor_row;
    write(screen);
}

/* The entry drawn whole with the cursor after it, then mark and a new line. */
void LineEditor::finish(const EditBuffer &buffer, const std::string &mark)
{
    // The cursor goes to the end first, as what is written next would otherwise land on the lower
    // lines of the entry.
    refresh(buffer.text(), buffer.text().size());
    write(mark + "\n");
    rows_ = 0;
}

void LineEditor::remember(const std::string &entry)
{
    if (entry.find_first_not_of(" \t\r\n") == std::string::npos ||
        (!history_.empty() && history_.back() == entry))
        return;
    history_.push_back(entry);
    if (history_path_.empty())
        return;
    save_history(history_encode(entry) + "\n", O_APPEND);
}

/* Writes text to the history file (O_APPEND or O_TRUNC), which only its owner
 * reads; a failure is said once, and the history is kept no more. */
void LineEditor::save_history(const std::string &text, int how)
{
    int fd = ::open(history_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | how, 0600);
    bool ok = fd >= 0 && write_all(fd, text);
    // Taken before close, which may change errno; a failed close gives the reason only when the
    // write went well.
    int why = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    if (ok)
        return;
    report(history_path_ + ": cannot write the history: " + std::strerror(why));
    history_path_.clear();
}

LineEditor::Result LineEditor::read(std::string &entry, size_t limit)
{
    // Its destructor restores the terminal on each way out of the loop below.
    TerminalMode keys(in_, TerminalMode::raw);
    EditBuffer buffer(hooks_, history_, limit);
    rows_ = 0;
    refresh(buffer.text(), buffer.cursor());
    std::string key;
    for (;;) {
        if (!next_key(key)) {
            finish(buffer, "");
            return Result::end;
        }
        switch (buffer.key(key)) {
        case EditBuffer::Action::none:
            refresh(buffer.text(), buffer.cursor());
            break;
        case EditBuffer::Action::submit:
            finish(buffer, "");
            entry = buffer.text();
            remember(entry);
            return Result::entry;
        case EditBuffer::Action::cancel:
            finish(buffer, "^C");
            return Result::cancelled;
        case EditBuffer::Action::drop:
            finish(buffer, "");
            return Result::dropped;
        case EditBuffer::Action::end:
            finish(buffer, "");
            return Result::end;
        case EditBuffer::Action::list: {
            // finish moves below the entry and sets rows_ to 0, so the refresh draws the entry
            // anew under the names.
            finish(buffer, "");
            write(in_columns(buffer.listed(), width()));
            refresh(buffer.text(), buffer.cursor());
            break;
        }
        case EditBuffer::Action::clear:
            write("\x1b[H\x1b[2J");
            rows_ = 0;
            refresh(buffer.text(), buffer.cursor());
            break;
        }
    }
}

} // namespace zephost
