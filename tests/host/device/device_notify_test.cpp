/*
 * device_notify_test.cpp -- observers hear changes made by obj_set, obj_call
 * and from outside (device_set), before the request's reply; requests made
 * while a notification is delivered nest; the trace shows it all in order.
 *
 *     observe(a, 1, "temperature");
 *     request(r, "obj_set", "temperature 23");   // a hears it, then r gets its reply
 */
#include "device_fixture.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

class DeviceNotify : public DeviceTest {
protected:
    void observe(Peer &p, const char *id, const char *prop)
    {
        ASSERT_EQ(request(p, "obs_set_id", id), 0);
        ASSERT_EQ(request(p, "obs_set_prop", prop), 0);
    }
    Peer &requester(const char *id = "1")
    {
        Peer &r = peer("r");
        EXPECT_EQ(request(r, "obj_set_id", id), 0);
        return r;
    }
};

TEST_F(DeviceNotify, ObjSetNotifiesTheObserversOfThatPropertyBeforeItsReply)
{
    make_device();
    Peer &a = peer("a");
    Peer &b = peer("b", "box 2");
    Peer &c = peer("c");
    Peer &d = peer("d");
    observe(b, "1", "temperature");
    observe(a, "1", "temperature");
    observe(c, "1", "name");
    observe(d, "5", "rain");
    Peer &r = requester();
    take_log();
    EXPECT_EQ(request(r, "obj_set", "temperature 23.5"), 0);
    EXPECT_EQ(take_log(),
              (Lines{"b: obs_float_val 23.5", "a: obs_float_val 23.5", "r: obj_set 23.5"}));

    EXPECT_EQ(request(r, "obj_set", "name \"Back Yard\""), 0);
    EXPECT_EQ(take_log(), (Lines{"c: obs_string_val Back Yard", "r: obj_set \"Back Yard\""}));

    /* Moving the observer side moves the observation with it. */
    ASSERT_EQ(request(a, "obs_set_id", "5"), 0);
    EXPECT_EQ(request(r, "obj_set", "temperature 1"), 0);
    ASSERT_EQ(request(r, "obj_set_id", "5"), 0);
    EXPECT_EQ(request(r, "obj_set", "temperature 1"), -1);
    EXPECT_EQ(request(r, "obj_set", "rain 0.5"), 0);
    EXPECT_EQ(take_log(), (Lines{"b: obs_float_val 1.0", "r: obj_set 1.0", "d: obs_float_val 0.5",
                                 "r: obj_set 0.5"}));
    /* a observes "temperature" of weather, which has none; it is told once it asks for rain. */
    ASSERT_EQ(request(a, "obs_set_prop", "rain"), 0);
    EXPECT_EQ(take_log(), Lines{"a: obs_float_val 0.5"});
}

/* What an observer hears of an obj_set is the property's notification text,
 * the one obs_set_prop gives, for every type; the reply is the reply text. */
TEST_F(DeviceNotify, ObjSetTellsObserversTheNotificationTextOfEachType)
{
    struct Case {
        const char *prop;
        const char *value;
        std::string heard; /* after the observer's name */
        std::string reply;
    };
    const std::string dict = "\"{&quot;a&quot;:1}\"";
    const Case cases[] = {
        {"watering", "7", "obs_int_val 7", "obj_set 7"},
        {"temperature", "-2", "obs_float_val -2.0", "obj_set -2.0"},
        {"name", "\"a b\"", "obs_string_val a b", "obj_set \"a b\""},
        {"plants", "a \"b c\" 1 2.5", "obs_list_val a \"b c\" 1 2.5", "obj_set a \"b c\" 1 2.5"},
        {"favourite", "id 4", "obs_id_val 4", "obj_set id 4"},
        {"settings", "\"{&quot;a&quot;: 1}\"", "obs_dict_val " + dict, "obj_set " + dict},
    };
    make_device();
    Peer &a = peer("a");
    Peer &r = requester();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prop);
        observe(a, "1", c.prop);
        take_log();
        EXPECT_EQ(request(r, "obj_set", std::string(c.prop) + " " + c.value), 0);
        EXPECT_EQ(take_log(), (Lines{"a: " + c.heard, "r: " + c.reply}));
        /* Told afresh, the observer hears the same text. */
        ASSERT_EQ(request(a, "obs_set_prop", c.prop), 0);
        EXPECT_EQ(take_log(), Lines{"a: " + c.heard});
    }
}

