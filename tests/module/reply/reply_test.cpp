/*
 * reply_test.cpp -- the "api_sendmessage" handler and the observer
 * callback, driven directly on a record of a real script object: the two
 * forms of a held reply, which selectors are notifications, the arrays
 * the callback gets, re-pointing by mode, and a record whose script
 * object was dropped surviving a collection during its own handling.
 *
 *     t_velaapi *x = mw.eval_record(js, "var a = new VelaAPI(keep, 'garden')", "a");
 *     velaapi_api_sendmessage(x, "obs_int_val", "5");    // heard: [N, 5]
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::keep_ignored;
using velatest::Ledger;
using velatest::ModuleWorld;
using velatest::Request;

/* The default model's ids: garden 1, beds 0 = 2, beds 1 = 3, shed 4, weather 5. */
std::string default_model() { return zhost::default_model_json; }

/* A held reply as text: each atom as type:value, then "|flags N". */
std::string describe_reply(t_atomarray *reply)
{
    if (!reply)
        return "<none>";
    int32_t ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(reply, &ac, &av);
    std::string out;
    for (int32_t i = 0; i < ac; i++) {
        if (i)
            out += " ";
        switch (atom_gettype(&av[i])) {
        case ZEP_ATOM_LONG:
            out += "long:" + std::to_string(atom_getlong(&av[i]));
            break;
        case ZEP_ATOM_FLOAT:
            out += "float:" + std::to_string(atom_getfloat(&av[i]));
            break;
        case ZEP_ATOM_SYM:
            out += "sym:'" + std::string(atom_getsym(&av[i])->s_name) + "'";
            break;
        case ZEP_ATOM_OBJ:
            if (atomisstring(&av[i]))
                out +=
                    "string:'" + std::string(string_getptr((t_string *)atom_getobj(&av[i]))) + "'";
            else
                out += "object";
            break;
        default:
            out += "none";
            break;
        }
    }
    return out + " |flags " + std::to_string(atomarray_getflags(reply));
}

class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mw = std::make_unique<ModuleWorld>(default_model());
        ASSERT_TRUE(mw->ok());
        mw->eval(js(), "var heard = []; function keep(a) { heard.push(a); }");
        x = mw->eval_record(js(), "var a = new VelaAPI(keep, 'garden');", "a");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->v_device, nullptr);
        mw->eval(js(), "heard = [];");
        mw->clear_trace();
    }

    void TearDown() override
    {
        if (x && x->v_reply) {
            object_free(x->v_reply);
            x->v_reply = nullptr;
        }
        mw.reset();
    }

    zhost::ScriptObject &js() { return mw->script(); }

    /* Sends one message to the record, as the device would, with js running. */
    t_ptr_int send(const char *selector, const char *text)
    {
        js().enter();
        return velaapi_api_sendmessage(x, selector, text);
    }

    std::string heard() { return mw->value(js(), "JSON.stringify(heard)"); }

    std::unique_ptr<ModuleWorld> mw;
    t_velaapi *x = nullptr;
};

/* ---- replies ------------------------------------------------------------------ */

struct ReplyCase {
    const char *what;
    const char *selector;
    const char *text;
    uint8_t raw;
    const char *held;
};

TEST_F(ReplyTest, RepliesAreHeldParsedOrWhole)
{
    const ReplyCase cases[] = {
        {"parsed into atoms", "obj_get", "1 2", 0, "long:1 long:2 |flags 1"},
        {"whole during a raw request", "obj_get", "1 2", 1, "string:'1 2' |flags 0"},
        {"empty text parsed", "obj_get", "", 0, "sym:'' |flags 1"},
        {"empty text raw", "obj_get", "", 1, "string:'' |flags 0"},
        {"null text counts as empty", "obj_get", nullptr, 0, "sym:'' |flags 1"},
        {"raw text keeps escaped separators", "obj_get_path", "a,b", 1, "string:'a\\,b' |flags 0"},
        {"a longer selector is a reply", "obs_int_valx", "5", 0, "long:5 |flags 1"},
        {"another case is a reply", "OBS_INT_VAL", "5", 0, "long:5 |flags 1"},
        {"an empty selector is a reply", "", "word", 0, "sym:'word' |flags 1"},
        {"as long as a name of the table and ending alike", "obs_xyz_val", "5", 0,
         "long:5 |flags 1"},
        {"as long as names of the table, ending otherwise", "obs_get_prop", "5", 0,
         "long:5 |flags 1"},
        {"longer than every name of the table", "obs_int_val_obs_int_val_obs_int_val", "5", 0,
         "long:5 |flags 1"},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        x->v_rawreply = c.raw;
        EXPECT_EQ(send(c.selector, c.text), 0);
        x->v_rawreply = 0;
        EXPECT_EQ(describe_reply(x->v_reply), c.held);
        object_free(x->v_reply);
        x->v_reply = nullptr;
    }
    EXPECT_EQ(heard(), "[]") << "no reply reaches the callback";
    EXPECT_TRUE(mw->requests().empty()) << "a reply makes no request";
}

