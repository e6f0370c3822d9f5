/*
 * link_test.cpp -- the device link: device discovery, the two names and
 * targets, the request channel (routing, status, teardown, thread check)
 * and pointing an instance at a path or an id.
 *
 * Records are made through the host class (velaapi_new) and given the real
 * script object as owner, or made by scripts; requests go to a stand-in
 * device that records them and answers as each case says, or to the real
 * device whose trace shows what it received.
 */
#include <climits>
#include <cstring>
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

// A null symbol becomes the text "<null>", because building a std::string from a null pointer is
// undefined. A missing name then shows up as a readable mismatch.
std::string text_of(t_symbol *s) { return s ? s->s_name : "<null>"; }

// Fixture for a record without its own script object: record() makes it, velaapi_has_device()
// links and names it, release() undoes both. TearDown compares the ledger with the one taken in
// SetUp, so a test that leaves an object, allocation or root behind fails even when its own checks
// pass.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The world is built before the ledger is read, so its own objects belong to the baseline.
        ASSERT_TRUE(mw.ok());
        before = Ledger::now();
    }

    void TearDown() override
    {
        // Records go before the stub, so the device is still there to receive their teardown
        // requests. The ledger is read last, when both are gone.
        for (t_velaapi *x : records)
            release(x);
        records.clear();
        stub.reset();
        EXPECT_EQ(Ledger::now(), before);
    }

    /* A record of the host class whose owner is the test's script object. */
    t_velaapi *record()
    {
        t_velaapi *x = velaapi_new();
        // Device lookup starts from the owner and the names are registered with it, so a record
        // with a null owner finds nothing.
        x->v_owner = mw.script().object();
        records.push_back(x);
        return x;
    }

    /* What the finalizer does: let go of the device (teardown), free. */
    static void release(t_velaapi *x)
    {
        // Detaching still needs the record's device, names and targets, so it must come before the
        // memory is freed.
        velaapi_detach_device(x);
        freeobject(&x->v_ob);
    }

    StubDevice &install_stub()
    {
        // make_unique builds the new stub before the assignment destroys the old one. A test that
        // installs a stub in a loop therefore resets the old one first, or two would briefly share
        // the patcher.
        stub = std::make_unique<StubDevice>(mw.world().patcher());
        return *stub;
    }

    t_object *box() { return mw.script().box(); }
    std::string boxpath() { return text_of(jbox_get_boxpath(box())); }

    // Looks a name up in the registry of the script object that owns the records. A key that is
    // absent gives null.
    void *registry_value(t_symbol *key)
    {
        void *val = nullptr;
        if (object_obex_lookup(mw.script().object(), key, &val) != 0)
            return nullptr;
        return val;
    }

    // Members are destroyed in reverse order, so the world declared first outlives the stub built
    // on its patcher.
    ModuleWorld mw;
    Ledger before{};
    std::unique_ptr<StubDevice> stub;
    // Records that TearDown still has to release. A test that releases one by hand must clear this
    // list, or the record would be freed twice.
    std::vector<t_velaapi *> records;
};

/* ---- discovery and names --------------------------------------------------- */