/* Observers of one property leave from its front, middle and back, by
 * moving, by changing property and by "free"; the rest still hear each
 * change once, in the order they began, and one that comes back is last. */
TEST_F(DeviceNotify, ObserversLeavingAnywhereKeepTheOthersInOrder)
{
    make_device();
    const char *names[] = {"a", "b", "c", "d", "e", "f"};
    std::vector<Peer *> ps;
    for (const char *n : names) {
        ps.push_back(&peer(n));
        observe(*ps.back(), "1", "temperature");
    }
    Peer &r = requester();
    ASSERT_EQ(request(*ps[0], "obs_set_id", "5"), 0);      // the front moves away
    ASSERT_EQ(request(*ps[2], "obs_set_prop", "name"), 0); // one in the middle
    ASSERT_EQ(request(*ps[5], "free", ""), 0);             // the back is forgotten
    take_log();
    EXPECT_EQ(request(r, "obj_set", "temperature 2"), 0);
    EXPECT_EQ(take_log(), (Lines{"b: obs_float_val 2.0", "d: obs_float_val 2.0",
                                 "e: obs_float_val 2.0", "r: obj_set 2.0"}));
    ASSERT_EQ(request(*ps[0], "obs_set_id", "1"), 0); // back again: last now
    take_log();
    EXPECT_EQ(request(r, "obj_set", "temperature 3"), 0);
    EXPECT_EQ(take_log(),
              (Lines{"b: obs_float_val 3.0", "d: obs_float_val 3.0", "e: obs_float_val 3.0",
                     "a: obs_float_val 3.0", "r: obj_set 3.0"}));
    for (int i : {1, 3, 4, 0})
        ASSERT_EQ(request(*ps[static_cast<size_t>(i)], "obs_set_id", "0"), 0);
    EXPECT_EQ(request(r, "obj_set", "temperature 4"), 0);
    EXPECT_EQ(take_log(), Lines{"r: obj_set 4.0"});
}

TEST_F(DeviceNotify, ObjCallSetsNotifiesOutputsThenReturns)
{
    make_device();
    Peer &a = peer("a");
    observe(a, "1", "watering");
    Peer &r = requester();
    take_log();
    EXPECT_EQ(request(r, "obj_call", "water"), 0);
    EXPECT_EQ(take_log(),
              (Lines{"a: obs_int_val 1", "r: obj_output watered 1", "r: obj_call done"}));
    request(r, "obj_get", "watering");
    EXPECT_EQ(take_log(), Lines{"r: obj_get 1"});
}

TEST_F(DeviceNotify, ObjCallTellsEveryChangeAfterAllOfItsSetsAreMade)
{
    make_device();
    Peer &a = peer("a");
    Peer &b = peer("b");
    observe(a, "1", "temperature");
    observe(b, "1", "watering");
    Peer &r = requester();
    request(r, "obj_set", "watering 4");
    take_log();
    /* a reads watering while it hears of temperature: "reset" has set both already. */
    a.on_message = [&](const std::string &, const std::string &) {
        a.on_message = nullptr;
        request(a, "obj_set_id", "1");
        request(a, "obj_get", "watering");
    };
    EXPECT_EQ(request(r, "obj_call", "reset"), 0);
    EXPECT_EQ(take_log(), (Lines{"a: obs_float_val 20.0", "a: obj_get 0", "b: obs_int_val 0"}));
}

