/*
 * line_editor_test.cpp -- the REPL's line editor without a terminal: keys
 * and what they do to the entry (UTF-8 characters as one, lines of one
 * entry, the history), Tab, and the history file's lines.  The editor on a
 * terminal runs from tests/scripts/cli_cases.py (group terminal).
 *
 *     ./test_zephost --gtest_filter='EditBuffer*:HistoryFile*'
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_editor.h"

namespace {

using zephost::EditBuffer;
using Action = EditBuffer::Action;

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kUp = "\x1b[A", kDown = "\x1b[B";

/* An editor over a history, where an entry is complete when its brackets close. */
struct Editing {
    std::vector<std::string> history;
    zephost::EditHooks hooks;
    std::vector<std::string> names{"Math", "MathLike", "max"};
    EditBuffer buffer;

    explicit Editing(std::vector<std::string> past = {}, size_t limit = 1000)
        : history(std::move(past)), hooks(make_hooks()), buffer(hooks, history, limit)
    {}

    zephost::EditHooks make_hooks()
    {
        zephost::EditHooks h;
        h.complete = [](const std::string &text) {
            int depth = 0;
            for (char c : text)
                depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            return depth <= 0;
        };
        h.names = [this](const std::string &before, size_t &start) {
            start =
                before.find_last_of(" (") == std::string::npos ? 0 : before.find_last_of(" (") + 1;
            std::string word = before.substr(start);
            std::vector<std::string> found;
            for (const std::string &n : names)
                if (n.compare(0, word.size(), word) == 0)
                    found.push_back(n);
            return found;
        };
        return h;
    }

    /* Presses each key; the last key's action. */
    Action press(const std::vector<std::string> &keys)
    {
        Action last = Action::none;
        for (const std::string &k : keys)
            last = buffer.key(k);
        return last;
    }
    /* Types text, a key a character. */
    Action type(const std::string &text)
    {
        Action last = Action::none;
        for (size_t i = 0; i < text.size();) {
            size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            last = buffer.key(text.substr(i, n));
            i += n;
        }
        return last;
    }
};

TEST(EditBuffer, KeysEditTheEntryAtTheCursor)
{
    const struct {
        std::vector<std::string> keys;
        std::string text;
        size_t cursor;
    } cases[] = {
        {{"a", "b", "c", kLeft, kLeft, "X"}, "aXbc", 2},
        {{"a", "b", "\x01", "X", "\x05", "Y"}, "XabY", 4}, // Ctrl-A, Ctrl-E
        {{"\xc3\xa9", "\xe2\x82\xac", kLeft, "x"},
         "\xc3\xa9x\xe2\x82\xac",
         3},                                                      // a character is one step
        {{"\xc3\xa9", "\xe2\x82\xac", "\x7f"}, "\xc3\xa9", 2},    // Backspace takes a whole one
        {{"a", "b", "\x01", "\x1b[3~"}, "b", 0},                  // Delete
        {{"a", "b", "\x01", "\x04"}, "b", 0},                     // Ctrl-D inside: deletes
        {{"o", "n", "e", " ", "t", "w", "o", "\x17"}, "one ", 4}, // Ctrl-W: a word back
        {{"a", "b", "c", kLeft, "\x0b"}, "ab", 2},                // Ctrl-K
        {{"a", "b", "c", kLeft, "\x15"}, "c", 0},                 // Ctrl-U
        {{"a", ".", "b", "c",
          "\x1b"
          "b",
          "X"},
         "a.Xbc",
         3},                                        // Alt-B: a word left
        {{"a", "\x1b[1;2Z", "\x07", "b"}, "ab", 2}, // unknown keys do nothing
        {{kRight, kLeft, "\x7f", "a"}, "a", 1},     // nothing to move over
    };
    for (const auto &c : cases) {
        Editing e;
        e.press(c.keys);
        EXPECT_EQ(e.buffer.text(), c.text) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(e.buffer.cursor(), c.cursor) << ::testing::PrintToString(c.keys);
    }
}

TEST(EditBuffer, EnterSubmitsACompleteEntryAndElseStartsItsNextLine)
{
    Editing e;
    EXPECT_EQ(e.type("f() {\r"), Action::none);
    EXPECT_EQ(e.type("  1;\r"), Action::none);
    EXPECT_EQ(e.buffer.text(), "f() {\n  1;\n");
    EXPECT_EQ(e.type("}\r"), Action::submit);
    EXPECT_EQ(e.buffer.text(), "f() {\n  1;\n}");
    // Home and Ctrl-K work on the cursor's line only.
    Editing lines;
    lines.type("{a\rbc");
    lines.press({"\x01", "\x0b", "X"});
    EXPECT_EQ(lines.buffer.text(), "{a\nX");
}