TEST_F(LinkTest, FindsDeviceAndMakesNamesAndTargetsOnce)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    // Read before the first velaapi_has_device() call, since that call registers the two names;
    // the size is later expected to be this plus 2.
    long registry_size = hashtab_getsize(object_obex_get(mw.script().object()));

    ASSERT_TRUE(velaapi_has_device(x));
    EXPECT_EQ(x->v_device, dev.object());
    EXPECT_EQ(object_attached_count(dev.object()), 1);

    std::string objname = text_of(x->v_objname), pathname = text_of(x->v_pathname);
    // rfind with position 0 can match at the very start only, so this is a "starts with" check.
    EXPECT_EQ(objname.rfind("jsvelaapi_", 0), 0u) << objname;
    EXPECT_EQ(pathname.rfind("jsvelaapi_", 0), 0u) << pathname;
    EXPECT_GT(objname.size(), strlen("jsvelaapi_"));
    EXPECT_NE(objname, pathname);
    // A target is the box path, one space and the name: with the box path "later box", it reads
    // "later box jsvelaapi_" followed by the unique part.
    EXPECT_EQ(text_of(x->v_objtarget), boxpath() + " " + objname);
    EXPECT_EQ(text_of(x->v_pathtarget), boxpath() + " " + pathname);
    // Both names lead to the same record; the object side and the path side differ by name, not by
    // instance.
    EXPECT_EQ(registry_value(x->v_objname), x);
    EXPECT_EQ(registry_value(x->v_pathname), x);
    EXPECT_EQ(hashtab_getsize(object_obex_get(mw.script().object())), registry_size + 2);

    // A second call on a complete instance changes and registers nothing.
    t_symbol *names[4] = {x->v_objname, x->v_objtarget, x->v_pathname, x->v_pathtarget};
    ASSERT_TRUE(velaapi_has_device(x));
    t_symbol *again[4] = {x->v_objname, x->v_objtarget, x->v_pathname, x->v_pathtarget};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(names[i], again[i]) << i;
    EXPECT_EQ(hashtab_getsize(object_obex_get(mw.script().object())), registry_size + 2);
    EXPECT_EQ(object_attached_count(dev.object()), 1);
    // Finding the device, attaching and naming send no request by themselves.
    EXPECT_TRUE(dev.seen.empty());

    // Release takes both names out of the owner's registry.
    t_symbol *objsym = x->v_objname, *pathsym = x->v_pathname;
    // The list is emptied so that TearDown does not release x again. The two symbols were copied
    // beforehand because x is gone after the release.
    records.clear();
    release(x);
    EXPECT_EQ(registry_value(objsym), nullptr);
    EXPECT_EQ(registry_value(pathsym), nullptr);
    EXPECT_EQ(hashtab_getsize(object_obex_get(mw.script().object())), registry_size);
    EXPECT_EQ(object_attached_count(dev.object()), 0);
}

TEST_F(LinkTest, NoDeviceMeansNothingFoundAttachedOrNamed)
{
    t_object *patcher = mw.world().patcher();
    void *real = nullptr;
    ASSERT_EQ(object_obex_lookup(patcher, gensym("##plugdevice##"), &real), 0);
    // Takes out the patcher's entry but leaves the device alive, so the same pointer can be stored
    // again below.
    hashtab_chuckkey(object_obex_get(patcher), gensym("##plugdevice##"));
    long registry_size = hashtab_getsize(object_obex_get(mw.script().object()));

    t_velaapi *x = record();
    EXPECT_FALSE(velaapi_has_device(x));
    EXPECT_EQ(x->v_device, nullptr);
    EXPECT_EQ(x->v_objname, nullptr);
    EXPECT_EQ(x->v_pathname, nullptr);
    EXPECT_EQ(hashtab_getsize(object_obex_get(mw.script().object())), registry_size);
    EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), -1);

    // Once the patcher holds a device again, the next request finds it.
    object_obex_store(patcher, gensym("##plugdevice##"), real);
    // A failed search leaves no mark on the record, unlike a refused name, which sets v_freed and
    // ends the search for good.
    EXPECT_TRUE(velaapi_has_device(x));
    EXPECT_EQ(x->v_device, real);
}

TEST_F(LinkTest, NoOwnerOrTornDownOrNullMeansNoDevice)
{
    install_stub();
    t_velaapi *ownerless = record();
    ownerless->v_owner = nullptr;
    EXPECT_FALSE(velaapi_has_device(ownerless));
    EXPECT_EQ(ownerless->v_device, nullptr);

    t_velaapi *freed = record();
    // v_freed set before any lookup blocks the lookup itself. A record that already holds its
    // device when the flag is set still reports it, as
    // TornDownInstanceKeepsItsDeviceButMakesNothing shows.
    freed->v_freed = 1;
    EXPECT_FALSE(velaapi_has_device(freed));
    EXPECT_EQ(freed->v_device, nullptr);
    EXPECT_EQ(freed->v_objname, nullptr);

    // Cleared here so that the single expected line can come from the null record alone, not from
    // the two calls above.
    zep_console_clear();
    EXPECT_FALSE(velaapi_has_device(nullptr));
    ASSERT_EQ(zep_console_count(), 1u);
    EXPECT_STREQ(zep_console_line(0), "jsvelaapi: no device (likely due to an invalid 'this')");
    EXPECT_EQ(velaapi_send(nullptr, "obj_get", "x", 0), -1);
    EXPECT_TRUE(stub->seen.empty());
}