TEST_F(DeviceNotify, OutsideChangesNotifyDuringTheCall)
{
    struct Change {
        const char *path;
        const char *prop;
        nlohmann::ordered_json values;
        std::string heard; /* what the observer of prop hears */
    };
    const Change changes[] = {
        {"garden", "watering", {5}, "obs_int_val 5"},
        {"garden", "temperature", {5}, "obs_float_val 5.0"},
        {"garden", "temperature", {-1.25}, "obs_float_val -1.25"},
        {"garden", "name", {"Herb", "Garden"}, "obs_string_val Herb Garden"},
        {"garden", "name", {"a \"b\""}, "obs_string_val a \"b\""},
        {"garden", "plants", {"x y", 2, 1.5}, "obs_list_val \"x y\" 2 1.5"},
        {"garden", "favourite", {4}, "obs_id_val 4"},
        {"garden", "favourite", {"id", 2}, "obs_id_val 2"},
        {"garden",
         "settings",
         {{{"k", "v w"}}},
         "obs_dict_val \"{&quot;k&quot;:&quot;v w&quot;}\""},
        {"garden beds 1", "moisture", {1}, "obs_int_val 1"},
        {"id 4", "locked", {0}, "obs_int_val 0"},
    };
    make_device();
    for (const Change &c : changes) {
        SCOPED_TRACE(std::string(c.path) + " " + c.prop);
        Peer &a = peer("a");
        request(a, "path_set_path", c.path);
        std::string id = take_log().front().substr(std::string("a: path_orig_id ").size());
        observe(a, id.c_str(), c.prop);
        take_log();
        std::string err;
        EXPECT_TRUE(zhost::device_set(dev_, c.path, c.prop, c.values, err)) << err;
        EXPECT_EQ(take_log(), Lines{"a: " + c.heard});
        request(a, "free", "");
    }
}

/* A single outside number or string is taken as it is; it must end as the
 * value its text would give, read as obj_set reads words. */
TEST_F(DeviceNotify, OutsideValuesEndAsTheValueTheirTextGives)
{
    struct Change {
        const char *prop;
        nlohmann::ordered_json value;
        nlohmann::ordered_json as_text; /* the same value as a word */
        const char *heard;
    };
    const Change changes[] = {
        {"temperature", 22.5, "22.5", "obs_float_val 22.5"},
        {"temperature", -0.0, "-0.0", "obs_float_val -0.0"},
        {"temperature", 0.1 + 0.2, "0.30000000000000004", "obs_float_val 0.30000000000000004"},
        {"temperature", 1e21, "1.0e+21", "obs_float_val 1.0e+21"},
        {"temperature", -1e-300, "-1.0e-300", "obs_float_val -1.0e-300"},
        {"temperature", 1.7976931348623157e308, "1.7976931348623157e+308",
         "obs_float_val 1.7976931348623157e+308"},
        {"temperature", 5e-324, "5.0e-324", "obs_float_val 5.0e-324"},
        {"watering", 0, "0", "obs_int_val 0"},
        {"watering", INT64_MIN, "-9223372036854775808", "obs_int_val -9223372036854775808"},
        {"watering", INT64_MAX, "9223372036854775807", "obs_int_val 9223372036854775807"},
        {"name", "", "", "obs_string_val "},
        {"name", "two words", "two words", "obs_string_val two words"},
    };
    make_device();
    Peer &a = peer("a");
    Peer &r = peer("r");
    ASSERT_EQ(request(r, "obj_set_id", "1"), 0);
    for (const Change &c : changes) {
        SCOPED_TRACE(c.heard);
        observe(a, "1", c.prop);
        take_log();
        for (const auto &values : {nlohmann::ordered_json::array({c.value}), c.value,
                                   nlohmann::ordered_json::array({c.as_text})}) {
            SCOPED_TRACE(values.dump());
            std::string err;
            ASSERT_TRUE(zhost::device_set(dev_, "garden", c.prop, values, err)) << err;
            EXPECT_EQ(take_log(), Lines{std::string("a: ") + c.heard});
        }
    }
    /* Numbers that have no text a number is read from are refused. */
    for (double d :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        std::string err;
        EXPECT_FALSE(zhost::device_set(dev_, "garden", "temperature", {d}, err));
        EXPECT_EQ(err, "\"temperature\": one number expected");
    }
    EXPECT_EQ(take_log(), Lines{});
    EXPECT_EQ(take_console(), Lines{});
}

