/*
 * reply_text_test.cpp -- reply and notification text: the escaped working
 * copy, the "obj_output" target split with its 2048-byte bound, the atom
 * reader, and quoted dictionaries, each checked against the leak ledger.
 *
 *     char *copy = velaapi_escape_separators("a,b");   // a\,b
 *     sysmem_freeptr(copy);
 */
#include <string>

#include <nlohmann/json.hpp>

#include "convert_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REPLY_TEXT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define REPLY_TEXT_ASAN 1
#endif
#ifdef REPLY_TEXT_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace convert_test {
namespace {

/* ---- escaping ---------------------------------------------------------- */

struct EscapeCase {
    const char *in;
    const char *out;
};

TEST(ReplyText, EscapeSeparators)
{
    const EscapeCase cases[] = {
        {"a,b;c", "a\\,b\\;c"},
        {"", ""},
        {"plain words 1 2.5", "plain words 1 2.5"},
        {"a&b", "a&b"},
        {"&quot", "&quot"}, /* no closing semicolon: no entity */
        {"&quot;", "\\\""},
        {"&quot;;", "\\\"\\;"},             /* only the second semicolon is escaped */
        {"x&quot;y&quot;z", "x\\\"y\\\"z"}, /* inside a word too */
        {"&&quot;", "&\\\""},
        {"&quot&quot;", "&quot\\\""},
        {"&QUOT;", "&QUOT\\;"},
        {"&quot;&quot;&quot;", "\\\"\\\"\\\""},
        {",,;;", "\\,\\,\\;\\;"},
        {"back\\slash", "back\\slash"}, /* backslashes of the text stay single */
        {"\"{&quot;a&quot;:1,&quot;b&quot;:[2,3]}\"", "\"{\\\"a\\\":1\\,\\\"b\\\":[2\\,3]}\""},
    };
    for (const EscapeCase &c : cases) {
        LedgerMark mark;
        long allocs = zep_alloc_count();
        char *copy = velaapi_escape_separators(c.in);
        ASSERT_NE(copy, nullptr) << c.in;
        EXPECT_EQ(zep_alloc_count() - allocs, 1) << "one allocation for " << c.in;
        EXPECT_STREQ(copy, c.out) << c.in;
        EXPECT_NE(copy, c.in);
        sysmem_freeptr(copy);
        mark.expect_balanced(c.in);
    }
}

/* Texts past the host's pooled block sizes (512 bytes) get a block of their
 * own, exactly as large as asked: without entities the copy is sized
 * exactly, its terminating zero the last byte of the block.  The sanitizer
 * build sees both a byte too few (a write past the block) and a byte too many. */
TEST(ReplyText, LongEscapedCopiesAreExactlyAsLongAsTheyMustBe)
{
    const struct {
        const char *what;
        std::string in;
    } cases[] = {
        {"600 letters", std::string(600, 'a')},
        {"512 letters and one comma", std::string(512, 'a') + ","},
        {"words with commas and semicolons",
         [] {
             std::string t;
             for (int i = 0; i < 100; i++)
                 t += "w" + std::to_string(i) + (i % 2 ? ", " : "; ");
             return t;
         }()},
        {"700 separators",
         [] {
             std::string t;
             for (int i = 0; i < 350; i++)
                 t += ",;";
             return t;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LedgerMark mark;
        std::string want;
        for (char ch : c.in) {
            if (ch == ',' || ch == ';')
                want += '\\';
            want += ch;
        }
        ASSERT_GT(want.size() + 1, 512u);
        char *copy = velaapi_escape_separators(c.in.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string(copy), want);
#ifdef REPLY_TEXT_ASAN
        EXPECT_EQ(__asan_region_is_poisoned(copy, want.size() + 1), nullptr)
            << "the copy fits its block";
        EXPECT_TRUE(__asan_address_is_poisoned(copy + want.size() + 1))
            << "the block ends at the zero";
#endif
        sysmem_freeptr(copy);
        mark.expect_balanced(c.what);
    }
}

TEST(ReplyText, EscapeRefusesNullAndFailedAllocation)
{
    LedgerMark mark;
    EXPECT_EQ(velaapi_escape_separators(nullptr), nullptr);
    zep_fail_alloc_at(1);
    char *copy = velaapi_escape_separators("a,b");
    zep_fail_alloc_at(0);
    EXPECT_EQ(copy, nullptr);
    mark.expect_balanced();
}

/* ---- splitting the first token off ----------------------------------------- */

struct SplitCase {
    const char *text;
    const char *token; /* null: no token end */
    const char *rest;
};

TEST(ReplyText, SplitTarget)
{
    const SplitCase
        cases[] =
            {
                {"\"a b\" 5", "a b", "5"}, {"out   5", "out", "5"},
                {"out ", "out", ""},       {" 5", "", "5"},
                {"\"a\"b c", "a", "b c"}, /* the rest starts right after the quote */
                {"a\tb c", "a\tb", "c"},  /* only 0x20 ends a plain token */
                {"\"\" x", "", "x"},       {"out \t\n 5 6", "out", "5 6"},
                {"\"x\"", "x", ""},        {"\"a b\"   ", "a b", ""},
                {"out", nullptr, nullptr}, {"\"a 5", nullptr, nullptr},
                {"", nullptr, nullptr},    {"\"", nullptr, nullptr},
            };
    for (const SplitCase &c : cases) {
        std::vector<char> dest(2048, 0);
        const char *rest = velaapi_split_target(c.text, dest.data());
        if (!c.token) {
            EXPECT_EQ(rest, nullptr) << c.text;
            EXPECT_EQ(std::count(dest.begin(), dest.end(), 0), 2048)
                << "buffer written for " << c.text;
            continue;
        }
        ASSERT_NE(rest, nullptr) << c.text;
        EXPECT_STREQ(dest.data(), c.token) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
        EXPECT_TRUE(rest >= c.text && rest <= c.text + strlen(c.text))
            << "rest is not inside " << c.text;
    }
    EXPECT_EQ(velaapi_split_target(nullptr, std::vector<char>(2048).data()), nullptr);
}

/* dest holds 2048 bytes: a longer token is cut at 2047 and nothing past it is written. */
TEST(ReplyText, SplitTargetNeverWritesPastTheBuffer)
{
    const size_t lengths[] = {2046, 2047, 2048, 2049, 5000};
    for (size_t len : lengths) {
        for (bool quoted : {false, true}) {
            std::string token(len, 't');
            std::string text = quoted ? "\"" + token + "\"rest" : token + " rest";
            std::vector<char> buf(2048 + 64, 0);
            std::fill(buf.begin() + 2048, buf.end(), 0x55);
            const char *rest = velaapi_split_target(text.c_str(), buf.data());
            ASSERT_NE(rest, nullptr) << len;
            EXPECT_STREQ(rest, "rest") << len;
            size_t kept = std::min(len, size_t(2047));
            EXPECT_EQ(strlen(buf.data()), kept) << "token of " << len << (quoted ? " quoted" : "");
            EXPECT_EQ(std::count(buf.begin() + 2048, buf.end(), 0x55), 64)
                << "written past the buffer";
        }
    }
}

/* ---- reading atoms ------------------------------------------------------------ */

class AtomReader : public ::testing::Test {
protected:
    void SetUp() override { world(); }
    std::vector<t_atom> read(const char *text)
    {
        int32_t count = -1;
        t_atom *atoms = reinterpret_cast<t_atom *>(this); /* must be overwritten */
        velaapi_parse_atoms(text, &count, &atoms);
        std::vector<t_atom> out;
        EXPECT_GE(count, 0);
        if (count > 0 && atoms)
            out.assign(atoms, atoms + count);
        if (count == 0) {
            EXPECT_EQ(atoms, nullptr) << "no atoms but a list for " << text;
        }
        sysmem_freeptr(count ? atoms : nullptr);
        return out;
    }
    /* Frees the object atoms that a read handed over. */
    static void free_objects(std::vector<t_atom> &atoms)
    {
        for (t_atom &a : atoms)
            if (atom_gettype(&a) == ZEP_ATOM_OBJ)
                object_free(atom_getobj(&a));
    }
};

TEST_F(AtomReader, NumbersAndWords)
{
    LedgerMark mark;
    std::vector<t_atom> atoms = read("1 -2 2.5 foo");
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_EQ(atom_gettype(&atoms[0]), ZEP_ATOM_LONG);
    EXPECT_EQ(atom_getlong(&atoms[0]), 1);
    EXPECT_EQ(atom_getlong(&atoms[1]), -2);
    EXPECT_EQ(atom_gettype(&atoms[2]), ZEP_ATOM_FLOAT);
    EXPECT_DOUBLE_EQ(atom_getfloat(&atoms[2]), 2.5);
    EXPECT_EQ(atom_gettype(&atoms[3]), ZEP_ATOM_SYM);
    EXPECT_EQ(atom_getsym(&atoms[3]), gensym("foo"));
    free_objects(atoms);
    mark.expect_balanced();
}

/* A device text through the escaped copy: groups, entities and separators
 * come back as the words the device meant. */
TEST_F(AtomReader, DeviceTextThroughTheEscapedCopy)
{
    LedgerMark mark;
    char *copy = velaapi_escape_separators("1 \"a b\" x&quot;y 2.5,3 c;");
    ASSERT_NE(copy, nullptr);
    std::vector<t_atom> atoms = read(copy);
    sysmem_freeptr(copy);
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atom_getlong(&atoms[0]), 1);
    EXPECT_STREQ(atom_getsym(&atoms[1])->s_name, "a b");
    EXPECT_STREQ(atom_getsym(&atoms[2])->s_name, "x\"y");
    EXPECT_STREQ(atom_getsym(&atoms[3])->s_name, "2.5,3");
    EXPECT_STREQ(atom_getsym(&atoms[4])->s_name, "c;");
    free_objects(atoms);
    mark.expect_balanced();
}

TEST_F(AtomReader, EmptyTextGivesNoAtoms)
{
    LedgerMark mark;
    for (const char *text : {"", " ", "  \t "})
        EXPECT_TRUE(read(text).empty()) << "'" << text << "'";
    mark.expect_balanced();
}

/* Every atom the reader makes, object atoms included, reaches the list or is
 * freed: with the N-th allocation failing nothing may be left behind. */
TEST_F(AtomReader, FailedAllocationsLeaveNothingBehind)
{
    const char *text = "a \"b c\" 1 2.5 \"d e\" f";
    for (long n = 1; n < 200; n++) {
        LedgerMark mark;
        long before = zep_alloc_count();
        zep_fail_alloc_at(n);
        std::vector<t_atom> atoms = read(text);
        zep_fail_alloc_at(0);
        bool reached = zep_alloc_count() - before >= n;
        free_objects(atoms);
        mark.expect_balanced("failing allocation " + std::to_string(n));
        if (!reached)
            break;
    }
}

/* ---- quoted dictionaries ---------------------------------------------------------- */

class QuotedDict : public ::testing::Test {
protected:
    void SetUp() override { world(); }
};

struct DictCase {
    const char *text;
    const char *json; /* the dictionary's contents, or null when none is made */
};

TEST_F(QuotedDict, ParseAndRegister)
{
    const DictCase cases[] = {
        /* the device's JSON with its quotes and commas escaped */
        {"\"{\\\"a\\\":1\\,\\\"b\\\":[2\\,3]}\"", "{\"a\":1,\"b\":[2,3]}"},
        {"\"{}\"", "{}"},
        {"\"{\\\"s\\\":\\\"x\\\\\\\\y\\\"}\"", "{\"s\":\"x\\\\y\"}"}, /* \\ gives one backslash */
        {"\"{\\\"a\\\":1}", "{\"a\":1}"},                             /* no closing quote */
        {"\"{\\\"a\\\":1}\\", "{\"a\":1}"}, /* lone backslash at the end */
        {"\"{\\\"n\\\":{\\\"m\\\":\\\"p\\\\;q\\\"}}\"", "{\"n\":{\"m\":\"p;q\"}}"},
        {"{\"a\":1}", nullptr},   /* no leading quote */
        {"\"[1\\,2]\"", nullptr}, /* an array */
        {"\"{not json\"", nullptr},
        {"\"{\"", nullptr},
        {"\"{\\", nullptr},
        {"\"", nullptr},
        {"", nullptr},
        {" \"{}\"", nullptr},
    };
    for (const DictCase &c : cases) {
        LedgerMark mark;
        t_dictionary *dict = nullptr;
        t_symbol *name = nullptr;
        int64_t status = velaapi_parse_dict(c.text, &dict, &name);
        if (!c.json) {
            EXPECT_EQ(status, -1) << c.text;
            EXPECT_EQ(dict, nullptr) << c.text;
            EXPECT_EQ(name, nullptr) << c.text;
            mark.expect_balanced(c.text);
            continue;
        }
        ASSERT_EQ(status, 0) << c.text;
        ASSERT_NE(dict, nullptr) << c.text;
        ASSERT_NE(name, nullptr) << c.text;
        t_dictionary *found = dictobj_findregistered_retain(name);
        EXPECT_EQ(found, dict) << "not registered under its name: " << c.text;
        char *json = dictionary_getjson(dict);
        ASSERT_NE(json, nullptr);
        EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(c.json)) << c.text;
        sysmem_freeptr(json);
        if (found)
            dictobj_release(found);
        dictobj_release(dict);
        EXPECT_EQ(dictobj_findregistered_retain(name), nullptr) << "still registered: " << c.text;
        mark.expect_balanced(c.text);
    }
    t_dictionary *dict = nullptr;
    t_symbol *name = nullptr;
    EXPECT_EQ(velaapi_parse_dict(nullptr, &dict, &name), -1);
}

/* A notification's text as the device sends it, through the escaped copy. */
TEST_F(QuotedDict, DeviceTextThroughTheEscapedCopy)
{
    LedgerMark mark;
    char *copy = velaapi_escape_separators(
        "\"{&quot;a&quot;:1,&quot;b&quot;:[2,3],&quot;c&quot;:&quot;x;y&quot;}\"");
    ASSERT_NE(copy, nullptr);
    t_dictionary *dict = nullptr;
    t_symbol *name = nullptr;
    ASSERT_EQ(velaapi_parse_dict(copy, &dict, &name), 0) << copy;
    sysmem_freeptr(copy);
    char *json = dictionary_getjson(dict);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(nlohmann::json::parse(json),
              nlohmann::json::parse("{\"a\":1,\"b\":[2,3],\"c\":\"x;y\"}"));
    sysmem_freeptr(json);
    dictobj_release(dict);
    mark.expect_balanced();
}

TEST_F(QuotedDict, FailedAllocationsLeaveNothingRegistered)
{
    const char *text = "\"{\\\"a\\\":[1\\,2]\\,\\\"b\\\":\\\"c d\\\"}\"";
    for (long n = 1; n < 200; n++) {
        LedgerMark mark;
        t_dictionary *dict = nullptr;
        t_symbol *name = nullptr;
        long before = zep_alloc_count();
        zep_fail_alloc_at(n);
        int64_t status = velaapi_parse_dict(text, &dict, &name);
        zep_fail_alloc_at(0);
        bool reached = zep_alloc_count() - before >= n;
        if (status == 0) {
            ASSERT_NE(dict, nullptr);
            dictobj_release(dict);
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(dict, nullptr);
        }
        mark.expect_balanced("failing allocation " + std::to_string(n));
        if (!reached) {
            EXPECT_EQ(status, 0) << "the text parses when nothing fails";
            break;
        }
    }
}

} // namespace
} // namespace convert_test
