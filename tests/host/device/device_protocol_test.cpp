/*
 * device_protocol_test.cpp -- every request of the device protocol with its
 * reply and result, on the default model, as a table of cases.
 *
 *     {{}, "obj_get", "temperature", 0, {"r: obj_get 21.5"}, 0}
 *     (requests made first, the request, its result, the messages, console lines)
 */
#include "device_fixture.h"

#include <functional>
#include <string>

namespace {

// One request that brings the target into the state a case needs. Its result is not checked,
// because some of these are meant to be refused: "path_set_path nowhere" leaves the path side
// without an object, and "obs_set_prop rain" names a property the garden lacks, yet obs_get_prop
// must still answer "rain" afterwards.
struct Req {
    const char *name;
    const char *text;
};

// One row of the table. Rows are filled by position, so a new field belongs at the end unless
// every row is changed. No row depends on another, since each runs on its own device.
struct Case {
    std::vector<Req> before; /* after "obj_set_id 1", "obs_set_id 1", "path_set_path garden" */
    const char *name;
    const char *text;
    // 0 when the request is carried out, -1 when it is refused. It is checked apart from the
    // messages because a refused request may still send some: "path_set_path garden beds 2" gives
    // -1 and also reports both path ids as 0.
    int result;
    // Compared whole and in order, so an empty list demands silence; "obj_call reset" succeeds
    // that way.
    Lines messages;
    // Only the count and the "device: " prefix are checked for a row: one line for a refused
    // request, none for a successful one. ErrorLinesNameTheRequestAndWhatIsMissing pins some full
    // wordings.
    size_t console_lines; /* lines the request posts */
};

// A dictionary travels as one quoted word with its inner quotes written as &quot;. This has to be
// defined before kCases, whose rows are built from it when the program starts.
const std::string kSettings = "\"{&quot;mode&quot;:&quot;auto&quot;,&quot;hours&quot;:[6,18]}\"";

// The rows rely on the default model's ids: 1 is the garden, 2 and 3 its beds, 4 its shed, 5 the
// weather. Children count from 0, so "garden beds 1" is id 3 and "garden beds 2" does not exist.
// Changing that model means changing these rows.
const Case kCases[] = {
    /* object side */
    {{}, "obj_get_id", "", 0, {"r: obj_get_id 1"}, 0},
    {{{"obj_set_id", "3"}}, "obj_get_path", "", 0, {"r: obj_get_path garden beds 1"}, 0},
    {{}, "obj_get_type", "", 0, {"r: obj_get_type Garden"}, 0},
    {{{"obj_set_id", "5"}},
     "obj_get_info",
     "",
     0,
     {"r: obj_get_info id 5 type Weather children properties forecast string rain float functions"},
     0},
    {{},
     "obj_get_info",
     "",
     0,
     {"r: obj_get_info id 1 type Garden children beds 2 shed 1 properties name string temperature "
      "float watering int plants list favourite id settings dict functions water ping reset"},
     0},
    {{{"obj_set_id", "0"}}, "obj_get_path", "", -1, {}, 1},
    {{{"obj_set_id", "0"}}, "obj_get_id", "", 0, {"r: obj_get_id 0"}, 0},
    {{}, "obj_set_id", "99", -1, {}, 1},
    {{}, "obj_set_id", "seven", -1, {}, 1},
    {{}, "obj_set_id", "id 4", 0, {}, 0},
    {{}, "obj_get", "temperature", 0, {"r: obj_get 21.5"}, 0},
    {{}, "obj_get", "name", 0, {"r: obj_get \"Kitchen Garden\""}, 0},
    {{}, "obj_get", "watering", 0, {"r: obj_get 0"}, 0},
    {{}, "obj_get", "plants", 0, {"r: obj_get tomato basil 3 2.5"}, 0},
    {{}, "obj_get", "favourite", 0, {"r: obj_get id 3"}, 0},
    {{}, "obj_get", "settings", 0, {"r: obj_get " + kSettings}, 0},
    {{}, "obj_get", "beds", 0, {"r: obj_get id 2 id 3"}, 0},
    {{}, "obj_get", "shed", 0, {"r: obj_get id 4"}, 0},
    {{{"obj_set_id", "4"}}, "obj_get", "tools", 0, {"r: obj_get spade \"garden fork\""}, 0},
    {{{"obj_set_id", "5"}}, "obj_get", "rain", 0, {"r: obj_get 2.0"}, 0},
    {{}, "obj_get", "nosuch", -1, {}, 1},
    {{}, "obj_get", "", -1, {}, 1},
    {{{"obj_set_id", "0"}}, "obj_get", "temperature", -1, {}, 1},
    {{}, "obj_set", "temperature 22", 0, {"r: obj_set 22.0"}, 0},
    {{}, "obj_set", "temperature -0.25", 0, {"r: obj_set -0.25"}, 0},
    {{}, "obj_set", "temperature warm", -1, {}, 1},
    {{}, "obj_set", "watering 7", 0, {"r: obj_set 7"}, 0},
    {{}, "obj_set", "watering 2.5", -1, {}, 1},
    {{}, "obj_set", "watering", -1, {}, 1},
    {{}, "obj_set", "name \"New Name\"", 0, {"r: obj_set \"New Name\""}, 0},
    {{}, "obj_set", "name say &quot;hi&quot;", 0, {"r: obj_set \"say &quot;hi&quot;\""}, 0},
    {{}, "obj_set", "name ", 0, {"r: obj_set \"\""}, 0},
    {{}, "obj_set", "plants a \"b c\" 1 2.0", 0, {"r: obj_set a \"b c\" 1 2.0"}, 0},
    {{}, "obj_set", "favourite id 4", 0, {"r: obj_set id 4"}, 0},
    {{}, "obj_set", "favourite 0", 0, {"r: obj_set id 0"}, 0},
    {{}, "obj_set", "favourite id 99", -1, {}, 1},
    {{}, "obj_set", "settings \"{&quot;a&quot;: 1}\"", 0, {"r: obj_set \"{&quot;a&quot;:1}\""}, 0},
    {{}, "obj_set", "settings [1]", -1, {}, 1},
    {{}, "obj_set", "beds 1", -1, {}, 1},
    {{}, "obj_set", "nosuch 1", -1, {}, 1},
    {{}, "obj_call", "ping", 0, {"r: obj_output out 1 2", "r: obj_call pong"}, 0},
    {{}, "obj_call", "ping extra args", 0, {"r: obj_output out 1 2", "r: obj_call pong"}, 0},
    {{}, "obj_call", "reset", 0, {}, 0},
    {{{"obj_set_id", "2"}}, "obj_call", "sow", 0, {"r: obj_call sown"}, 0},
    {{}, "obj_call", "nosuch", -1, {}, 1},
    /* path side */
    {{}, "path_set_path", "garden beds 1", 0, {"r: path_orig_id 3", "r: path_curr_id 3"}, 0},
    {{}, "path_set_path", "id 4", 0, {"r: path_orig_id 4", "r: path_curr_id 4"}, 0},
    {{}, "path_set_path", "weather", 0, {"r: path_orig_id 5", "r: path_curr_id 5"}, 0},
    {{}, "path_set_path", "garden beds 2", -1, {"r: path_orig_id 0", "r: path_curr_id 0"}, 1},
    {{}, "path_set_path", "garden beds", -1, {"r: path_orig_id 0", "r: path_curr_id 0"}, 1},
    {{}, "path_set_path", "garden shed 0", -1, {"r: path_orig_id 0", "r: path_curr_id 0"}, 1},
    {{}, "path_set_path", "", 0, {"r: path_orig_id 0", "r: path_curr_id 0"}, 0},
    {{}, "path_goto", "beds 0", 0, {"r: path_orig_id 2", "r: path_curr_id 2"}, 0},
    {{{"path_set_path", "garden shed"}},
     "path_goto",
     "up",
     0,
     {"r: path_orig_id 1", "r: path_curr_id 1"},
     0},
    {{{"path_set_path", "garden shed"}},
     "path_goto",
     "up beds 1",
     0,
     {"r: path_orig_id 3", "r: path_curr_id 3"},
     0},
    {{}, "path_goto", "up", -1, {}, 1},
    {{}, "path_goto", "pots", -1, {}, 1},
    {{{"path_set_path", "nowhere"}}, "path_goto", "beds 0", -1, {}, 1},
    {{}, "path_get_count", "beds", 0, {"r: path_get_count beds 2"}, 0},
    {{}, "path_get_count", "shed", 0, {"r: path_get_count shed 1"}, 0},
    {{}, "path_get_count", "pots", -1, {"r: path_get_count pots 0"}, 1},
    {{}, "path_get_children", "", 0, {"r: path_get_children beds shed"}, 0},
    {{{"path_set_path", "weather"}}, "path_get_children", "", 0, {"r: path_get_children "}, 0},
    {{{"path_set_path", "nowhere"}}, "path_get_children", "", -1, {}, 1},
    /* observer side */
    {{}, "obs_set_prop", "temperature", 0, {"r: obs_float_val 21.5"}, 0},
    {{}, "obs_set_prop", "watering", 0, {"r: obs_int_val 0"}, 0},
    {{}, "obs_set_prop", "name", 0, {"r: obs_string_val Kitchen Garden"}, 0},
    {{}, "obs_set_prop", "plants", 0, {"r: obs_list_val tomato basil 3 2.5"}, 0},
    {{}, "obs_set_prop", "favourite", 0, {"r: obs_id_val 3"}, 0},
    {{}, "obs_set_prop", "settings", 0, {"r: obs_dict_val " + kSettings}, 0},
    {{}, "obs_set_prop", "nosuch", -1, {}, 1},
    {{{"obs_set_id", "0"}}, "obs_set_prop", "temperature", -1, {}, 1},
    {{{"obs_set_prop", "rain"}}, "obs_get_prop", "", 0, {"r: obs_get_prop rain"}, 0},
    {{}, "obs_get_prop", "", 0, {"r: obs_get_prop "}, 0},
    {{{"obs_set_prop", "rain"}, {"obs_set_prop", "temperature"}},
     "obs_get_prop",
     "",
     0,
     {"r: obs_get_prop temperature"},
     0},
    {{{"obs_set_prop", "rain"}, {"obs_set_id", "4"}},
     "obs_get_prop",
     "",
     0,
     {"r: obs_get_prop rain"},
     0},
    {{{"obs_set_prop", "rain"}, {"obs_set_prop", ""}},
     "obs_get_prop",
     "",
     0,
     {"r: obs_get_prop "},
     0},
    {{{"obs_set_prop", "temperature"}}, "obs_get_type", "", 0, {"r: obs_get_type float"}, 0},
    {{{"obs_set_id", "4"}, {"obs_set_prop", "tools"}},
     "obs_get_type",
     "",
     0,
     {"r: obs_get_type list"},
     0},
    {{}, "obs_get_type", "", 0, {"r: obs_get_type "}, 0},
    {{}, "obs_set_id", "99", -1, {}, 1},
    /* the rest */
    {{}, "free", "", 0, {}, 0},
    {{}, "obj_frobnicate", "x", -1, {}, 1},
    {{}, "", "", -1, {}, 1},
};

class DeviceProtocol : public DeviceTest {};

// Runs each row in the same steps: new device, all three sides on the garden, the row's own
// preparation, emptied logs, then the one request under test.
TEST_F(DeviceProtocol, EachRequestRepliesAndGivesItsResult)
{
    for (const Case &c : kCases) {
        // The rows share the checks below, so a failure needs this label to show which request it
        // came from.
        SCOPED_TRACE(std::string(c.name) + " \"" + c.text + "\"");
        // Rows write to the model, so they cannot share a device: one sets temperature to 22, and
        // a later one expects an observer to be told 21.5.
        make_device();
        Peer &r = peer("r");
        // A failure in these three ends the whole test, not just this row, because nothing after
        // them would mean anything.
        ASSERT_EQ(request(r, "obj_set_id", "1"), 0);
        ASSERT_EQ(request(r, "obs_set_id", "1"), 0);
        ASSERT_EQ(request(r, "path_set_path", "garden"), 0);
        for (const Req &b : c.before)
            request(r, b.name, b.text);
        // Drops what the preparation produced; path_set_path alone has already sent two messages,
        // and a refused preparation has posted a console line.
        take_log();
        take_console();
        EXPECT_EQ(request(r, c.name, c.text), c.result);
        EXPECT_EQ(take_log(), c.messages);
        // Kept in a variable because taking the lines empties the store, and they are needed for
        // both the count and the prefix.
        Lines console = take_console();
        EXPECT_EQ(console.size(), c.console_lines);
        // Searching backwards from position 0 can match only at the start, so the check is that
        // each line begins with the prefix.
        for (const auto &line : console)
            EXPECT_EQ(line.rfind("device: ", 0), 0u) << line;
        free_device();
    }
}

TEST_F(DeviceProtocol, ErrorLinesNameTheRequestAndWhatIsMissing)
{
    // The expected lines read "device: ", the request, then the reason. An object is named by its
    // path and not its id, so id 2 appears as "garden beds 0".
    make_device();
    Peer &r = peer("r");
    request(r, "obj_set_id", "2");
    take_console();
    EXPECT_EQ(request(r, "obj_get", "nosuch"), -1);
    EXPECT_EQ(request(r, "obj_set", "moisture wet"), -1);
    EXPECT_EQ(request(r, "obj_frobnicate", ""), -1);
    // This moves only the path side; the object side stays on the bed. It succeeds and posts
    // nothing, which is why five requests leave four lines.
    request(r, "path_set_path", "garden");
    EXPECT_EQ(request(r, "path_get_count", "pots"), -1);
    EXPECT_EQ(take_console(),
              (Lines{"device: obj_get: \"garden beds 0\" has no property or child \"nosuch\"",
                     "device: obj_set: \"moisture\": one integer expected",
                     "device: obj_frobnicate: unknown request",
                     "device: path_get_count: \"garden\" has no child \"pots\""}));
}

/* A refused obj_set leaves the property as it was, whatever its type (a
 * dict's text may be JSON that is refused only once it is read). */
TEST_F(DeviceProtocol, ARefusedSetLeavesTheValueAsItWas)
{
    make_device();
    Peer &r = peer("r");
    ASSERT_EQ(request(r, "obj_set_id", "1"), 0);
    // Covers words of the wrong kind, too many or none, an id without an object, "id" without a
    // number, JSON that is valid but no object, and JSON that breaks off.
    const std::pair<const char *, const char *> refused[] = {
        {"watering", "lots"},    {"watering", "1 2"},    {"watering", ""},
        {"temperature", "warm"}, {"temperature", "1 2"}, {"favourite", "id 999"},
        {"favourite", "id"},     {"settings", "[1, 2]"}, {"settings", "{\"mode\":"},
    };
    for (const auto &[prop, text] : refused) {
        SCOPED_TRACE(std::string(prop) + " " + text);
        // The value is read through the device itself, so no row needs to know the model's
        // contents and all rows can share one device.
        request(r, "obj_get", prop);
        Lines before = take_log();
        // Without this, an obj_get that sent nothing would make the final comparison pass with two
        // empty logs.
        ASSERT_EQ(before.size(), 1u);
        EXPECT_EQ(request(r, "obj_set", std::string(prop) + " " + text), -1);
        EXPECT_EQ(take_console().size(), 1u);
        // Shows that the refusal sent no reply, and leaves the log empty for the second read.
        EXPECT_EQ(take_log(), Lines{});
        request(r, "obj_get", prop);
        EXPECT_EQ(take_log(), before);
    }
}

/* The request text is the string object in the third atom; anything else
 * there (or nothing) is an empty text, never read as a string. */
TEST_F(DeviceProtocol, ATextAtomThatIsNoStringObjectIsAnEmptyText)
{
    make_device();
    Peer &r = peer("r");
    ASSERT_EQ(request(r, "obj_set_id", "1"), 0);
    take_log();
    take_console();
    // Atoms only point at the dictionary, and both requests of its kind use it, so it is freed
    // after the loops.
    t_dictionary *dict = dictionary_new();
    // A lambda cannot capture a member by name, so the pointer is copied to a local first.
    t_object *patcher_object = patcher_;
    const struct Kind {
        const char *what;
        int ac;                            /* atoms sent */
        // A std::function, because some of these lambdas capture and so cannot become plain
        // function pointers.
        std::function<void(t_atom *)> set; /* fills the third atom */
    } kinds[] = {
        {"no third atom", 2, [](t_atom *) {}},
        {"a symbol", 3, [](t_atom *a) { atom_setsym(a, gensym("temperature")); }},
        {"an integer", 3, [](t_atom *a) { atom_setlong(a, 7); }},
        {"a dictionary", 3, [dict](t_atom *a) { atom_setobj(a, dict); }},
        {"another object", 3, [patcher_object](t_atom *a) { atom_setobj(a, patcher_object); }},
        {"a null object", 3, [](t_atom *a) { atom_setobj(a, nullptr); }},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        // One request that needs a text and one that does not. With an empty text the first is
        // refused and the second still answers, so the odd atom does not spoil the request as a
        // whole. Had the symbol been read as text, obj_get would have found "temperature".
        for (const char *name : {"obj_get", "obj_get_id"}) {
            t_atom av[3];
            t_atom rv;
            atom_setsym(&av[0], r.target);
            atom_setsym(&av[1], gensym(name));
            // For "no third atom" this leaves av[2] unset, and the atom count of 2 keeps it out of
            // the message.
            k.set(&av[2]);
            // Starting from no type lets the check for an integer below prove that the method
            // filled in a result.
            rv.a_type = ZEP_ATOM_NONE;
            // Sent without the request() helper, which takes its text as a string. The call itself
            // succeeds even for a refused request; the refusal is the -1 in rv.
            ASSERT_EQ(object_method_typed(dev_, gensym("api_handlemessage"), k.ac, av, &rv),
                      ZEP_ERR_NONE);
            ASSERT_EQ(atom_gettype(&rv), ZEP_ATOM_LONG);
            // One side is made a std::string so that characters are compared, not pointers.
            EXPECT_EQ(atom_getlong(&rv), name == std::string("obj_get") ? -1 : 0);
        }
        EXPECT_EQ(take_console(), Lines{"device: obj_get: no property name"});
        EXPECT_EQ(take_log(), Lines{"r: obj_get_id 1"});
    }
    object_free(dict);
}

/* What is not a live device is refused by every entry point, with nothing changed. */
TEST_F(DeviceProtocol, EntryPointsRefuseWhatIsNoDevice)
{
    make_device();
    std::string made_err;
    // Not null and once a device, so a null check alone would not refuse it. No device is made
    // after it is freed, as a new one could get the same address and turn this into a live
    // pointer.
    t_object *gone = zhost::device_new(zhost::default_model_json, "gone", made_err);
    ASSERT_NE(gone, nullptr);
    object_free(gone);
    const struct Thing {
        const char *what;
        t_object *object;
    } things[] = {{"null", nullptr}, {"the patcher", patcher_}, {"a freed device", gone}};
    for (const Thing &t : things) {
        SCOPED_TRACE(t.what);
        std::string err;
        // The path, property and value all suit the real device, so the object is the only ground
        // for refusal. err is emptied between calls so that each check sees its own call's text.
        EXPECT_FALSE(zhost::device_set(t.object, "garden", "watering", {3}, err));
        EXPECT_EQ(err, "not a device");
        err.clear();
        EXPECT_FALSE(zhost::device_insert(t.object, "garden", "beds", 0, {{"type", "Bed"}}, err));
        EXPECT_EQ(err, "not a device");
        err.clear();
        EXPECT_FALSE(zhost::device_remove(t.object, "garden", "beds", 0, err));
        EXPECT_EQ(err, "not a device");
        // This entry point reports no error, so the callback fails the test if it is ever run.
        zhost::device_set_trace(t.object, [](const std::string &) { FAIL() << "traced"; });
    }
    /* The real device still answers, unchanged. */
    Peer &r = peer("r");
    // Had any call above reached the real device, watering would now be 3 instead of 0.
    ASSERT_EQ(request(r, "obj_set_id", "1"), 0);
    EXPECT_EQ(request(r, "obj_get", "watering"), 0);
    EXPECT_EQ(take_log(), Lines{"r: obj_get 0"});
    EXPECT_EQ(take_console(), Lines{});
}

TEST_F(DeviceProtocol, SidesBelongToTheirTargetAndFreeForgetsThem)
{
    // The two targets stand on different objects, so a side shared between them would show in the
    // replies.
    make_device();
    Peer &a = peer("a");
    Peer &b = peer("b");
    request(a, "obj_set_id", "4");
    request(a, "obs_set_id", "4");
    request(a, "obs_set_prop", "locked");
    request(a, "path_set_path", "weather");
    request(b, "obj_set_id", "5");
    take_log();
    request(a, "obj_get_id", "");
    request(b, "obj_get_id", "");
    request(a, "path_get_children", "");
    EXPECT_EQ(take_log(), (Lines{"a: obj_get_id 4", "b: obj_get_id 5", "a: path_get_children "}));

    EXPECT_EQ(request(a, "free", ""), 0);
    request(a, "obj_get_id", "");
    request(a, "obs_get_prop", "");
    // The path side has no object after "free", so this is refused without a message; four
    // requests therefore leave three lines.
    EXPECT_EQ(request(a, "path_get_children", ""), -1);
    request(b, "obj_get_id", "");
    EXPECT_EQ(take_log(), (Lines{"a: obj_get_id 0", "a: obs_get_prop ", "b: obj_get_id 5"}));

    /* The freed observer hears nothing of its old property. */
    std::string err;
    // Changed from outside, so there is no requester's reply to expect and the log must stay
    // empty.
    ASSERT_TRUE(zhost::device_set(dev_, "garden shed", "locked", {0}, err)) << err;
    EXPECT_EQ(take_log(), Lines{});
}

TEST_F(DeviceProtocol, ReplyTextsAreReadBackAsTheyWereSet)
{
    /* A value written with obj_set and read with obj_get stays the same value. */
    struct RoundTrip {
        const char *set;
        const char *get;
        const char *reply;
    };
    // The reply may be spelled differently from what was set as long as the value is the same:
    // 1e21 comes back as 1.0e+21. The empty word in the list must keep its quotes or it would
    // vanish, and the integer is the lowest that 64 bits hold.
    const RoundTrip trips[] = {
        {"name \"a b\"", "name", "\"a b\""},
        {"name \"a &quot;b&quot; c\"", "name", "\"a &quot;b&quot; c\""},
        {"plants \"x y\" \"\" 3", "plants", "\"x y\" \"\" 3"},
        {"temperature 1e21", "temperature", "1.0e+21"},
        {"temperature 0.1", "temperature", "0.1"},
        {"watering -9223372036854775808", "watering", "-9223372036854775808"},
        {"settings \"{&quot;k&quot;:&quot;v w&quot;}\"", "settings",
         "\"{&quot;k&quot;:&quot;v w&quot;}\""},
    };
    make_device();
    Peer &r = peer("r");
    request(r, "obj_set_id", "1");
    for (const auto &t : trips) {
        SCOPED_TRACE(t.set);
        ASSERT_EQ(request(r, "obj_set", t.set), 0);
        // Drops obj_set's own reply, leaving only the one from obj_get to compare.
        take_log();
        ASSERT_EQ(request(r, "obj_get", t.get), 0);
        EXPECT_EQ(take_log(), Lines{std::string("r: obj_get ") + t.reply});
    }
}

} // namespace
