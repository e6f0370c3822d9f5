/*
 * host_tools_test.cpp -- uncaught errors (reported as FILE:LINE: MESSAGE
 * and counted), script files, and the `host` global's tools: their bad
 * calls throw, offMain leaves the main thread for the call, set, insert
 * and remove change the model, removeDevice and gc.
 *
 *     ./test_host_script --gtest_filter='UncaughtErrors.*:HostTools.*'
 */
#include "script_fixture.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

using zhost::ScriptObject;

namespace {

/* isMain() -> what systhread_ismainthread says now. */
JSBool is_main(JSContext *cx, uintN argc, jsval *vp)
{
    // Asked afresh on each call, so one script can compare the answer before, inside and after
    // host.offMain.
    JS_SET_RVAL(cx, vp, BOOLEAN_TO_JSVAL(systhread_ismainthread() ? JS_TRUE : JS_FALSE));
    return JS_TRUE;
}

/* stopNow() -> fails without an exception, as an extension's native may. */
JSBool stop_now(JSContext *cx, uintN argc, jsval *vp) { return JS_FALSE; }

// compare clamps the count to the length of s, so a string shorter than the prefix compares
// unequal instead of throwing; an empty prefix matches every string.
bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

/* An observer that plays an extension instance's side of the device's
 * messages: it records every "api_sendmessage" as "SELECTOR TEXT". */
struct t_watcher {
    // Must stay the first member: the same address is used as a t_object by object_obex_store and
    // object_free.
    t_object ob;
    // Borrowed from the test, which sets it right after newobject and before the first request;
    // the watcher never frees it.
    std::vector<std::string> *heard;
};

void *watcher_sendmessage(t_watcher *x, const char *selector, const char *text)
{
    // Both pointers go straight into std::string, so neither may be null.
    x->heard->push_back(std::string(selector) + " " + text);
    return nullptr;
}

t_class *watcher_class()
{
    // Made on the first call and kept for the whole run, so later calls hand out the same class
    // and do not add the method twice.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("testwatcher", nullptr, nullptr, sizeof(t_watcher), nullptr, 0);
        // The cast goes through void (*)() because the handler's real signature differs from
        // zep_method; the selector and text it takes must match how the message is sent.
        class_addmethod(
            c, reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(watcher_sendmessage)),
            "api_sendmessage", ZEP_MSG_CODE, 0);
    }
    return c;
}

/* Sends one request to the device as an instance named `name` of script object js. */
long request(zhost::World &world, zhost::ScriptObject &js, const char *name, const char *req,
             const char *text)
{
    // The target is the box's path, a space, then the instance's name, so `name` has to be the key
    // the instance is stored under in the script object's obex.
    std::string target = std::string(jbox_get_boxpath(js.box())->s_name) + " " + name;
    t_atom av[3], rv{};
    atom_setsym(&av[0], gensym(target.c_str()));
    atom_setsym(&av[1], gensym(req));
    // The text travels as a string object that this function owns; it is freed only after the call
    // has returned, once the answer is in rv.
    t_string *str = string_new(text);
    atom_setobj(&av[2], str);
    object_method_typed(world.device(), gensym("api_handlemessage"), 3, av, &rv);
    object_free(str);
    return static_cast<long>(atom_getlong(&rv));
}

} // namespace

using UncaughtErrors = ScriptWorld;

TEST_F(UncaughtErrors, AreReportedWithFileAndLineAndCounted)
{
    ScriptObject &js = add();
    struct Case {
        const char *source;
        int first_line;
        const char *prefix; // the line begins with this
        const char *words;  // and holds this
    } cases[] = {
        {"var x = 1;\nthrow new Error('boom');", 1, "err.js:2: ", "boom"},
        {"\n\nnosuchname + 1;", 10, "err.js:12: ", "nosuchname"},
        {"var = ;", 3, "err.js:3: ", ""},
        // 1.8.5 reports a thrown value that is no Error after the script
        // has ended, with no place; the layer gives the throw's.
        {"throw 'plain text';", 1, kRealEngine ? "(unknown):0: " : "err.js:1: ", "plain text"},
        {"(function () { host.set(); })();", 1, "err.js:1: ", "host.set"},
    };
    // Grows across the cases: clearing `errors` empties the reported lines but does not reset the
    // World's own count.
    int count = 0;
    for (const Case &c : cases) {
        errors.clear();
        EXPECT_EQ(js.eval(c.source, "err.js", c.first_line), 1) << c.source;
        ++count;
        EXPECT_EQ(world->uncaught_errors(), count) << c.source;
        // Asserted rather than expected, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << c.source;
        EXPECT_TRUE(starts_with(errors[0], c.prefix)) << errors[0];
        // An empty `words` is found at position 0, so the syntax error case checks only the place.
        EXPECT_NE(errors[0].find(c.words), std::string::npos) << errors[0];
    }
    // A caught error is not reported; the script goes on.
    errors.clear();
    EXPECT_EQ(eval_ok(js, "try { throw new Error('caught'); } catch (e) { 'fine' }"), "fine");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(world->uncaught_errors(), count);
}