TEST_F(LinkTest, EmptyBoxPathIsCompletedByALaterRequest)
{
    StubDevice &dev = install_stub();
    // Without a box path no target can be composed. The object name is made and registered, then
    // the work stops before the path side.
    jbox_set_boxpath(box(), "");
    t_velaapi *x = record();

    ASSERT_TRUE(velaapi_has_device(x));
    t_symbol *first = x->v_objname;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry_value(first), x);
    EXPECT_EQ(x->v_objtarget, nullptr);
    EXPECT_EQ(x->v_pathname, nullptr);
    EXPECT_EQ(x->v_pathtarget, nullptr);

    // Without targets nothing goes out, the teardown included.
    EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), -1);
    EXPECT_EQ(velaapi_send(x, "free", nullptr, 0), -1);
    EXPECT_TRUE(dev.seen.empty());

    jbox_set_boxpath(box(), "later box");
    // No velaapi_has_device() call comes between: the request itself completes the missing parts
    // and then goes out in the same call.
    EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), 0);
    // The name made earlier is reused. A second one would leave the first behind in the registry.
    EXPECT_EQ(x->v_objname, first);
    EXPECT_EQ(text_of(x->v_objtarget), "later box " + text_of(first));
    ASSERT_NE(x->v_pathname, nullptr);
    EXPECT_NE(x->v_pathname, first);
    EXPECT_EQ(registry_value(x->v_pathname), x);
    EXPECT_EQ(text_of(x->v_pathtarget), "later box " + text_of(x->v_pathname));
    std::vector<Request> want = {{"obj_get", "later box " + text_of(first), "name"}};
    EXPECT_EQ(dev.seen, want);
}

/* With the object side complete, a path side that lacks its target (or its
 * name and target) is finished by the next request, which then goes out;
 * the object side is left exactly as it was. */
TEST_F(LinkTest, AMissingPathSideIsFinishedWhenTheObjectSideIsComplete)
{
    StubDevice &dev = install_stub();
    for (bool name_too : {false, true}) {
        SCOPED_TRACE(name_too ? "path name and target missing" : "path target missing");
        t_velaapi *x = record();
        ASSERT_TRUE(velaapi_has_device(x));
        t_symbol *objname = x->v_objname, *objtarget = x->v_objtarget, *pathname = x->v_pathname;
        x->v_pathtarget = nullptr;
        if (name_too) {
            // The registry entry goes together with the field, so the old name does not still lead
            // to x when the new one is registered.
            hashtab_chuckkey(object_obex_get(mw.script().object()), x->v_pathname);
            x->v_pathname = nullptr;
        }
        dev.seen.clear();
        EXPECT_EQ(velaapi_send(x, "path_get_children", nullptr, 0), 0);
        EXPECT_EQ(x->v_objname, objname);
        EXPECT_EQ(x->v_objtarget, objtarget);
        ASSERT_NE(x->v_pathname, nullptr);
        // Only a missing name is made anew: with just the target missing the old symbol stays
        // (equal), with both missing another takes its place (not equal).
        EXPECT_EQ(x->v_pathname == pathname, !name_too);
        EXPECT_NE(x->v_pathname, objname);
        EXPECT_EQ(registry_value(x->v_pathname), x);
        EXPECT_EQ(text_of(x->v_pathtarget), boxpath() + " " + text_of(x->v_pathname));
        std::vector<Request> want = {{"path_get_children", text_of(x->v_pathtarget), ""}};
        EXPECT_EQ(dev.seen, want);
    }
}

