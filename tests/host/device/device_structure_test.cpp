/*
 * device_structure_test.cpp -- objects inserted and removed from outside:
 * fresh ids above the highest so far, and "path_curr_id" for every path
 * side that now leads to a different object.
 *
 *     zhost::device_insert(dev, "garden", "beds", 0, {{"type", "Bed"}}, err);
 *     // a path side at "garden beds 0" hears "path_curr_id 6"
 */
#include "device_fixture.h"

namespace {

class DeviceStructure : public DeviceTest {
protected:
    /* The id the path leads to now, as path_set_path reports it (from a scratch target). */
    std::string id_at(const char *path)
    {
        Peer &s = peer("scratch" + std::to_string(++scratch_));
        request(s, "path_set_path", path);
        request(s, "free", "");
        Lines log = take_log();
        return log.empty() ? "?" : log.front().substr(log.front().rfind(' ') + 1);
    }
    int scratch_ = 0;
};

TEST_F(DeviceStructure, PathSidesThatNowLeadElsewhereHearTheNewId)
{
    make_device();
    Peer &p1 = peer("p1");
    Peer &p2 = peer("p2", "box 2");
    Peer &p3 = peer("p3");
    Peer &p4 = peer("p4");
    Peer &o = peer("o");
    request(p1, "path_set_path", "garden beds 1");
    request(p2, "path_set_path", "garden beds 0");
    request(p3, "path_set_path", "garden shed");
    request(p4, "path_set_path", "garden beds 2"); /* nothing there yet */
    request(o, "obj_set_id", "4");
    take_log();
    take_console();

    std::string err;
    ASSERT_TRUE(
        zhost::device_insert(dev_, "garden", "beds", 0,
                             {{"type", "Bed"}, {"children", {{"tray", {{"type", "Tray"}}}}}}, err))
        << err;
    EXPECT_EQ(take_log(),
              (Lines{"p1: path_curr_id 2", "p2: path_curr_id 6", "p4: path_curr_id 3"}));
    EXPECT_EQ(id_at("garden beds 0 tray"), "7");

    ASSERT_TRUE(zhost::device_remove(dev_, "garden", "shed", -1, err)) << err;
    EXPECT_EQ(take_log(), Lines{"p3: path_curr_id 0"});
    EXPECT_EQ(request(o, "obj_get_type", ""), -1);
    EXPECT_EQ(take_console().size(), 1u);

    ASSERT_TRUE(zhost::device_remove(dev_, "garden", "beds", 0, err)) << err;
    EXPECT_EQ(take_log(),
              (Lines{"p1: path_curr_id 3", "p2: path_curr_id 2", "p4: path_curr_id 0"}));
    EXPECT_EQ(id_at("id 7"), "0"); /* the removed bed's child went with it */

    /* Ids are never given twice: the next object gets 8, and a new single child works. */
    ASSERT_TRUE(zhost::device_insert(dev_, "garden", "shed", -1, {{"type", "Shed"}}, err)) << err;
    EXPECT_EQ(take_log(), Lines{"p3: path_curr_id 8"});
    request(o, "obj_set_id", "1");
    take_log();
    request(o, "obj_get", "shed");
    request(o, "path_set_path", "garden");
    take_log();
    request(o, "path_get_children", "");
    EXPECT_EQ(take_log(), Lines{"o: path_get_children beds shed"});
}

/* An outside change goes to the object its path leads to now: after an
 * insert or a removal, the same path may lead to another object or to none. */
TEST_F(DeviceStructure, OutsideChangesFollowTheirPathThroughChangesOfTheModel)
{
    make_device();
    Peer &a = peer("a");
    std::string bed = id_at("garden beds 1");
    ASSERT_EQ(request(a, "obs_set_id", bed), 0);
    ASSERT_EQ(request(a, "obs_set_prop", "moisture"), 0);
    take_log();
    const nlohmann::ordered_json fresh_bed = {
        {"type", "Bed"}, {"properties", {{"moisture", {{"type", "int"}, {"value", 1}}}}}};
    struct Step {
        const char *insert_or_remove; /* "insert" or "remove" beds 0 first, or nothing */
        const char *path;
        int value;
        bool done;
        Lines heard;
    };
    const Step steps[] = {
        {nullptr, "garden beds 1", 7, true, {"a: obs_int_val 7"}},
        {nullptr, "garden beds 1", 8, true, {"a: obs_int_val 8"}},
        {"remove", "garden beds 1", 9, false, {}},
        {nullptr, "garden beds 0", 10, true, {"a: obs_int_val 10"}},
        {"insert", "garden beds 0", 11, true, {}},
        {nullptr, "garden beds 1", 12, true, {"a: obs_int_val 12"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.path) + " " + std::to_string(s.value));
        std::string err;
        if (s.insert_or_remove != nullptr) {
            bool insert = std::string(s.insert_or_remove) == "insert";
            ASSERT_TRUE(insert ? zhost::device_insert(dev_, "garden", "beds", 0, fresh_bed, err)
                               : zhost::device_remove(dev_, "garden", "beds", 0, err))
                << err;
            take_log();
        }
        EXPECT_EQ(zhost::device_set(dev_, s.path, "moisture", {s.value}, err), s.done);
        EXPECT_EQ(err, s.done ? "" : "no object at path \"" + std::string(s.path) + "\"");
        EXPECT_EQ(take_log(), s.heard);
    }
}

TEST_F(DeviceStructure, BadChangesAreRefusedAndLeaveTheModelAsItWas)
{
    struct Bad {
        bool insert;
        const char *path;
        const char *child;
        int index;
        nlohmann::ordered_json def;
        const char *err;
    };
    const Bad bad[] = {
        {true, "garden pots", "x", 0, {{"type", "X"}}, "no object at path \"garden pots\""},
        {true, "garden", "beds", -1, {{"type", "Bed"}}, "\"beds\" is a list child: give an index"},
        {true, "garden", "beds", 3, {{"type", "Bed"}}, "index 3 out of range for \"beds\""},
        {true,
         "garden",
         "shed",
         -1,
         {{"type", "Shed"}},
         "\"shed\" is a single child that is there already"},
        {true,
         "garden",
         "up",
         -1,
         {{"type", "X"}},
         "\"up\": bad name (empty, \"id\", \"up\" or with a double quote)"},
        {true,
         "garden",
         "pond",
         -1,
         {{"type", "Pond"}, {"properties", {{"depth", {{"type", "real"}}}}}},
         "insert: pond.properties.depth: unknown property type \"real\""},
        {true,
         "garden",
         "pond",
         -1,
         {{"type", "Pond"}, {"properties", {{"fish", {{"type", "id"}, {"value", 42}}}}}},
         "insert: pond.properties.fish.value: no object with id 42"},
        {true, "garden", "pond", -1, {1, 2}, "insert: pond: not an object"},
        {true,
         "garden",
         "pond",
         -1,
         {{"type", "Pond"}, {"properties", {{std::string("de\0pth", 6), {{"type", "int"}}}}}},
         "insert: pond.properties.de\\u0000pth: bad name (with a NUL byte)"},
        {false, "garden", "pots", -1, nullptr, "no child \"pots\""},
        {false, "garden", "beds", 2, nullptr, "index 2 out of range for \"beds\""},
        {false, "garden", "shed", 0, nullptr, "\"shed\" is a single child: give the index -1"},
    };
    make_device();
    Peer &p = peer("p");
    request(p, "path_set_path", "garden beds 1");
    take_log();
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.err);
        std::string err;
        bool ok = b.insert ? zhost::device_insert(dev_, b.path, b.child, b.index, b.def, err)
                           : zhost::device_remove(dev_, b.path, b.child, b.index, err);
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, b.err);
    }
    /* A child name with a NUL inside, which only a caller of device_insert can give. */
    std::string err;
    EXPECT_FALSE(zhost::device_insert(dev_, "garden", std::string("po\0nd", 5), -1,
                                      {{"type", "Pond"}}, err));
    EXPECT_EQ(err, "\"po\\u0000nd\": bad name (with a NUL byte)");
    EXPECT_EQ(take_log(), Lines{});
    /* No id was used up by the refused inserts. */
    ASSERT_TRUE(zhost::device_insert(dev_, "garden", "pond", -1, {{"type", "Pond"}}, err)) << err;
    EXPECT_EQ(id_at("garden pond"), "6");
}