TEST_F(UncaughtErrors, AScriptStoppedWithoutAnExceptionIsReportedToo)
{
    ScriptObject &js = add();
    JS_BeginRequest(js.context());
    // The native returns JS_FALSE with no exception set, which ends the script at once; no catch
    // clause would see it, and post('after') is not reached.
    ASSERT_TRUE(JS_DefineFunction(js.context(), js.global(), "stopNow", stop_now, 0, 0));
    JS_EndRequest(js.context());
    EXPECT_EQ(js.eval("post('before'); stopNow(); post('after');", "stop.js"), 1);
    EXPECT_EQ(posted, "before");
    EXPECT_EQ(world->uncaught_errors(), 1);
    ASSERT_EQ(errors.size(), 1u);
    // With no exception to take a line from, the report carries the file name alone.
    EXPECT_TRUE(starts_with(errors[0], "stop.js: ")) << errors[0];
    EXPECT_NE(errors[0].find("without an exception"), std::string::npos) << errors[0];
}

TEST_F(UncaughtErrors, ScriptFilesRunWithTheirPathAsFileName)
{
    ScriptObject &js = add();
    // The process id keeps test runs at the same time from sharing one file.
    std::string path = ::testing::TempDir() + "script_tools_" + std::to_string(getpid()) + ".js";
    {
        // The inner scope closes the stream, so the text is on disk before run_file reads it.
        std::ofstream out(path);
        out << "post('first');\nundefinedFunction();\n";
    }
    EXPECT_EQ(js.run_file(path), 1);
    EXPECT_EQ(posted, "first");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(starts_with(errors[0], path + ":2: ")) << errors[0];
    // Removing the file also turns `path` into the missing file of the loop below.
    std::remove(path.c_str());

    // A missing file and a directory cannot be read: status 2, no script error.
    for (const std::string &bad : {path, ::testing::TempDir()}) {
        errors.clear();
        EXPECT_EQ(js.run_file(bad), 2) << bad;
        ASSERT_EQ(errors.size(), 1u) << bad;
        EXPECT_NE(errors[0].find(bad), std::string::npos) << errors[0];
    }
    // Still the one error from undefinedFunction: the two unreadable paths each gave a line in
    // `errors` but were not counted.
    EXPECT_EQ(world->uncaught_errors(), 1);
}

using HostTools = ScriptWorld;

TEST_F(HostTools, OffMainCallsTheFunctionOffTheMainThread)
{
    ScriptObject &js = add();
    JS_BeginRequest(js.context());
    ASSERT_TRUE(JS_DefineFunction(js.context(), js.global(), "isMain", is_main, 0, 0));
    JS_EndRequest(js.context());
    // Array items are evaluated left to right, so the third isMain() shows that the thread's state
    // was put back after the call.
    EXPECT_EQ(
        eval_ok(js, "[isMain(), host.offMain(function () { return isMain(); }), isMain()].join()"),
        "true,false,true");
    // Nested, and left by an exception: the main thread is back afterwards.
    EXPECT_EQ(eval_ok(js, "host.offMain(function () { return host.offMain(isMain); })"), "false");
    // The value of the script is the isMain() after the catch, so it tells what the exception left
    // behind.
    EXPECT_EQ(eval_ok(js, "try { host.offMain(function () { throw new Error('out'); }); } "
                          "catch (e) { } isMain()"),
              "true");
    EXPECT_TRUE(systhread_ismainthread());
}

TEST_F(HostTools, BadCallsThrowCatchableErrorsNamingTheTool)
{
    ScriptObject &js = add();
    // The calls cover missing arguments, a root that is no string, values the model cannot take
    // (null, undefined, NaN, a function), unknown names, and an index or entry of the wrong kind.
    const char *calls[] = {
        "host.set()",
        "host.set('garden')",
        "host.set('garden', 'temperature')",
        "host.set(5, 'temperature', 1)",
        "host.set('garden', 'temperature', null)",
        "host.set('garden', 'temperature', undefined)",
        "host.set('garden', 'temperature', NaN)",
        "host.set('garden', 'temperature', function () {})",
        "host.set('no such root', 'temperature', 1)",
        "host.set('garden', 'no such property', 1)",
        "host.offMain()",
        "host.offMain(5)",
        "host.insert('garden', 'beds', 0)",
        "host.insert('garden', 'beds', 'x', {type: 'Bed'})",
        "host.insert('garden', 'beds', 1.5, {type: 'Bed'})",
        "host.insert('no such root', 'beds', 0, {type: 'Bed'})",
        "host.remove('garden')",
        "host.remove('garden', 'no such child', 0)",
    };
    for (const char *call : calls) {
        // The tool's name is the text before the first parenthesis: "host.set('garden')" gives
        // "host.set", and the message must hold "host.set:".
        std::string tool = std::string(call).substr(0, std::string(call).find('('));
        // A call that wrongly succeeds yields 'no error', which does not hold the tool's name and
        // so fails the check.
        std::string out =
            eval_ok(js, std::string("try { ") + call + "; 'no error' } catch (e) { String(e) }");
        EXPECT_NE(out.find(tool + ":"), std::string::npos) << call << " gave " << out;
    }
    EXPECT_EQ(world->uncaught_errors(), 0);
}