TEST_F(ReplyTest, EachReplyReplacesAndFreesTheOneBefore)
{
    ASSERT_EQ(send("obj_get", "first reply"), 0);
    Ledger one = Ledger::now();
    ASSERT_EQ(send("obj_get", "1 2 3"), 0);
    EXPECT_EQ(describe_reply(x->v_reply), "long:1 long:2 long:3 |flags 1");
    EXPECT_EQ(Ledger::now(), one) << "the first reply was freed";
}

TEST_F(ReplyTest, DroppedMessagesLeaveTheHeldReplyAlone)
{
    ASSERT_EQ(send("obj_get", "kept"), 0);
    t_atomarray *held = x->v_reply;

    EXPECT_EQ(send(nullptr, "x"), -1) << "a null selector";
    EXPECT_EQ(x->v_reply, held);

    x->v_freed = 1;
    EXPECT_EQ(send("obj_get", "x"), 0) << "a record being torn down";
    EXPECT_EQ(send("obs_int_val", "5"), 0);
    x->v_freed = 0;
    EXPECT_EQ(x->v_reply, held);
    EXPECT_EQ(heard(), "[]");
}

/* ---- notifications --------------------------------------------------------------- */

struct NotifyCase {
    const char *what;
    const char *selector;
    const char *text;
    const char *heard; /* JSON of what the callback got, N being "temperature" */
};

TEST_F(ReplyTest, NotificationsReachTheCallbackAsOneArray)
{
    mw->eval(js(), "a.property = 'temperature'; heard = [];");
    const NotifyCase cases[] = {
        {"int", "obs_int_val", "5", R"([["temperature",5]])"},
        {"float", "obs_float_val", "2.5", R"([["temperature",2.5]])"},
        {"list", "obs_list_val", "1 2.5 abc", R"([["temperature",1,2.5,"abc"]])"},
        {"empty list", "obs_list_val", "", R"([["temperature"]])"},
        {"string kept whole", "obs_string_val", "a b", R"([["temperature","a b"]])"},
        {"string with a comma", "obs_string_val", "a,b", R"([["temperature","a\\,b"]])"},
        {"empty string", "obs_string_val", "", R"([["temperature",""]])"},
        {"id", "obs_id_val", "7", R"([["temperature","id",7]])"},
        {"output", "obj_output", "out 1 2", R"([["temperature","out",1,2]])"},
        {"output with spaces after the token", "obj_output", "out   5",
         R"([["temperature","out",5]])"},
        {"output with a quoted token", "obj_output", "\"a b\" 5", R"([["temperature","a b",5]])"},
        {"output with an empty token", "obj_output", " 1 2", R"([["temperature",1,2]])"},
        {"output without an end of its token", "obj_output", "out", "[]"},
        {"output with an unclosed quote", "obj_output", "\"a 5", "[]"},
        {"dictionary text that is none leads with property", "obs_dict_val", "5",
         R"([["property",5]])"},
        {"a dictionary gives [P, O] for any kind", "obs_int_val",
         "\"{&quot;a&quot;:1,&quot;b&quot;:[2,3]}\"", R"([["temperature",{"a":1,"b":[2,3]}]])"},
    };
    for (const NotifyCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send(c.selector, c.text), 0);
        EXPECT_EQ(heard(), c.heard);
        mw->eval(js(), "heard = [];");
    }
    EXPECT_EQ(x->v_reply, nullptr) << "the replies to the property reads were taken";
}

TEST_F(ReplyTest, PropertyTextLeadsInItsRequestForm)
{
    struct {
        const char *observe;
        const char *heard;
    } cases[] = {
        {"'temperature'", R"([["temperature",1]])"},
        {"null", R"([["",1]])"}, // nothing observed: the empty text, not "property"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.observe);
        mw->eval(js(), std::string("var b = new VelaAPI(keep, 'garden'); if (") + c.observe +
                           ") b.property = " + c.observe + "; heard = [];");
        t_velaapi *y = ModuleWorld::record_of(js(), "b");
        ASSERT_NE(y, nullptr);
        js().enter();
        EXPECT_EQ(velaapi_api_sendmessage(y, "obs_int_val", "1"), 0);
        EXPECT_EQ(heard(), c.heard);
    }
}