TEST_F(DeviceStructure, InsertedObjectsAreServedLikeLoadedOnes)
{
    make_device();
    Peer &r = peer("r");
    std::string err;
    ASSERT_TRUE(zhost::device_insert(
        dev_, "garden beds 1", "pots", 0,
        {{"type", "Pot"},
         {"properties",
          {{"size", {{"type", "int"}, {"value", 3}}}, {"next", {{"type", "id"}, {"value", 2}}}}},
         {"functions", {{"grow", {{"set", {{"size", 4}}}, {"return", "bigger"}}}}}},
        err))
        << err;
    request(r, "path_set_path", "garden beds 1 pots 0");
    request(r, "obj_set_id", "6");
    request(r, "obs_set_id", "6");
    request(r, "obs_set_prop", "size");
    request(r, "obj_get_path", "");
    request(r, "obj_call", "grow");
    request(r, "obj_get", "next");
    EXPECT_EQ(take_log(), (Lines{"r: path_orig_id 6", "r: path_curr_id 6", "r: obs_int_val 3",
                                 "r: obj_get_path garden beds 1 pots 0", "r: obs_int_val 4",
                                 "r: obj_call bigger", "r: obj_get id 2"}));
}

/* A path side's requests go where its path leads now: after it is set or
 * moved by path_goto, and after an insert or a removal between two requests
 * makes the same path lead to another object or to none. */
