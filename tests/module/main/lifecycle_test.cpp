/*
 * lifecycle_test.cpp -- letting go of the device and the patcher, and the
 * finalizer: each order of teardown through the real host objects, with the
 * teardown requests read from the device's trace and, at the end of every
 * scenario, the host's leak ledger and the engine's roots back where they
 * began.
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

std::string text_of(t_symbol *s) { return s ? s->s_name : "<null>"; }

/* The five requests of an instance's teardown, in order. */
std::vector<Request> teardown(const std::string &pathtarget, const std::string &objtarget)
{
    return {{"path_set_path", pathtarget, ""},
            {"free", pathtarget, ""},
            {"obj_set_id", objtarget, "0"},
            {"obs_set_id", objtarget, "0"},
            {"free", objtarget, ""}};
}

class LifecycleTest : public ::testing::Test {
protected:
    /* What freeing a fresh device gives back to the ledger, measured once
     * in a world of its own (only one World lives at a time). */
    static void SetUpTestSuite()
    {
        ModuleWorld probe;
        ASSERT_TRUE(probe.ok());
        Ledger with = Ledger::now();
        probe.world().remove_device();
        Ledger without = Ledger::now();
        device_cost = {with.objects - without.objects, with.allocs - without.allocs,
                       with.roots - without.roots};
    }

    void SetUp() override
    {
        mw = std::make_unique<ModuleWorld>();
        ASSERT_TRUE(mw->ok());
        before = Ledger::now();
    }

    void TearDown() override { mw.reset(); }

    /* The ledger as it began, less a device that the scenario freed. */
    Ledger began_without_device() const
    {
        return {before.objects - device_cost.objects, before.allocs - device_cost.allocs,
                before.roots - device_cost.roots};
    }

    zhost::ScriptObject &js() { return mw->script(); }

    void collect(const char *var)
    {
        mw->eval(js(), std::string(var) + " = null;");
        mw->world().gc();
    }

    static Ledger device_cost;
    std::unique_ptr<ModuleWorld> mw;
    Ledger before{};
};

Ledger LifecycleTest::device_cost{};

TEST_F(LifecycleTest, CollectedWithDeviceSendsTheTeardownAndFreesTheRecord)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->v_device, nullptr);
    std::string path = text_of(x->v_pathtarget), obj = text_of(x->v_objtarget);
    void *found = nullptr;
    t_symbol *objname = x->v_objname, *pathname = x->v_pathname;
    long attached = object_attached_count(x->v_device);

    mw->clear_trace();
    collect("a");
    EXPECT_EQ(mw->requests(), teardown(path, obj));
    EXPECT_NE(object_obex_lookup(js().object(), objname, &found), 0);
    EXPECT_NE(object_obex_lookup(js().object(), pathname, &found), 0);
    EXPECT_EQ(object_attached_count(mw->world().device()), attached - 1);
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, DeviceFreedFirstSendsTheTeardownWhileItGoes)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->v_device, nullptr);
    std::string path = text_of(x->v_pathtarget), obj = text_of(x->v_objtarget);

    // The device keeps serving while it goes, and v_freed is set only after
    // the teardown, so replies to it are handled (and may nest requests).
    mw->clear_trace();
    mw->world().remove_device();
    EXPECT_EQ(mw->top_requests(), teardown(path, obj));
    EXPECT_EQ(x->v_device, nullptr);
    EXPECT_EQ(x->v_freed, 1);
    EXPECT_NE(x->v_patcher, nullptr);

    // The instance stays without a device: requests fail, properties read defaults.
    mw->clear_trace();
    EXPECT_EQ(mw->value(js(), "a.get('name')"), "0");
    EXPECT_EQ(mw->value(js(), "a.valid"), "0");

    collect("a");
    EXPECT_TRUE(mw->requests().empty());
    EXPECT_EQ(Ledger::now(), began_without_device());
}