TEST_F(LinkTest, EmptySymbolCountsAsUnset)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    x->v_objname = x->v_objtarget = x->v_pathname = x->v_pathtarget = sym_empty;

    ASSERT_TRUE(velaapi_has_device(x));
    for (t_symbol *s : {x->v_objname, x->v_objtarget, x->v_pathname, x->v_pathtarget}) {
        EXPECT_NE(s, sym_empty);
        EXPECT_NE(s, nullptr);
    }
    EXPECT_EQ(registry_value(x->v_objname), x);
    EXPECT_EQ(text_of(x->v_pathtarget), boxpath() + " " + text_of(x->v_pathname));

    // A target that holds the empty symbol stops a request like a missing one.
    x->v_pathtarget = sym_empty;
    // With a box path the request would simply rebuild the target. An empty one keeps it unset,
    // and even an obj_ request, whose own target is complete, is then refused: both sides must be
    // ready.
    jbox_set_boxpath(box(), "");
    EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), -1);
    EXPECT_TRUE(dev.seen.empty());
}

/* When the host makes no unique symbol, the instance is refused its names
 * (one line) and lets go of the device for good (detached from it, so the
 * device's "free" never reaches it), whichever side's name
 * failed: two such instances never share the name "jsvelaapi_", so one's
 * release cannot take another's registry entry. */
TEST_F(LinkTest, NoUniqueNameRefusesTheRegistrationForGood)
{
    const char *const line =
        "jsvelaapi: no unique name could be made, the VelaAPI object has no device";
    StubDevice &dev = install_stub();
    // The object name is made first and the path name second, so failing the first or the second
    // unique symbol picks the side that goes without a name.
    for (long fail_at : {1L, 2L}) {
        SCOPED_TRACE(fail_at == 1 ? "object name" : "path name");
        zep_console_clear();
        t_velaapi *x = record();
        zep_fail_unique_at(fail_at);
        EXPECT_FALSE(velaapi_has_device(x));
        // Switched off before the checks, so the later refusals come from the record's own state
        // and not from a host that still fails.
        zep_fail_unique_at(0);
        EXPECT_EQ(x->v_device, nullptr);
        EXPECT_EQ(object_attached_count(dev.object()), 0) << "the refused record stays attached";
        EXPECT_EQ(x->v_freed, 1);
        EXPECT_EQ(x->v_pathname, nullptr);
        EXPECT_EQ(x->v_pathtarget, nullptr);
        // When the second symbol fails, the object name has already been made and stays on the
        // record; when the first fails there is none.
        EXPECT_EQ(x->v_objname == nullptr, fail_at == 1);
        EXPECT_FALSE(velaapi_has_device(x)) << "not looked for again";
        EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), -1);
        // Still one line after the repeated lookup and the request: the refusal is reported once
        // and later calls stay silent.
        ASSERT_EQ(zep_console_count(), 1u);
        EXPECT_STREQ(zep_console_line(0), line);
        EXPECT_EQ(registry_value(gensym("jsvelaapi_")), nullptr);
    }
    EXPECT_TRUE(dev.seen.empty());

    // A script's object behaves as one without a device.
    zep_fail_unique_at(1);
    // The array is joined with commas, so "0,0," means valid is 0, get returns 0 and type is the
    // empty string after the last comma.
    EXPECT_EQ(
        mw.value(mw.script(), "var b = new VelaAPI('garden'); [b.valid, b.get('name'), b.type]"),
        "0,0,");
    zep_fail_unique_at(0);
    EXPECT_EQ(object_attached_count(dev.object()), 0);
    EXPECT_TRUE(dev.seen.empty());
    // Dropping the variable and collecting frees the script's record, which is not in the records
    // list, before TearDown compares the ledger.
    mw.eval(mw.script(), "b = null;");
    mw.world().gc();
}

TEST_F(LinkTest, TornDownInstanceKeepsItsDeviceButMakesNothing)
{
    install_stub();
    jbox_set_boxpath(box(), "");
    t_velaapi *x = record();
    ASSERT_TRUE(velaapi_has_device(x));
    x->v_freed = 1;
    // The path that was missing is now there, so v_freed is what keeps the target and the path
    // name from being made.
    jbox_set_boxpath(box(), "a box");
    EXPECT_TRUE(velaapi_has_device(x));
    EXPECT_EQ(x->v_objtarget, nullptr);
    EXPECT_EQ(x->v_pathname, nullptr);
}