TEST_F(DeviceStructure, PathSideRequestsFollowThePathThroughItsChangesAndTheModels)
{
    make_device();
    Peer &p = peer("p");
    const nlohmann::ordered_json bed_with_tray = {{"type", "Bed"},
                                                  {"children", {{"tray", {{"type", "Tray"}}}}}};
    struct Step {
        const char *change; /* "insert"/"remove" beds 0, or a request and its text, or null */
        const char *text;
        int result;  /* of path_get_children */
        Lines heard; /* its reply */
    };
    const Step steps[] = {
        {"path_set_path", "garden", 0, {"p: path_get_children beds shed"}},
        {nullptr, nullptr, 0, {"p: path_get_children beds shed"}},
        {"path_goto", "shed", 0, {"p: path_get_children "}},
        {"path_goto", "up", 0, {"p: path_get_children beds shed"}},
        {"path_set_path", "garden beds 0", 0, {"p: path_get_children "}},
        {"insert", nullptr, 0, {"p: path_get_children tray"}},
        {nullptr, nullptr, 0, {"p: path_get_children tray"}},
        {"remove", nullptr, 0, {"p: path_get_children "}},
        {"remove", nullptr, 0, {"p: path_get_children "}},
        {"remove", nullptr, -1, {}},
        {"insert", nullptr, 0, {"p: path_get_children tray"}},
        {"path_set_path", "garden beds 1", -1, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.change != nullptr ? s.change : "(none)") + " " +
                     (s.text != nullptr ? s.text : ""));
        std::string err;
        if (s.change == nullptr) {
        } else if (std::string(s.change) == "insert") {
            ASSERT_TRUE(zhost::device_insert(dev_, "garden", "beds", 0, bed_with_tray, err)) << err;
        } else if (std::string(s.change) == "remove") {
            ASSERT_TRUE(zhost::device_remove(dev_, "garden", "beds", 0, err)) << err;
        } else {
            request(p, s.change, s.text);
        }
        take_log();
        take_console();
        EXPECT_EQ(request(p, "path_get_children", ""), s.result);
        EXPECT_EQ(take_log(), s.heard);
        EXPECT_EQ(take_console().size(), s.result == 0 ? 0u : 1u);
    }
}

} // namespace
