/*
 * class_test.cpp -- the script class against the device: the request each
 * method and property sends (name, side, text, raw flag), what a method
 * makes of the reply and the status, the constructor's refusals, and the
 * one loss the refusal off the main thread leaves (a held reply).
 *
 *     velatest::StubDevice dev(mw.world().patcher());
 *     dev.reply_with("obj_get", "beds 3");   // every request gets this reply
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::Ledger;
using velatest::ModuleWorld;
using velatest::Request;
using velatest::StubDevice;

class ClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mw = std::make_unique<ModuleWorld>(zhost::default_model_json);
        ASSERT_TRUE(mw->ok());
        x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->v_device, nullptr);
        obj = x->v_objtarget->s_name;
        path = x->v_pathtarget->s_name;
        mw->clear_trace();
    }

    void TearDown() override { mw.reset(); }

    zhost::ScriptObject &js() { return mw->script(); }

    std::unique_ptr<ModuleWorld> mw;
    t_velaapi *x = nullptr;
    std::string obj, path;
};

/* ---- the requests the class sends ------------------------------------------------ */

struct SendCase {
    const char *source;        /* run on `a`, at garden */
    std::vector<Request> want; /* target "obj" or "path" stands for a's target */
};

TEST_F(ClassTest, MethodsAndWritesSendTheirRequestText)
{
    const SendCase cases[] = {
        {"a.get('name')", {{"obj_get", "obj", "name"}}},
        {"a.get('a b', 5, null)", {{"obj_get", "obj", "\"a b\" 5 "}}},
        {"a.getstring(['x', 'y z'])", {{"obj_get", "obj", "x \"y z\""}}},
        {"a.set('name', 'say \"hi\"')", {{"obj_set", "obj", "name \"say &quot;hi&quot;\""}}},
        {"a.call('ping')", {{"obj_call", "obj", "ping"}}},
        {"a.getcount('a b')", {{"path_get_count", "path", "a b"}}}, // unquoted
        {"a.goto('up')", {{"path_goto", "path", "up"}}},
        {"a.get('')", {{"obj_get", "obj", ""}}}, // empty, not absent
        {"a.get(undefined)", {{"obj_get", "obj", "undefined"}}},
        {"a.property = 'x y'", {{"obs_set_prop", "obj", "\"x y\""}}},
        {"a.get()", {}},
        {"a.get(null)", {}},
        {"a.set([])", {}},
        {"a.getcount(5)", {}},
        {"a.getcount()", {}},
        {"a.property = null", {}},
        {"a.path = null", {}},
        {"a.id = 2.5", {}},
        {"a.id = true", {}},
        {"a.mode = 1", {}},
        {"a.extra = 1", {}},
        {"a.children = 1; a.type = 1; a.info = 1; a.proptype = 1; a.patcher = 1; a.valid = 1", {}},
    };
    for (const SendCase &c : cases) {
        SCOPED_TRACE(c.source);
        mw->clear_trace();
        mw->eval(js(), c.source);
        std::vector<Request> want = c.want;
        for (Request &r : want)
            r.target = r.target == "obj" ? obj : path;
        EXPECT_EQ(mw->requests(), want);
    }
}

TEST_F(ClassTest, PathWritesStripOneQuoteAtEachEnd)
{
    const char *sources[] = {"a.path = 'garden shed'", "a.unquotedpath = ['garden', 'shed']",
                             "a.path = '\"garden shed\"'"};
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        mw->clear_trace();
        mw->eval(js(), source);
        std::vector<Request> r = mw->requests();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], (Request{"path_set_path", path, "garden shed"}));
        EXPECT_EQ(mw->value(js(), "a.type"), "Shed");
        mw->eval(js(), "a.path = 'garden'");
    }
}

struct ReadCase {
    const char *property;
    const char *request; /* null: no request */
    int raw;
    bool path_side;
};

TEST_F(ClassTest, PropertyReadsAskWithTheirRawFlag)
{
    StubDevice dev(mw->world().patcher());
    dev.watch(x);
    dev.answer(StubDevice::LONG, 0);
    // point the record at the stand-in, as a device found anew would be
    object_detach_byptr(x, x->v_device);
    x->v_device = dev.object();
    const ReadCase cases[] = {
        {"id", "obj_get_id", 1, false},
        {"path", "obj_get_path", 1, false},
        {"unquotedpath", "obj_get_path", 1, false},
        {"info", "obj_get_info", 1, false},
        {"children", "path_get_children", 0, true},
        {"type", "obj_get_type", 0, false},
        {"property", "obs_get_prop", 0, false},
        {"proptype", "obs_get_type", 0, false},
        {"mode", nullptr, 0, false},
        {"patcher", nullptr, 0, false},
        {"valid", nullptr, 0, false},
        {"cb_private", nullptr, 0, false},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.property);
        dev.seen.clear();
        dev.raw_seen.clear();
        mw->eval(js(), std::string("a.") + c.property);
        if (!c.request) {
            EXPECT_TRUE(dev.seen.empty());
            continue;
        }
        ASSERT_EQ(dev.seen.size(), 1u);
        EXPECT_EQ(dev.seen[0], (Request{c.request, c.path_side ? path : obj, ""}));
        EXPECT_EQ(dev.raw_seen[0], c.raw);
        EXPECT_EQ(x->v_rawreply, 0) << "the raw flag is reset after the request";
    }
    x->v_device = nullptr;
    x->v_freed = 1; // the stand-in goes with the test; send no teardown to it
}