TEST_F(HostTools, SetInsertAndRemoveChangeTheModel)
{
    ScriptObject &js = add();
    EXPECT_EQ(eval_ok(js, "host.set('garden', 'temperature', 25.5)"), "true");
    EXPECT_EQ(eval_ok(js, "host.set('garden', 'plants', 'a', 1, 2.5, true)"), "true");
    EXPECT_EQ(eval_ok(js, "host.set('garden', 'settings', {mode: 'manual'})"), "true");
    EXPECT_EQ(eval_ok(js, "host.insert('garden', 'beds', 0, {type: 'Bed'})"), "true");
    // The inserted bed is now entry 0, so the old list has three entries and entry 2 exists.
    EXPECT_EQ(eval_ok(js, "host.remove('garden', 'beds', 2)"), "true");
    // The removal above left two entries, 0 and 1, so the same index now throws.
    EXPECT_EQ(
        eval_ok(js, "try { host.remove('garden', 'beds', 2); 'removed' } catch (e) { 'gone' }"),
        "gone");
    // A single child is removed without an index, while a list entry needs one.
    EXPECT_EQ(eval_ok(js, "host.remove('garden', 'shed')"), "true");
}

TEST_F(HostTools, SetNotifiesObserversBeforeItReturns)
{
    ScriptObject &js = add();
    std::vector<std::string> heard;
    auto *w = static_cast<t_watcher *>(newobject(watcher_class()));
    w->heard = &heard;
    // Stored under the same name that request() is given below, which is how the device's messages
    // find this instance.
    object_obex_store(js.object(), gensym("watcher"), w);
    ASSERT_EQ(request(*world, js, "watcher", "obs_set_id", "1"), 0);
    ASSERT_EQ(request(*world, js, "watcher", "obs_set_prop", "plants"), 0);
    // Drops whatever the two requests themselves caused, so the count below covers host.set alone.
    heard.clear();

    // Numbers that are int32 values stay integers; others are floats.
    EXPECT_EQ(eval_ok(js, "host.set('garden', 'plants', 7, 2147483648, -0.5, 'x y') && 'set'"),
              "set");
    ASSERT_EQ(heard.size(), 1u);
    // 2147483648 is one more than the largest int32, so it is written as a float; the text with a
    // space is quoted to stay one item. All four values arrive in one message.
    EXPECT_EQ(heard[0], "obs_list_val 7 2147483648.0 -0.5 \"x y\"");

    // Taken out of the script object's table first, without freeing it, so that table is not left
    // with a pointer to the freed watcher.
    hashtab_chuckkey(object_obex_get(js.object()), gensym("watcher"));
    object_free(w);
}

TEST_F(HostTools, RemoveDeviceFreesItOnceAndLaterToolsSayItIsGone)
{
    ScriptObject &js = add();
    t_object *dev = world->device();
    ASSERT_NE(dev, nullptr);
    void *stored = nullptr;
    // A lookup returns 0 when the key is found, and anything else when it is not, as the check
    // after removal expects.
    EXPECT_EQ(object_obex_lookup(world->patcher(), gensym("##plugdevice##"), &stored), 0);
    EXPECT_EQ(stored, dev);

    eval_ok(js, "host.removeDevice()");
    EXPECT_EQ(world->device(), nullptr);
    // `dev` is now only an old address to ask about; it must not be used as an object any more.
    EXPECT_FALSE(object_valid(dev));
    stored = nullptr;
    EXPECT_NE(object_obex_lookup(world->patcher(), gensym("##plugdevice##"), &stored), 0);

    for (const char *call : {"host.removeDevice()", "host.set('garden', 'temperature', 1)"}) {
        std::string out =
            eval_ok(js, std::string("try { ") + call + "; 'no error' } catch (e) { String(e) }");
        EXPECT_NE(out.find("device"), std::string::npos) << call << " gave " << out;
    }
    world->remove_device(); // nothing left to free
}

TEST_F(HostTools, GcAndFreePatcherAreAvailableToScripts)
{
    ScriptObject &js = add();
    uint64_t before = JS185_CollectionCount();
    eval_ok(js, "host.gc()");
    // Greater, not one more: the engine may also collect on its own.
    EXPECT_GT(JS185_CollectionCount(), before);

    eval_ok(js, "var p = new Probe();");
    // The count is taken after the Probe is made, so it includes that Probe's root.
    int rooted = probes_rooted();
    // The second call must change nothing: the count drops by one, not two, and the patcher object
    // itself stays valid.
    eval_ok(js, "host.freePatcher(); host.freePatcher();");
    EXPECT_EQ(probes_rooted(), rooted - 1);
    EXPECT_TRUE(object_valid(world->patcher()));
}