TEST_F(LifecycleTest, PatcherFreedFirstDropsTheRootAtOnce)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->v_patcher, nullptr);
    t_object *patcher = x->v_patcher;
    std::string path = text_of(x->v_pathtarget), obj = text_of(x->v_objtarget);
    size_t roots = JS185_RootCount();
    long attached = object_attached_count(patcher);

    mw->clear_trace();
    mw->world().announce_patcher_free();
    EXPECT_EQ(JS185_RootCount(), roots - 1);
    EXPECT_EQ(x->v_patcher, nullptr);
    EXPECT_EQ(x->v_patcherval, JSVAL_NULL);
    EXPECT_EQ(object_attached_count(patcher), attached - 1);
    EXPECT_TRUE(mw->requests().empty());

    // The device link is untouched.
    EXPECT_EQ(x->v_freed, 0);
    EXPECT_EQ(mw->value(js(), "a.patcher === null"), "true");
    EXPECT_EQ(mw->value(js(), "a.valid"), "1");

    mw->clear_trace();
    collect("a");
    EXPECT_EQ(mw->requests(), teardown(path, obj));
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, CollectedBeforeAnyDeviceSendsNothing)
{
    t_object *patcher = mw->world().patcher();
    t_object *device = mw->world().device();
    hashtab_chuckkey(object_obex_get(patcher), gensym("##plugdevice##"));
    long registry = hashtab_getsize(object_obex_get(js().object()));
    long attached = object_attached_count(patcher);

    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->v_device, nullptr);
    EXPECT_EQ(object_attached_count(patcher), attached + 1);

    mw->clear_trace();
    collect("a");
    EXPECT_TRUE(mw->requests().empty());
    EXPECT_EQ(object_attached_count(patcher), attached);
    EXPECT_EQ(hashtab_getsize(object_obex_get(js().object())), registry);
    object_obex_store(patcher, gensym("##plugdevice##"), device);
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, CollectedOffTheMainThreadSendsNothingButStillFrees)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->v_device, nullptr);
    long attached = object_attached_count(x->v_device);

    mw->clear_trace();
    zep_console_clear();
    // The host collects off the main thread, outside every script: 1.8.5
    // scans its stacks conservatively, and a collection inside the script
    // that made the object (host.offMain(function () { a = null; host.gc(); }))
    // may find it there still.
    zep_offmain_begin();
    collect("a");
    zep_offmain_end();
    EXPECT_TRUE(mw->requests().empty());
    ASSERT_GE(zep_console_count(), 1u);
    EXPECT_STREQ(zep_console_line(0),
                 "js: Attempting to communicate with VelaAPI in high-priority thread.");
    EXPECT_EQ(object_attached_count(mw->world().device()), attached - 1);
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, FinalizerPassesOverObjectsWithoutRecord)
{
    JSContext *cx = js().context();
    JS_BeginRequest(cx);
    JSObject *bare = JS_NewObject(cx, &velaapi_jsclass, nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(JS_GetPrivate(cx, bare), nullptr);
    velaapi_finalize(cx, bare);
    velaapi_finalize(nullptr, bare);
    velaapi_finalize(cx, nullptr);
    EXPECT_EQ(JS_GetPrivate(cx, bare), nullptr);
    JS_EndRequest(cx);

    // A constructor that fails leaves its object without a record; the
    // collection finalizes it and frees nothing.
    zep_console_clear();
    js().enter();
    EXPECT_NE(js().eval("host.offMain(function () { new VelaAPI('garden'); });", "test.js"), 0);
    ASSERT_GE(zep_console_count(), 1u);
    EXPECT_STREQ(zep_console_line(0),
                 "js: VelaAPI objects can only be created in the low-priority thread.");
    mw->clear_trace();
    mw->world().gc();
    EXPECT_TRUE(mw->requests().empty());
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, NotificationsOtherThanFreeChangeNothing)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    t_object *device = x->v_device, *patcher = x->v_patcher;
    ASSERT_NE(device, nullptr);
    ASSERT_NE(patcher, nullptr);
    size_t roots = JS185_RootCount();
    long on_device = object_attached_count(device), on_patcher = object_attached_count(patcher);

    mw->clear_trace();
    object_notify(device, gensym("modified"), nullptr);
    object_notify(patcher, gensym("attr_modified"), nullptr);
    EXPECT_EQ(velaapi_notify(x, gensym("nobox"), gensym("freed"), device, nullptr), 0);
    EXPECT_EQ(x->v_device, device);
    EXPECT_EQ(x->v_patcher, patcher);
    EXPECT_EQ(x->v_freed, 0);
    EXPECT_EQ(JS185_RootCount(), roots);
    EXPECT_EQ(object_attached_count(device), on_device);
    EXPECT_EQ(object_attached_count(patcher), on_patcher);
    EXPECT_TRUE(mw->requests().empty());

    collect("a");
    EXPECT_EQ(Ledger::now(), before);
}

TEST_F(LifecycleTest, FreeFromAnotherObjectOnlyDetachesFromIt)
{
    t_velaapi *x = mw->eval_record(js(), "var a = new VelaAPI('garden');", "a");
    ASSERT_NE(x, nullptr);
    t_object *device = x->v_device;
    t_object *other = (t_object *)string_new("other");
    ASSERT_EQ(object_attach_byptr(x, other), 0);
    ASSERT_EQ(object_attached_count(other), 1);

    mw->clear_trace();
    EXPECT_EQ(velaapi_notify(x, gensym("nobox"), sym_free, other, nullptr), 0);
    EXPECT_EQ(object_attached_count(other), 0);
    EXPECT_EQ(x->v_device, device);
    EXPECT_NE(x->v_patcher, nullptr);
    EXPECT_EQ(x->v_freed, 0);
    EXPECT_TRUE(mw->requests().empty());
    object_free(other);

    collect("a");
    EXPECT_EQ(Ledger::now(), before);
}

/* Replies to the teardown: dropped when it comes from the finalizer (no
 * callback runs inside the collection), kept when it comes from the
 * device's own "free" and then freed with the record. */
TEST_F(LifecycleTest, RepliesToTheTeardownDependOnWhoStartedIt)
{
    for (bool device_first : {false, true}) {
        SCOPED_TRACE(device_first ? "device freed first" : "collected first");
        velatest::StubDevice dev(mw->world().patcher());
        t_velaapi *x = mw->eval_record(
            js(), "var calls = 0; var a = new VelaAPI(function () { calls++; });", "a");
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->v_device, dev.object());
        dev.watch(x);
        dev.reply_with(device_first ? "a_reply" : "obs_int_val", "5");

        if (device_first) {
            dev.free_now();
            EXPECT_EQ(dev.seen.size(), 5u);
            EXPECT_EQ(x->v_freed, 1);
            EXPECT_NE(x->v_reply, nullptr);
        } else {
            collect("a");
            EXPECT_EQ(dev.seen.size(), 5u);
            EXPECT_EQ(mw->value(js(), "calls"), "0");
        }
        collect("a");
    }
    EXPECT_EQ(Ledger::now(), before);
}

} // namespace
