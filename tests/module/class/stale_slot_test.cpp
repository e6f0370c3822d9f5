/*
 * stale_slot_test.cpp -- what a property read gives when the engine hands
 * the getProperty hook a value that another instance's read left.  In
 * SpiderMonkey 1.8.5 a table property keeps one value slot on the
 * prototype: each read starts from it and the engine stores there what the
 * hook leaves, so a read that keeps the entry value gives another
 * instance's.  These tests hand the hook such a value themselves, or put
 * one on the prototype from the script, and check that a read gives only
 * what its own instance says.
 *
 *     jsval v = stale;  velaapi_getprop(cx, bobj, name_id("path"), &v);  // never stale
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::ModuleWorld;
using velatest::Request;
using velatest::StubDevice;

class StaleSlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        mw = std::make_unique<ModuleWorld>(zhost::default_model_json);
        ASSERT_TRUE(mw->ok());
        a = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
        b = mw->eval_record(js(), "var b = new VelaAPI('garden');", "b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->v_device, nullptr);
        mw->clear_trace();
    }

    void TearDown() override { mw.reset(); }

    zhost::ScriptObject &js() { return mw->script(); }

    /* What the hook leaves in a slot that came in holding `stale`, read on b
     * by the property's name (the id the engine gives after a write), as
     * text: "patcher" for b's Patcher, else the type and JSON of the value. */
    std::string read_on_b(const char *name, const char *stale)
    {
        js().enter();
        JSContext *cx = js().context();
        JS_BeginRequest(cx);
        jsval v = STRING_TO_JSVAL(JS_NewStringCopyZ(cx, name));
        jsid id = 0;
        JS_AddValueRoot(cx, &v);
        EXPECT_TRUE(JS_ValueToId(cx, v, &id)) << name;
        v = STRING_TO_JSVAL(JS_NewStringCopyZ(cx, stale));
        EXPECT_TRUE(velaapi_getprop(cx, b->v_jsobj, id, &v));
        std::string out;
        if (v == b->v_patcherval && !JSVAL_IS_PRIMITIVE(v)) {
            out = "patcher";
        } else {
            JS_SetProperty(cx, js().global(), "__read", &v);
            out = mw->value(js(), "typeof __read + ' ' + JSON.stringify(__read)");
        }
        JS_RemoveValueRoot(cx, &v);
        JS_EndRequest(cx);
        return out;
    }

    std::unique_ptr<ModuleWorld> mw;
    t_velaapi *a = nullptr;
    t_velaapi *b = nullptr;
};

struct ReadCase {
    const char *name;
    const char *silent;   /* b's device answers nothing */
    const char *nodevice; /* b has no device */
};

/* Every table property, on an instance whose device gives no reply and on
 * one without a device: the entry value survives only where the property
 * is a plain stored one (cb_private). */
TEST_F(StaleSlot, ReadsNeverGiveTheValueTheSlotCameInWith)
{
    const char *stale = "from another instance";
    const ReadCase cases[] = {
        {"id", "undefined undefined", "number 0"},
        {"path", "undefined undefined", "string \"\""},
        {"children", "undefined undefined", "undefined undefined"},
        {"mode", "number 0", "number 0"},
        {"type", "undefined undefined", "string \"\""},
        {"info", "undefined undefined", "string \"\""},
        {"property", "undefined undefined", "string \"\""},
        {"proptype", "undefined undefined", "string \"\""},
        {"patcher", "patcher", "patcher"},
        {"cb_private", "string \"from another instance\"", "string \"from another instance\""},
        {"unquotedpath", "undefined undefined", "string \"\""},
        {"valid", "number 1", "number 0"},
    };

    // a reads every property with its device: the values 1.8.5 would keep
    mw->eval(js(), "[a.id, a.path, a.children, a.type, a.info, a.unquotedpath];");

    StubDevice dev(mw->world().patcher());
    dev.answer(StubDevice::UNTOUCHED);
    object_detach_byptr(b, b->v_device);
    b->v_device = dev.object();
    for (const ReadCase &c : cases)
        EXPECT_EQ(read_on_b(c.name, stale), c.silent) << c.name << " read with a silent device";
    std::vector<std::string> asked;
    for (const Request &r : dev.seen)
        asked.push_back(r.name);
    EXPECT_EQ(asked, (std::vector<std::string>{"obj_get_id", "obj_get_path", "path_get_children",
                                               "obj_get_type", "obj_get_info", "obs_get_prop",
                                               "obs_get_type", "obj_get_path"}))
        << "each request property asked the silent device once";
    b->v_device = nullptr;

    dev.free_now();
    mw->world().remove_device();
    for (const ReadCase &c : cases)
        EXPECT_EQ(read_on_b(c.name, stale), c.nodevice) << c.name << " read without a device";
}

/* Through the engine: the script puts a's path where every instance's read
 * of `path` starts (the prototype), as 1.8.5 does after a's read.  An id
 * that names no object then gives b no path to go to, and b's read of it
 * gives nothing, not a's path. */
TEST_F(StaleSlot, AnIdOfNoObjectPointsThePathSideNowhere)
{
    ASSERT_EQ(mw->value(js(), "Object.getPrototypeOf(a).path = a.path; "
                              "Object.getPrototypeOf(b).path"),
              "garden");
    mw->clear_trace();
    mw->eval(js(), "b.id = 999;");
    std::vector<Request> got = mw->top_requests();
    std::string names;
    for (const Request &r : got)
        names += r.name + " ";
    EXPECT_EQ(names.find("path_set_path"), std::string::npos) << names;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().name, "obj_set_id");
    EXPECT_EQ(got.front().text, "999");
    EXPECT_EQ(mw->value(js(), "typeof b.unquotedpath + ' ' + typeof b.path"),
              "undefined undefined");
    EXPECT_EQ(mw->value(js(), "a.path"), "garden") << "a is where it was";
}

} // namespace