/* ---- what methods make of replies and statuses ---------------------------------------- */

struct ResultCase {
    const char *call;
    StubDevice::Answer answer;
    double status;
    const char *selector; /* the reply sent during the request, or null */
    const char *reply;
    const char *result; /* JSON of the method's result */
    bool reply_left;    /* the reply stays held afterwards */
};

TEST_F(ClassTest, MethodResultsFollowTheStatusAndTheReply)
{
    StubDevice dev(mw->world().patcher());
    dev.watch(x);
    object_detach_byptr(x, x->v_device);
    x->v_device = dev.object();
    const ResultCase cases[] = {
        {"a.get('p')", StubDevice::LONG, 0, "obj_get", "sym 2.5", R"(["sym",2.5])", false},
        {"a.get('p')", StubDevice::LONG, 0, "obj_get", "7", "[7]", false},
        {"a.get('p')", StubDevice::LONG, 0, nullptr, nullptr, "1", false},
        {"a.getstring('p')", StubDevice::LONG, 0, "obj_get", "a 1 2.5", R"("a 1 2.5")", false},
        {"a.set('p', 1)", StubDevice::LONG, 0, "obj_set", "5", "5", false},
        {"a.set('p', 1)", StubDevice::LONG, 0, "obj_set", "5 6", "[5,6]", false},
        {"a.call('f')", StubDevice::LONG, 0, "obj_call", "pong", R"("pong")", false},
        {"a.goto('up')", StubDevice::LONG, 0, "obj_get", "ignored", "1", false},
        {"a.get('p')", StubDevice::LONG, 1, "obj_get", "7", "0", true},
        {"a.get('p')", StubDevice::FLOAT, 0, "obj_get", "7", "0", true},
        {"a.get('p')", StubDevice::UNTOUCHED, 0, "obj_get", "7", "0", true},
        {"a.get('p')", StubDevice::SYMBOL, 0, "obj_get", "7", "0", true},
        {"a.goto('up')", StubDevice::LONG, 1, "obj_get", "7", "0", true},
        // getcount reads whatever reply is held, whatever the status
        {"a.getcount('c')", StubDevice::LONG, 0, "obj_get", "c 3", "3", false},
        {"a.getcount('c')", StubDevice::LONG, 1, "obj_get", "c 4", "4", false},
        {"a.getcount('c')", StubDevice::LONG, 0, "obj_get", "3", "0", false},
        {"a.getcount('c')", StubDevice::LONG, 0, nullptr, nullptr, "0", false},
    };
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " reply " + (c.reply ? c.reply : "none") + " status " +
                     std::to_string(c.status) + " kind " + std::to_string(c.answer));
        dev.answer(c.answer, c.status);
        dev.reply_with(c.selector, c.reply);
        EXPECT_EQ(mw->value(js(), std::string("JSON.stringify(") + c.call + ")"), c.result);
        EXPECT_EQ(x->v_reply != nullptr, c.reply_left);
        if (x->v_reply) {
            object_free(x->v_reply);
            x->v_reply = nullptr;
        }
    }
    x->v_device = nullptr;
    x->v_freed = 1;
}

/* A reply to a write (or to goto) is thrown away: the next request that
 * gets no reply of its own gives 1, never the stale reply. */
TEST_F(ClassTest, RepliesToWritesAreNeverReturnedByALaterRequest)
{
    StubDevice dev(mw->world().patcher());
    dev.watch(x);
    object_detach_byptr(x, x->v_device);
    x->v_device = dev.object();
    const char *const writes[] = {
        "a.property = 'temperature'", "a.property = ['x', 1]", "a.path = 'garden'",
        "a.unquotedpath = 'garden'",  "a.goto('up')",
    };
    for (const char *write : writes) {
        SCOPED_TRACE(write);
        dev.answer(StubDevice::LONG, 0);
        dev.reply_with("obs_get_prop", "stale 1");
        mw->eval(js(), std::string(write) + ";");
        EXPECT_EQ(x->v_reply, nullptr);
        dev.reply_with(nullptr, nullptr);
        dev.seen.clear();
        EXPECT_EQ(mw->value(js(), "JSON.stringify(a.get('name'))"), "1");
        EXPECT_EQ(dev.seen.size(), 1u) << "the get reached the device";
    }
    x->v_device = nullptr;
    x->v_freed = 1;
}