TEST_F(LinkTest, TargetIsCutAt2047Characters)
{
    // extra: characters beyond what fits exactly in 2047.
    for (int extra : {-1, 0, 1, 900}) {
        SCOPED_TRACE(extra);
        install_stub();
        // The first call runs with an empty path just to obtain the object name, whose length is
        // needed to size the path below.
        jbox_set_boxpath(box(), "");
        t_velaapi *x = record();
        ASSERT_TRUE(velaapi_has_device(x));
        std::string name = text_of(x->v_objname);
        // The 1 is the space between path and name. With a 12-character name and extra 0 the path
        // gets 2034 characters, and 2034 + 1 + 12 is exactly 2047; extra 1 makes 2048, of which
        // the last character is cut.
        std::string path(2047 - 1 - name.size() + extra, 'p');
        jbox_set_boxpath(box(), path.c_str());
        ASSERT_TRUE(velaapi_has_device(x));

        std::string full = path + " " + name;
        EXPECT_EQ(text_of(x->v_objtarget), full.substr(0, 2047));
        EXPECT_EQ(strlen(x->v_objtarget->s_name), extra > 0 ? 2047u : full.size());
        // The path name may differ in length from the object name, so its full text is built
        // separately. substr leaves a shorter text whole.
        std::string pathfull = path + " " + text_of(x->v_pathname);
        EXPECT_EQ(text_of(x->v_pathtarget), pathfull.substr(0, 2047));
        records.clear();
        release(x);
        // Reset now, so that the next pass does not build its stub while this one still exists.
        stub.reset();
    }
}

/* ---- the request channel ------------------------------------------------------ */

TEST_F(LinkTest, RequestsAreRoutedByName)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    ASSERT_TRUE(velaapi_has_device(x));
    std::string path = text_of(x->v_pathtarget), obj = text_of(x->v_objtarget);

    struct Case {
        const char *name;
        bool path_side;
    };
    // The path side is chosen by the exact, case-sensitive prefix "path_", underscore included;
    // everything else goes to the object side. "freedom" and "fre" show that a name merely
    // resembling "free" is sent as one ordinary request.
    const Case cases[] = {
        {"path_", true},     {"path_get_count", true}, {"path_goto", true}, {"path", false},
        {"pathgoto", false}, {"Path_goto", false},     {"obj_get", false},  {"obs_get_prop", false},
        {"", false},         {"freedom", false},       {"fre", false},
    };
    for (const Case &c : cases) {
        dev.seen.clear();
        EXPECT_EQ(velaapi_send(x, c.name, "t", 0), 0) << c.name;
        std::vector<Request> want = {{c.name, c.path_side ? path : obj, "t"}};
        EXPECT_EQ(dev.seen, want) << c.name;
    }
    dev.seen.clear();
    // A null name arrives as an empty one and takes the object side.
    EXPECT_EQ(velaapi_send(x, nullptr, "t", 0), 0);
    std::vector<Request> want = {{"", obj, "t"}};
    EXPECT_EQ(dev.seen, want);
    // One buffer holding one name after another: each request names what it holds now.
    char buf[16];
    // The address stays the same while the text changes, so a routing decision or name remembered
    // by pointer would show up here as a stale request.
    for (const char *name : {"obj_get", "obj_set", "path_goto", "obj_get"}) {
        std::strcpy(buf, name);
        dev.seen.clear();
        EXPECT_EQ(velaapi_send(x, buf, "t", 0), 0);
        std::vector<Request> one = {{name, std::strncmp(name, "path_", 5) == 0 ? path : obj, "t"}};
        EXPECT_EQ(dev.seen, one) << name;
    }
}

TEST_F(LinkTest, OnlyTheIntegerZeroIsSuccess)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();

    struct Case {
        StubDevice::Answer answer;
        double value;
        int status;
        const char *what;
    };
    // Both type and value count. Float 0 fails although it equals zero, and a result the device
    // left untouched must not pass for success either.
    const Case cases[] = {
        {StubDevice::LONG, 0, 0, "integer 0"},    {StubDevice::UNTOUCHED, 0, -1, "untouched"},
        {StubDevice::FLOAT, 0, -1, "float 0"},    {StubDevice::LONG, 1, -1, "integer 1"},
        {StubDevice::LONG, -1, -1, "integer -1"}, {StubDevice::SYMBOL, 0, -1, "symbol"},
    };
    for (const Case &c : cases) {
        dev.answer(c.answer, c.value);
        EXPECT_EQ(velaapi_send(x, "obj_get", "name", 0), c.status) << c.what;
    }
    // seen is not cleared between cases, so this shows that the requests reported as failed were
    // delivered too.
    EXPECT_EQ(dev.seen.size(), std::size(cases));
}

