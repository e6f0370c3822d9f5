/*
 * device_lifetime_test.cpp -- instances are found afresh for every message
 * (a removed name is never reached), the device serves requests while it is
 * being freed, and a device freed in the middle of a call stops cleanly.
 *
 *     a.on_message = [&](auto&, auto&) { free_device(); };   // freed during a delivery
 *     EXPECT_EQ(request(r, "obj_set", "temperature 1"), -1);
 */
#include "device_fixture.h"

namespace {

class DeviceLifetime : public DeviceTest {
protected:
    void observe(Peer &p, const char *id, const char *prop)
    {
        request(p, "obs_set_id", id);
        request(p, "obs_set_prop", prop);
    }
    Peer *a_ = nullptr;
};

TEST_F(DeviceLifetime, RemovedNamesAreNeverReachedAndNewOnesAreFoundAfresh)
{
    make_device();
    Peer &a = peer("a");
    Peer &b = peer("b");
    Peer &r = peer("r");
    observe(a, "1", "temperature");
    observe(b, "1", "temperature");
    request(r, "obj_set_id", "1");
    take_log();

    /* a's name leaves its owner's registry: it is not reached, and the trace shows no message. */
    hashtab_chuckkey(object_obex_get(a.owner), gensym("a"));
    trace_.clear();
    EXPECT_EQ(request(r, "obj_set", "temperature 2"), 0);
    EXPECT_EQ(take_log(), (Lines{"b: obs_float_val 2.0", "r: obj_set 2.0"}));
    EXPECT_EQ(trace_.size(), 4u);

    /* Another instance stored under the same name is the one reached now. */
    Peer &a2 = peer("a");
    EXPECT_EQ(a2.target, a.target);
    int before = a.received;
    EXPECT_EQ(request(r, "obj_set", "temperature 3"), 0);
    EXPECT_EQ(take_log(),
              (Lines{"a: obs_float_val 3.0", "b: obs_float_val 3.0", "r: obj_set 3.0"}));
    EXPECT_EQ(a.received, before);
    EXPECT_EQ(a2.received, 1);

    /* A box whose path changed no longer leads to its owner's instances. */
    jbox_set_boxpath(jpatcher_find_box(patcher_, "box 1"), "box 9");
    EXPECT_EQ(request(r, "obj_set", "temperature 4"), 0);
    EXPECT_EQ(take_log(), Lines{});
}

TEST_F(DeviceLifetime, RequestsAreServedWhileTheDeviceIsBeingFreed)
{
    make_device();
    Peer &a = peer("a");
    request(a, "obj_set_id", "2");
    request(a, "path_set_path", "garden");
    object_attach_byptr_register(a.inst, dev_, gensym("nobox"));
    int results = 0;
    a.on_free = [&] {
        /* What an instance does when its device announces "free". */
        results += request(a, "obj_get_path", "") == 0;
        results += request(a, "path_set_path", "") == 0;
        results += request(a, "free", "") == 0;
        results += request(a, "obj_get_id", "") == 0;
    };
    take_log();
    trace_.clear();
    free_device();
    EXPECT_EQ(results, 4);
    EXPECT_EQ(take_log(), (Lines{"a: obj_get_path garden beds 0", "a: path_orig_id 0",
                                 "a: path_curr_id 0", "a: obj_get_id 0"}));
    EXPECT_EQ(trace_.size(), 12u);
    /* The patcher no longer names the device. */
    void *stored = nullptr;
    EXPECT_NE(object_obex_lookup(patcher_, gensym("##plugdevice##"), &stored), ZEP_ERR_NONE);
}

TEST_F(DeviceLifetime, ADeviceFreedDuringADeliveryStopsThere)
{
    /* Each scenario frees the device from the first message a receives. */
    struct Scenario {
        const char *what;
        std::function<int(Peer &r)> run;
        int result;
        Lines messages;
    };
    const Scenario scenarios[] = {
        {"obj_set, first of two observers",
         [this](Peer &r) { return request(r, "obj_set", "temperature 5"); },
         -1,
         {"a: obs_float_val 5.0"}},
        {"obj_call, observer before output and return",
         [this](Peer &r) { return request(r, "obj_call", "reset"); },
         -1,
         {"a: obs_float_val 20.0"}},
        {"path_set_path, between its two notifications",
         [this](Peer &) { return request(*a_, "path_set_path", "weather"); },
         -1,
         {"a: path_orig_id 5"}},
        {"outside change",
         [this](Peer &) {
             std::string err;
             return zhost::device_set(dev_, "garden", "temperature", {6}, err) ? 0 : -1;
         },
         0,
         {"a: obs_float_val 6.0"}},
        {"insert, between two moved paths",
         [this](Peer &) {
             std::string err;
             return zhost::device_insert(dev_, "garden", "beds", 0, {{"type", "Bed"}}, err) ? 0
                                                                                            : -1;
         },
         0,
         {"a: path_curr_id 6"}},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        make_device();
        Peer &a = peer("a");
        Peer &b = peer("b");
        Peer &r = peer("r");
        a_ = &a;
        observe(a, "1", "temperature");
        observe(b, "1", "temperature");
        request(a, "path_set_path", "garden beds 0");
        request(b, "path_set_path", "garden beds 1");
        request(r, "obj_set_id", "1");
        take_log();
        a.on_message = [&](const std::string &, const std::string &) {
            a.on_message = nullptr;
            free_device();
        };
        EXPECT_EQ(s.run(r), s.result);
        EXPECT_EQ(dev_, nullptr);
        EXPECT_EQ(take_log(), s.messages);
    }
}

TEST_F(DeviceLifetime, ADeviceFreedByItsOwnReplyLeavesTheResultSet)
{
    make_device();
    Peer &r = peer("r");
    request(r, "obj_set_id", "1");
    take_log();
    r.on_message = [&](const std::string &, const std::string &) { free_device(); };
    trace_.clear();
    EXPECT_EQ(request(r, "obj_get", "name"), -1);
    EXPECT_EQ(take_log(), Lines{"r: obj_get \"Kitchen Garden\""});
    EXPECT_EQ(trace_.back(), R"({"result":-1,"seq":2})");
}

} // namespace

namespace {

class DeviceAllocation : public DeviceTest {};

TEST_F(DeviceAllocation, AFailedHostAllocationGivesNoDeviceAndLeavesNothingBehind)
{
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::string err;
        zep_fail_alloc_at(n);
        t_object *dev = zhost::device_new(zhost::default_model_json, "default", err);
        zep_fail_alloc_at(0);
        if (dev != nullptr) {
            object_free(dev);
            break;
        }
        EXPECT_EQ(err, "default: the device could not be made (out of memory)");
        ASSERT_LT(n, 100);
    }
}

} // namespace