/* ---- the constructor's refusals ---------------------------------------------------------- */

TEST_F(ClassTest, ConstructorRefusalsLeaveNothingBehind)
{
    struct {
        const char *what;
        const char *setup;
        const char *undo;
        bool offmain;
        const char *message;
    } cases[] = {
        {"off the main thread", "", "", true,
         "js: VelaAPI objects can only be created in the low-priority thread."},
        {"no object with jsarguments, so no patcher",
         "var saved = jsarguments; delete jsarguments;", "jsarguments = saved;", false,
         "js: VelaAPI: could not retrieve Patcher, could not create new VelaAPI object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mw->eval(js(), c.setup);
        mw->world().gc();
        Ledger before = Ledger::now();
        zep_console_clear();
        mw->clear_trace();
        if (c.offmain)
            zep_offmain_begin();
        js().enter();
        int status = js().eval("var b = new VelaAPI('garden');", "test.js");
        if (c.offmain)
            zep_offmain_end();
        EXPECT_EQ(status, 1) << "the constructor stops the script";
        EXPECT_FALSE(JS_IsExceptionPending(js().context()));
        bool posted = false;
        for (size_t i = 0; i < zep_console_count(); i++)
            posted = posted || std::string(zep_console_line(i)) == c.message;
        EXPECT_TRUE(posted) << c.message;
        EXPECT_TRUE(mw->requests().empty());
        mw->world().gc();
        EXPECT_EQ(Ledger::now(), before);
        mw->eval(js(), c.undo);
        EXPECT_EQ(mw->value(js(), "new VelaAPI('garden').valid"), "1") << "constructs again";
    }
}

TEST_F(ClassTest, PatcherArgumentWithoutAnOwnerMakesAnUnboundRecord)
{
    JSContext *cx = js().context();
    JS_BeginRequest(cx);
    ASSERT_TRUE(JS_DeleteProperty(cx, js().global(), "jsarguments"));
    JS_EndRequest(cx);
    t_velaapi *y = mw->eval_record(js(), "var b = new VelaAPI(patcher, 1, 'garden');", "b");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->v_owner, nullptr);
    EXPECT_EQ(y->v_patcher, mw->world().patcher());
    EXPECT_NE(y->v_contextobj, nullptr) << "the context's own frame object";
    EXPECT_EQ(y->v_mode, 1);
    EXPECT_EQ(mw->value(js(), "b.valid + ' ' + b.get('name')"), "0 0");
    mw->clear_trace();
    mw->eval(js(), "b = null;");
    mw->world().gc();
    EXPECT_TRUE(mw->requests().empty()) << "never bound, so no teardown";
}

/* ---- the one prescribed loss ------------------------------------------------------------- */

/* A request refused off the main thread drops the held reply without
 * freeing it: the ledger shows exactly that atom array, and nothing else. */
TEST(OffMainLoss, ARefusedRequestDropsTheHeldReplyAndNothingElse)
{
    Ledger start = Ledger::now();
    t_atomarray *dropped = nullptr;
    {
        ModuleWorld mw(zhost::default_model_json);
        ASSERT_TRUE(mw.ok());
        t_velaapi *x = mw.eval_record(mw.script(), "var a = new VelaAPI('garden');", "a");
        ASSERT_NE(x, nullptr);
        mw.script().enter();
        ASSERT_EQ(velaapi_api_sendmessage(x, "obj_get", "1 2"), 0);
        dropped = x->v_reply;
        ASSERT_NE(dropped, nullptr);
        zep_console_clear();
        EXPECT_EQ(mw.value(mw.script(), "host.offMain(function () { return a.get('name'); })"),
                  "0");
        EXPECT_EQ(x->v_reply, nullptr);
        EXPECT_STREQ(zep_console_line(0),
                     "js: Attempting to communicate with VelaAPI in high-priority thread.");
        EXPECT_TRUE(object_valid(dropped)) << "dropped, not freed";
    }
    Ledger end = Ledger::now();
    EXPECT_EQ(end.roots, start.roots);
    ASSERT_TRUE(object_valid(dropped));
    object_free(dropped);
    EXPECT_EQ(Ledger::now(), start) << "the dropped reply was the only thing left behind";
}

} // namespace