TEST_F(LinkTest, TeardownSendsFiveRequestsInOrderWhateverTheDeviceSays)
{
    const std::pair<StubDevice::Answer, double> answers[] = {{StubDevice::LONG, 0},
                                                             {StubDevice::LONG, -1},
                                                             {StubDevice::UNTOUCHED, 0},
                                                             {StubDevice::FLOAT, 0}};
    for (auto [answer, value] : answers) {
        SCOPED_TRACE(answer);
        StubDevice &dev = install_stub();
        dev.answer(answer, value);
        t_velaapi *x = record();
        ASSERT_TRUE(velaapi_has_device(x));
        std::string path = text_of(x->v_pathtarget), obj = text_of(x->v_objtarget);

        // The name "free" expands into the whole teardown. The given text is dropped, and the
        // status is 0 even for answers that make an ordinary request fail.
        EXPECT_EQ(velaapi_send(x, "free", "ignored", 1), 0);
        // The path side is emptied and freed first; then the object and observer ids are set to 0
        // and the object side is freed.
        std::vector<Request> want = {
            {"path_set_path", path, ""}, {"free", path, ""}, {"obj_set_id", obj, "0"},
            {"obs_set_id", obj, "0"},    {"free", obj, ""},
        };
        EXPECT_EQ(dev.seen, want);
        // The requests were compared before this point because release() runs a teardown too and
        // would add to them.
        records.clear();
        release(x);
        stub.reset();
    }
}

TEST_F(LinkTest, TextAndRawFlagReachTheDevice)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    // Lets the stub note the record's v_rawreply while each request is being served; the notes end
    // up in raw_seen.
    dev.watch(x);

    EXPECT_EQ(velaapi_send(x, "obj_get_path", nullptr, 1), 0);
    // The raw flag holds for the duration of one request. Left set, it would also apply to the
    // next one, which asks for 0.
    EXPECT_EQ(x->v_rawreply, 0);
    EXPECT_EQ(velaapi_send(x, "obj_get", "", 0), 0);
    EXPECT_EQ(velaapi_send(x, "obj_set", "name \"a b\"", 0), 0);
    std::vector<Request> want = {{"obj_get_path", text_of(x->v_objtarget), ""},
                                 {"obj_get", text_of(x->v_objtarget), ""},
                                 {"obj_set", text_of(x->v_objtarget), "name \"a b\""}};
    EXPECT_EQ(dev.seen, want);
    EXPECT_EQ(dev.raw_seen, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(x->v_rawreply, 0);
}

TEST_F(LinkTest, OffTheMainThreadNothingIsSent)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    // Linked on the main thread first, so the refusal below can only be due to the thread.
    ASSERT_TRUE(velaapi_has_device(x));
    t_atomarray *held = atomarray_new(0, nullptr);
    // Plays the part of a reply left from an earlier request; the refused one must not leave it
    // there to be read as its own.
    x->v_reply = held;

    zep_console_clear();
    zep_offmain_begin();
    // The status is kept and checked after zep_offmain_end(), so the checks run with the thread
    // state restored.
    int status = velaapi_send(x, "obj_get", "name", 0);
    zep_offmain_end();

    EXPECT_EQ(status, -1);
    EXPECT_EQ(x->v_reply, nullptr);
    EXPECT_TRUE(dev.seen.empty());
    ASSERT_EQ(zep_console_count(), 1u);
    EXPECT_STREQ(zep_console_line(0),
                 "js: Attempting to communicate with VelaAPI in high-priority thread.");
    // The refused request drops the reply without freeing it; give it back here.
    object_free(held);
}

/* ---- path and id ------------------------------------------------------------------ */