TEST(EditBuffer, CtrlCCancelsAndCtrlDDropsOrEnds)
{
    const struct {
        const char *typed;
        std::string key;
        Action action;
    } cases[] = {
        {"", "\x04", Action::end},     // an empty entry: the input ends
        {"1 +", "\x04", Action::drop}, // at the end of an entry: dropped
        {"{\r", "\x04", Action::drop}, // on the empty next line of one: dropped too
        {"1 +", "\x03", Action::cancel}, {"", "\x03", Action::cancel}, {"", "\x0c", Action::clear},
    };
    for (const auto &c : cases) {
        Editing e;
        e.type(c.typed);
        EXPECT_EQ(e.buffer.key(c.key), c.action) << c.typed;
    }
}

TEST(EditBuffer, UpAndDownMoveInsideAnEntryThenThroughTheHistory)
{
    Editing e({"first", "{one\ntwo}"});
    e.type("new");
    e.press({kUp});
    EXPECT_EQ(e.buffer.text(), "{one\ntwo}");
    EXPECT_EQ(e.buffer.cursor(), e.buffer.text().size());
    e.press({kUp}); // inside the recalled entry: to its first line, same column
    EXPECT_EQ(e.buffer.cursor(), 4u);
    e.press({kUp});
    EXPECT_EQ(e.buffer.text(), "first");
    e.press({kUp}); // nothing older
    EXPECT_EQ(e.buffer.text(), "first");
    e.press({kDown, kDown, kDown});
    EXPECT_EQ(e.buffer.text(), "new"); // the entry being written comes back
    // Editing a recalled entry leaves the history as it was.
    e.press({kUp, kUp, kUp, "!"});
    EXPECT_EQ(e.buffer.text(), "first!");
    EXPECT_EQ(e.history[0], "first");
}

TEST(EditBuffer, TabAddsWhatTheNamesShareThenListsThem)
{
    Editing e;
    e.type("f(Ma");
    EXPECT_EQ(e.buffer.key("\t"), Action::none);
    EXPECT_EQ(e.buffer.text(), "f(Math");
    EXPECT_EQ(e.buffer.key("\t"), Action::list);
    EXPECT_EQ(e.buffer.listed(), (std::vector<std::string>{"Math", "MathLike"}));
    EXPECT_EQ(e.buffer.text(), "f(Math");
    Editing one;
    one.names = {"max", "min"};
    one.type("mx");
    one.press({kLeft, "\t"});           // the word before the cursor: "m"
    EXPECT_EQ(one.buffer.text(), "mx"); // two names start with "m" and share nothing more
    one.names = {"max"};
    one.type("\t");
    EXPECT_EQ(one.buffer.text(), "maxx");
    // Where only spaces come before it on its line, a Tab indents.
    Editing indent;
    indent.type("{\r\t\t");
    EXPECT_EQ(indent.buffer.text(), "{\n    ");
}

TEST(EditBuffer, NoEntryGrowsPastItsLimit)
{
    Editing e({}, 3);
    e.type("abcd");
    EXPECT_EQ(e.buffer.text(), "abc");
}

TEST(HistoryFile, EntriesAreOneLineEachAndComeBackAsTheyWere)
{
    const struct {
        std::string entry, line;
    } cases[] = {
        {"plain", "plain"},
        {"f() {\n  1;\n}", "f() {\\n  1;\\n}"},
        {"a\\nb", "a\\\\nb"}, // a backslash and an n are not a line end
        {std::string("t\tc\x01\x7f", 5), "t\\011c\\001\\177"},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zephost::history_encode(c.entry), c.line);
        EXPECT_EQ(zephost::history_decode(c.line), c.entry);
    }
    // A file of the older kind writes a space as \040.
    EXPECT_EQ(zephost::history_decode("var\\040a"), "var a");
    EXPECT_EQ(zephost::common_start({"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa0"}), "\xc3\xa9t");
}

TEST(EditBuffer, ListedNamesAreShownInColumns)
{
    // Columns as wide as the widest name and two spaces (a character counts once).
    EXPECT_EQ(zephost::in_columns({"abs", "acos", "atan2", "\xc3\xa9"}, 16),
              "abs    acos\natan2  \xc3\xa9\n");
    EXPECT_EQ(zephost::in_columns({"abs", "acos"}, 80), "abs   acos\n");
    EXPECT_EQ(zephost::in_columns({"a-very-long-name", "b"}, 10), "a-very-long-name\nb\n");
}

} // namespace