TEST_F(DeviceNotify, BadOutsideChangesAreRefusedWithoutNotifying)
{
    const std::string too_deep = "\"settings\": a JSON object expected (" + path_of_a(256) +
                                 ": nested deeper than 256 levels)";
    struct Bad {
        const char *path;
        const char *prop;
        nlohmann::ordered_json values;
        const char *err;
    };
    const Bad bad[] = {
        {"garden pots", "x", {1}, "no object at path \"garden pots\""},
        {"garden", "colour", {1}, "\"garden\" has no property \"colour\""},
        {"garden", "watering", {"lots"}, "\"watering\": one integer expected"},
        {"garden", "watering", {1, 2}, "\"watering\": one integer expected"},
        {"garden", "favourite", {77}, "\"favourite\": no object with id 77"},
        {"garden",
         "settings",
         {"not json"},
         "\"settings\": a JSON object expected (line 1, column 2: malformed JSON (syntax error "
         "while "
         "parsing value - invalid literal; last read: 'no'))"},
        {"garden", "settings", {"[1]"}, "\"settings\": a JSON object expected"},
        {"garden",
         "settings",
         {R"({"k": 1, "k": 2})"},
         "\"settings\": a JSON object expected (k: duplicate key)"},
        /* One level past the limit, and far past it: refused at the same place. */
        {"garden", "settings", {nested_value(257)}, too_deep.c_str()},
        {"garden", "settings", {nested_value(70000)}, too_deep.c_str()},
    };
    make_device();
    Peer &a = peer("a");
    observe(a, "1", "watering");
    take_log();
    for (const Bad &b : bad) {
        std::string err;
        EXPECT_FALSE(zhost::device_set(dev_, b.path, b.prop, b.values, err));
        EXPECT_EQ(err, b.err);
    }
    EXPECT_EQ(take_log(), Lines{});
    EXPECT_EQ(take_console(), Lines{});
    /* While the host's interrupt is on (a run being stopped), a large value gives up. */
    std::string many = "{";
    for (int i = 0; i < 10000; ++i)
        many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    many += "}";
    zep_interrupt(1);
    std::string stopped;
    EXPECT_FALSE(zhost::device_set(dev_, "garden", "settings", {many}, stopped));
    zep_interrupt(0);
    EXPECT_NE(stopped.find(": interrupted)"), std::string::npos) << stopped;
    EXPECT_EQ(take_log(), Lines{});
    /* A dictionary as deep as the limit is taken, and heard whole. */
    observe(a, "1", "settings");
    take_log();
    std::string err;
    EXPECT_TRUE(zhost::device_set(dev_, "garden", "settings", {nested_value(256)}, err)) << err;
    std::string heard = "a: obs_dict_val \"" + nested_value(256) + "\"";
    for (size_t at; (at = heard.find("\"a\"")) != std::string::npos;)
        heard.replace(at, 3, "&quot;a&quot;");
    EXPECT_EQ(take_log(), Lines{heard});
}

TEST_F(DeviceNotify, NestedRequestsGetTheirOwnRepliesInsideTheOuterOne)
{
    make_device();
    Peer &a = peer("a");
    Peer &b = peer("b");
    observe(a, "1", "temperature");
    observe(b, "1", "temperature");
    Peer &r = requester();
    take_log();
    /* a's callback reads a property (a nested request) and stops b observing. */
    a.on_message = [&](const std::string &sel, const std::string &) {
        if (sel != "obs_float_val")
            return;
        request(a, "obs_get_prop", "");
        request(b, "obs_set_prop", "");
    };
    EXPECT_EQ(request(r, "obj_set", "temperature 30"), 0);
    EXPECT_EQ(take_log(),
              (Lines{"a: obs_float_val 30.0", "a: obs_get_prop temperature", "r: obj_set 30.0"}));
}

/* A target that forgets itself ("free") in a request nested in one of its
 * own request's messages still gets the rest of that request's messages,
 * and is then a new target. */