/* N is the text that `property` reads, quoted again as request text. */
TEST_F(ReplyTest, PropertyTextIsQuotedLikeARequestText)
{
    velatest::StubDevice dev(mw->world().patcher());
    dev.watch(x);
    dev.answer(velatest::StubDevice::LONG, 0);
    object_detach_byptr(x, x->v_device);
    x->v_device = dev.object();
    struct {
        const char *reply; /* the device's answer to obs_get_prop */
        const char *heard;
    } cases[] = {
        {"\"x y\"", R"([["\"&quot;x y&quot;\"",5]])"},
        {"1 2", R"([["\"1 2\"",5]])"},
        {"id 4", R"([["id 4",5]])"},
        {"", R"([["",5]])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        dev.reply_with("obs_get_prop", c.reply);
        EXPECT_EQ(send("obs_int_val", "5"), 0);
        EXPECT_EQ(heard(), c.heard);
        mw->eval(js(), "heard = [];");
    }
    x->v_device = nullptr;
    x->v_freed = 1; // the stand-in goes with the test; send no teardown to it
}

TEST_F(ReplyTest, FailedDictionaryScriptFallsBackToTheWholeText)
{
    mw->eval(js(),
             "a.property = 'temperature'; var savedDict = Dict; Dict = undefined; heard = [];");
    EXPECT_EQ(send("obs_id_val", "\"{&quot;a&quot;:1}\""), 0);
    mw->eval(js(), "Dict = savedDict;");
    // the text whole, escaped, after the property text and the prefix
    EXPECT_EQ(heard(), R"([["temperature","id","\"{\\\"a\\\":1}\""]])");
    EXPECT_EQ(mw->value(js(), "typeof savedDict"), "function");
}

struct RepointCase {
    const char *selector;
    uint8_t mode;
    bool repoints;
};

TEST_F(ReplyTest, PathNotificationsRepointOnlyInTheirMode)
{
    const RepointCase cases[] = {
        {"path_orig_id", 0, true},
        {"path_orig_id", 1, false},
        {"path_curr_id", 1, true},
        {"path_curr_id", 0, false},
    };
    std::string obj = x->v_objtarget->s_name;
    for (const RepointCase &c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " in mode " + std::to_string(c.mode));
        x->v_mode = c.mode;
        mw->clear_trace();
        EXPECT_EQ(send(c.selector, "4"), 0);
        if (c.repoints) {
            std::vector<Request> want = {{"obj_set_id", obj, "4"}, {"obs_set_id", obj, "4"}};
            EXPECT_EQ(mw->requests(), want);
            EXPECT_EQ(heard(), R"([["id",4]])");
            EXPECT_EQ(mw->value(js(), "a.type"), "Shed");
        } else {
            EXPECT_TRUE(mw->requests().empty());
            EXPECT_EQ(heard(), "[]");
        }
        mw->eval(js(), "heard = [];");
        x->v_mode = 0;
        ASSERT_EQ(send("path_orig_id", "1"), 0); // back to the garden
        mw->eval(js(), "heard = [];");
    }
}

TEST_F(ReplyTest, WithoutAFunctionNothingIsCalledAndNothingAsked)
{
    const char *setups[] = {"var b = new VelaAPI('garden');",
                            "var b = new VelaAPI('garden'); b.cb_private = 5;",
                            "var b = new VelaAPI('garden'); b.cb_private = {};"};
    for (const char *setup : setups) {
        SCOPED_TRACE(setup);
        t_velaapi *y = mw->eval_record(js(), setup, "b");
        ASSERT_NE(y, nullptr);
        mw->clear_trace();
        js().enter();
        EXPECT_EQ(velaapi_api_sendmessage(y, "obs_int_val", "5"), 0);
        EXPECT_TRUE(mw->requests().empty()) << "no obs_get_prop for a notification that is dropped";
    }
    // A function stored later, on an object made without one, is called.
    t_velaapi *y =
        mw->eval_record(js(), "var c = new VelaAPI('garden'); c.cb_private = keep;", "c");
    ASSERT_NE(y, nullptr);
    js().enter();
    EXPECT_EQ(velaapi_api_sendmessage(y, "obs_int_val", "5"), 0);
    EXPECT_EQ(heard(), R"([["",5]])");
}

