/*
 * device_fixture.h -- a patcher with one device and "peers": small host
 * objects that play the module's side, each registered under its name in
 * the registry of an owner object that a box of the patcher holds, and
 * recording every "api_sendmessage" it gets.
 *
 *     Peer& a = peer("a");                       // target "box 1 a"
 *     EXPECT_EQ(request(a, "obj_set_id", "1"), 0);
 *     EXPECT_EQ(take_log(), Lines{"a: obj_get_id 1"}) after request(a, "obj_get_id", "");
 *
 * Every scenario ends with the host's leak ledger where it began.
 */
#ifndef TESTS_HOST_DEVICE_FIXTURE_H
#define TESTS_HOST_DEVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zepapi.h"
#include "zhost/device.h"

using Lines = std::vector<std::string>;

/* `levels` objects {"a": ...} around 1, as compact JSON text. */
inline std::string nested_value(size_t levels)
{
    std::string out;
    out.reserve(levels * 6 + 1);
    for (size_t i = 0; i < levels; ++i)
        out += "{\"a\":";
    out += "1";
    return out.append(levels, '}');
}

/* "a.a.a..." of n words: the JSON path into nested_value. */
inline std::string path_of_a(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += i ? ".a" : "a";
    return out;
}

struct Peer {
    std::string name;
    std::string boxpath;
    t_symbol *target = nullptr; /* "BOXPATH NAME" */
    t_object *inst = nullptr;
    t_object *owner = nullptr;
    int received = 0; /* messages this peer's instance got */
    /* Runs after a message was recorded (selector, text); may make requests. */
    std::function<void(const std::string &, const std::string &)> on_message;
    /* Runs when the object the peer is attached to announces "free". */
    std::function<void()> on_free;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* A device serving json (the default model when empty), attached to the patcher. */
    void make_device(const std::string &json = "");
    /* A peer named name in the box at boxpath (made with its owner when new). */
    Peer &peer(const std::string &name, const std::string &boxpath = "box 1");
    /* Sends one request as the module does; the integer result, or 999 when it is not one. */
    int request(Peer &p, const char *name, const std::string &text);
    /* The messages received since the last call, "who: selector text". */
    Lines take_log();
    /* Console lines posted since the last call. */
    Lines take_console();
    void free_device();

    t_object *patcher_ = nullptr;
    t_object *dev_ = nullptr;
    Lines trace_;
    Lines log_;

private:
    long objects_at_start_ = 0;
    long allocs_at_start_ = 0;
    size_t console_seen_ = 0;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::map<std::string, t_object *> owners_;
};

#endif