TEST_F(DeviceNotify, ATargetForgottenDuringItsOwnRequestStillGetsTheRest)
{
    struct Case {
        const char *request;
        const char *text;
        const char *observed; /* its own observer side's property, or none */
        const char *frees_on; /* the selector on which it sends "free" */
        Lines heard;
    };
    const Case cases[] = {
        {"obj_set",
         "temperature 30",
         "temperature",
         "obs_float_val",
         {"a: obs_float_val 30.0", "a: obj_set 30.0"}},
        {"obj_call",
         "water",
         "watering",
         "obs_int_val",
         {"a: obs_int_val 1", "a: obj_output watered 1", "a: obj_call done"}},
        {"path_set_path",
         "garden",
         nullptr,
         "path_orig_id",
         {"a: path_orig_id 1", "a: path_curr_id 1"}},
    };
    make_device();
    Peer &a = peer("a");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_EQ(request(a, "obj_set_id", "1"), 0);
        if (c.observed != nullptr)
            observe(a, "1", c.observed);
        take_log();
        int freed = 0;
        a.on_message = [&](const std::string &sel, const std::string &) {
            if (sel == c.frees_on)
                freed += request(a, "free", "") == 0;
        };
        EXPECT_EQ(request(a, c.request, c.text), 0);
        a.on_message = nullptr;
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(take_log(), c.heard);
        EXPECT_EQ(request(a, "obj_get_id", ""), 0);
        EXPECT_EQ(take_log(), Lines{"a: obj_get_id 0"});
    }
}

TEST_F(DeviceNotify, TraceShowsRequestsMessagesAndResultsInTheOrderTheyHappen)
{
    make_device();
    Peer &a = peer("a");
    observe(a, "1", "temperature");
    Peer &r = requester();
    a.on_message = [&](const std::string &sel, const std::string &) {
        if (sel == "obs_float_val") {
            request(a, "obj_get_id", "");
            request(a, "obj_get", "");
        }
    };
    trace_.clear();
    request(r, "obj_set", "temperature 23");
    request(r, "obj_get", "nosuch");
    /* Each result names its request's number: the nested ones answer first.
     * A failed request's result gives its reason, a nested one's its own. */
    EXPECT_EQ(
        trace_,
        (Lines{
            R"({"request":"obj_set","target":"box 1 r","text":"temperature 23","seq":4})",
            R"({"message":"obs_float_val","target":"box 1 a","text":"23.0"})",
            R"({"request":"obj_get_id","target":"box 1 a","text":"","seq":5})",
            R"({"message":"obj_get_id","target":"box 1 a","text":"0"})",
            R"({"result":0,"seq":5})",
            R"({"request":"obj_get","target":"box 1 a","text":"","seq":6})",
            R"({"result":-1,"seq":6,"reason":"no property name"})",
            R"({"message":"obj_set","target":"box 1 r","text":"23.0"})",
            R"({"result":0,"seq":4})",
            R"({"request":"obj_get","target":"box 1 r","text":"nosuch","seq":7})",
            R"({"result":-1,"seq":7,"reason":"\"garden\" has no property or child \"nosuch\""})",
        }));
}

TEST_F(DeviceNotify, TextsThatAreNotUtf8AreTracedWithoutFailing)
{
    make_device();
    Peer &r = requester();
    trace_.clear();
    EXPECT_EQ(request(r, "obj_set", "name caf\xe9"), 0);
    EXPECT_EQ(take_log(), Lines{"r: obj_set caf\xe9"});
    /* The trace writes U+FFFD for the byte that is no UTF-8. */
    EXPECT_EQ(
        trace_,
        (Lines{"{\"request\":\"obj_set\",\"target\":\"box 1 r\",\"text\":\"name "
               "caf\xef\xbf\xbd\",\"seq\":2}",
               "{\"message\":\"obj_set\",\"target\":\"box 1 r\",\"text\":\"caf\xef\xbf\xbd\"}",
               "{\"result\":0,\"seq\":2}"}));
}

} // namespace