TEST_F(ReplyTest, ACallbackThatThrowsLeavesNoExceptionBehind)
{
    mw->eval(
        js(),
        "var t = new VelaAPI(function () { throw new Error('from the callback'); }, 'garden');");
    t_velaapi *y = ModuleWorld::record_of(js(), "t");
    ASSERT_NE(y, nullptr);
    int errors = mw->world().uncaught_errors();
    js().enter();
    EXPECT_EQ(velaapi_api_sendmessage(y, "obs_int_val", "5"), 0);
    EXPECT_FALSE(JS_IsExceptionPending(js().context()));
    // No script runs: the engine layer reports the failed call, as 1.8.5 did.
    EXPECT_EQ(mw->world().uncaught_errors(), errors + 1) << "reported once, as an uncaught error";
    // a script that triggers such a notification carries on
    EXPECT_EQ(mw->value(js(), "t.property = 'temperature'; 'went on'"), "went on");
}

/* Script code that the module's own engine calls run while a notification is
 * handled outside every script (an index setter on Array.prototype, a
 * getter shadowing cb_private) throws: its exception stays pending after the
 * call, as in 1.8.5, and the module clears it, which the ignored-exception
 * hook hears of; nothing is reported and no exception is left. */
TEST_F(ReplyTest, ScriptThrowingUnderTheModulesOwnCallsIsClearedAndTold)
{
    struct {
        const char *arm; /* sets the trap */
        const char *disarm;
        const char *heard;
        const char *ignored;
    } cases[] = {
        {"Object.defineProperty(Array.prototype, 0, {set: function (v) { if (this !== heard) throw "
         "new Error('index"
         " setter'); Object.defineProperty(this, 0, {value: v, writable: true, enumerable: true,"
         " configurable: true}); }, configurable: true});",
         "delete Array.prototype[0];", "[[null,5]]", "Error: index setter"},
        {"var g = new VelaAPI('garden'); Object.defineProperty(g, 'cb_private',"
         " {get: function () { throw new Error('callback getter'); }, configurable: true});",
         "", "[]", "Error: callback getter"},
    };
    std::vector<std::string> ignored;
    JS185_SetIgnoredExceptionHook(keep_ignored, &ignored);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arm);
        mw->eval(js(), std::string("heard = []; ") + c.arm);
        t_velaapi *y = c.arm[0] == 'v' ? ModuleWorld::record_of(js(), "g") : x;
        ASSERT_NE(y, nullptr);
        ignored.clear();
        int errors = mw->world().uncaught_errors();
        js().enter();
        EXPECT_EQ(velaapi_api_sendmessage(y, "obs_int_val", "5"), 0);
        EXPECT_FALSE(JS_IsExceptionPending(js().context()));
        EXPECT_EQ(mw->world().uncaught_errors(), errors) << "nothing reported";
        EXPECT_FALSE(ignored.empty());
        if (!ignored.empty()) {
            EXPECT_EQ(ignored[0], c.ignored);
        }
        mw->eval(js(), c.disarm);
        EXPECT_EQ(heard(), c.heard);
    }
    JS185_SetIgnoredExceptionHook(nullptr, nullptr);
}

/* The script drops its object; a collection while the message is handled
 * (the stress switch makes every allocating engine call collect) must not
 * finalize it under the handler.  The next collection does. */
TEST_F(ReplyTest, ADroppedObjectSurvivesACollectionDuringItsOwnHandling)
{
    t_velaapi *y = mw->eval_record(
        js(),
        "var d = new VelaAPI(function (v) { heard.push(v, this.valid); }, 'garden');"
        "d.property = 'temperature'; heard = [];",
        "d");
    ASSERT_NE(y, nullptr);
    std::string obj = y->v_objtarget->s_name, path = y->v_pathtarget->s_name;
    // Nothing may collect between dropping d and the message, not even the
    // Promise drain that follows every script under the suite's stress run.
    unsigned stress = JS185_StressInterval();
    JS185_SetStressInterval(0);
    mw->eval(js(), "d = null;");
    mw->clear_trace();

    JS185_SetStressInterval(1);
    js().enter();
    t_ptr_int status = velaapi_api_sendmessage(y, "obs_float_val", "3.5");
    JS185_SetStressInterval(stress);
    EXPECT_EQ(status, 0);
    for (const Request &r : mw->requests())
        EXPECT_NE(r.name, "free") << "torn down during its own handling";
    EXPECT_EQ(heard(), R"([["temperature",3.5],1])");

    mw->world().gc();
    int frees = 0;
    for (const Request &r : mw->requests())
        frees += r.name == "free" && (r.target == obj || r.target == path);
    EXPECT_EQ(frees, 2) << "the next collection finalizes it";
}

} // namespace