TEST_F(LinkTest, SetPathStripsOneQuoteAndOneEntityAtEachEnd)
{
    StubDevice &dev = install_stub();
    t_velaapi *x = record();
    ASSERT_TRUE(velaapi_has_device(x));

    struct Case {
        const char *in;
        const char *sent;
    };
    // The quote is taken off first, then the entity, once per end. So "&quot; inside quotes loses
    // both, while an entity followed by a quote loses the entity and keeps the quote. An entity
    // without its semicolon stays, and a lone quote or entity is removed once, leaving empty text.
    const Case cases[] = {
        {"garden beds 0", "garden beds 0"},
        {"\"garden\"", "garden"},
        {"'garden'", "garden"},
        {"\"garden'", "garden"},
        {"&quot;garden&quot;", "garden"},
        {"\"&quot;garden&quot;\"", "garden"},
        {"&quot;\"garden", "\"garden"},
        {"\"\"garden\"\"", "\"garden\""},
        {"&quot;&quot;x&quot;&quot;", "&quot;x&quot;"},
        {"garden&quot", "garden&quot"},
        {"\"", ""},
        {"\"\"", ""},
        {"'", ""},
        {"&quot;", ""},
        {"&quot;&quot;", ""},
        {"\"&quot;", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        dev.seen.clear();
        x->v_reply = atomarray_new(0, nullptr); // any reply is freed unread
        velaapi_set_path(x, c.in);
        std::vector<Request> want = {{"path_set_path", text_of(x->v_pathtarget), c.sent}};
        EXPECT_EQ(dev.seen, want) << "[" << c.in << "]";
        // The field is cleared, and the ledger check in TearDown shows that the array was really
        // freed rather than just let go.
        EXPECT_EQ(x->v_reply, nullptr);
    }
}

TEST_F(LinkTest, SetIdSendsTheIdInDecimal)
{
    StubDevice &dev = install_stub();
    zhost::ScriptObject &js = mw.script();
    // Made by a script rather than by record(), because velaapi_set_id() reads the path back
    // through the script object's property.
    t_velaapi *x = mw.eval_record(js, "var a = new VelaAPI();", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->v_device, dev.object());

    struct Case {
        int32_t id;
        const char *text;
    };
    // The two limits check sign and length: INT32_MIN is the longest text, with 11 characters.
    const Case cases[] = {
        {0, "0"}, {-5, "-5"}, {7, "7"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    for (const Case &c : cases) {
        dev.seen.clear();
        // The engine is entered from outside a script here, so its calls must lie between
        // JS_BeginRequest and JS_EndRequest.
        JS_BeginRequest(js.context());
        velaapi_set_id(x, js.context(), c.id);
        JS_EndRequest(js.context());
        // The id request, then the path read back through the `path` property;
        // this device sends no reply, so no path is set.
        std::vector<Request> want = {{"obj_set_id", text_of(x->v_objtarget), c.text},
                                     {"obj_get_path", text_of(x->v_objtarget), ""}};
        EXPECT_EQ(dev.seen, want) << c.id;
    }
    mw.eval(js, "a = null;");
    mw.world().gc();
}

// Runs against the real device, with no stub installed, since a reply holding a path is needed for
// the last step.
TEST_F(LinkTest, SetIdPointsThePathSideAtTheReportedPath)
{
    zhost::ScriptObject &js = mw.script();
    t_velaapi *x = mw.eval_record(js, "var a = new VelaAPI();", "a");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->v_pathtarget, nullptr);
    // Drops what the constructor sent, so that got[0] is the id request.
    mw.clear_trace();

    JS_BeginRequest(js.context());
    velaapi_set_id(x, js.context(), 3);
    JS_EndRequest(js.context());

    std::vector<Request> got = mw.requests();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], (Request{"obj_set_id", text_of(x->v_objtarget), "3"}));
    EXPECT_EQ(got[1], (Request{"obj_get_path", text_of(x->v_objtarget), ""}));
    Request set_path{"path_set_path", text_of(x->v_pathtarget), "garden beds 1"};
    bool found = false;
    // The first two requests have fixed places. The path request is searched for from index 2 on,
    // so other requests may come before or after it.
    for (size_t i = 2; i < got.size(); i++)
        found = found || got[i] == set_path;
    EXPECT_TRUE(found) << "no path_set_path to garden beds 1";
    EXPECT_EQ(x->v_reply, nullptr);
    mw.eval(js, "a = null;");
    mw.world().gc();
}

} // namespace
