/*
 * device_roundtrip.cpp -- one device round trip without the module: the
 * request goes in as "api_handlemessage" (target, name, string object) and
 * the reply comes back as "api_sendmessage" to an instance found through
 * patcher, box, owner and registry.
 *
 *     build-device/bin/bench_device --benchmark_filter=Float
 *     // ns per round trip; host_allocs: host allocations per round trip
 */
#include <benchmark/benchmark.h>

#include <string>

#include "zepapi.h"
#include "zhost/device.h"

namespace {

struct t_sink {
    t_object ob;
    size_t replies;
    size_t bytes;
};

void *sink_sendmessage(void *x, void *, void *text, void *, void *, void *, void *, void *, void *)
{
    auto *s = static_cast<t_sink *>(x);
    s->replies++;
    for (const char *p = static_cast<const char *>(text); *p != '\0'; ++p)
        s->bytes++;
    return nullptr;
}

/* A patcher with the default model's device and one instance at "box 1 sink". */
struct Rig {
    t_object *patcher;
    t_object *owner;
    t_sink *sink;
    t_object *device;
    t_symbol *target;
    t_symbol *handlemessage = gensym("api_handlemessage");

    Rig()
    {
        static t_class *sink_class = [] {
            t_class *c = class_new("benchsink", nullptr, nullptr, sizeof(t_sink), nullptr, 0);
            class_addmethod(
                c, reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(sink_sendmessage)),
                "api_sendmessage", ZEP_MSG_CODE, 0);
            return c;
        }();
        static t_class *owner_class =
            class_new("benchowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        std::string err;
        patcher = jpatcher_new();
        owner = static_cast<t_object *>(newobject(owner_class));
        jbox_set_object(jbox_new(patcher, "box 1"), owner);
        sink = static_cast<t_sink *>(newobject(sink_class));
        object_obex_storeflags(owner, gensym("sink"), sink, 1);
        device = zhost::device_new(zhost::default_model_json, "default", err);
        zhost::device_attach_patcher(device, patcher);
        target = gensym("box 1 sink");
    }
    ~Rig()
    {
        object_free(device);
        object_free(sink);
        object_free(owner);
        object_free(patcher);
    }

    /* One request as the module makes it; the device's result. */
    long request(t_symbol *name, const char *text)
    {
        t_atom av[3];
        t_atom rv;
        t_string *s = string_new(text);
        atom_setsym(&av[0], target);
        atom_setsym(&av[1], name);
        atom_setobj(&av[2], s);
        rv.a_type = ZEP_ATOM_NONE;
        object_method_typed(device, handlemessage, 3, av, &rv);
        object_free(s);
        return atom_getlong(&rv);
    }
};

void round_trip(benchmark::State &state, const char *property)
{
    zep_console_set_echo(0);
    Rig rig;
    t_symbol *obj_get = gensym("obj_get");
    rig.request(gensym("obj_set_id"), "1");
    long failures = 0;
    long allocs_before = zep_alloc_count();
    for (auto _ : state)
        failures += rig.request(obj_get, property) != 0;
    long allocs = zep_alloc_count() - allocs_before;
    if (failures != 0 || rig.sink->replies < static_cast<size_t>(state.iterations()))
        state.SkipWithError("a request failed");
    state.counters["host_allocs"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.counters["reply_bytes"] = benchmark::Counter(static_cast<double>(rig.sink->bytes),
                                                       benchmark::Counter::kAvgIterations);
}

void BM_RoundTrip_ObjGetFloat(benchmark::State &state) { round_trip(state, "temperature"); }
void BM_RoundTrip_ObjGetString(benchmark::State &state) { round_trip(state, "name"); }

BENCHMARK(BM_RoundTrip_ObjGetFloat);
BENCHMARK(BM_RoundTrip_ObjGetString);

} // namespace

BENCHMARK_MAIN();
