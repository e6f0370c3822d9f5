/*
 * module_world.h -- test support shared by every area of the module's
 * tests: a World with the module linked in, the device's trace kept as
 * parsed requests, a stand-in device whose answers a test chooses, and a
 * snapshot of the host's leak ledger and the engine's roots.
 *
 *     velatest::ModuleWorld mw;
 *     t_velaapi *x = mw.eval_record(mw.script(), "var a = new VelaAPI()", "a");
 */
#ifndef VELATEST_MODULE_WORLD_H
#define VELATEST_MODULE_WORLD_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_under_test.h"
#include "jsapi_extras.h"
#include "velaapi.h"
#include "zhost/world.h"

namespace velatest {

/* Ids in document order: garden 1, garden beds 0 = 2, garden beds 1 = 3, garden shed = 4. */
inline const char *const small_model = R"({ "roots": {
  "garden": { "type": "Garden",
    "properties": { "name": {"type": "string", "value": "Kitchen Garden"},
                    "temperature": {"type": "float", "value": 21.5} },
    "children": { "beds": [ {"type": "Bed"}, {"type": "Bed"} ],
                  "shed": {"type": "Shed"} } } } })";

/* One "api_handlemessage" the device received. */
struct Request {
    std::string name;
    std::string target;
    std::string text;
    bool operator==(const Request &o) const
    {
        return name == o.name && target == o.target && text == o.text;
    }
};

inline void PrintTo(const Request &r, std::ostream *os)
{
    *os << "{" << r.name << " -> '" << r.target << "' text '" << r.text << "'}";
}

/* Live host objects, host allocations and engine roots at one moment. */
struct Ledger {
    long objects;
    long allocs;
    size_t roots;
    static Ledger now() { return {zep_ledger_objects(), zep_ledger_allocs(), JS185_RootCount()}; }
    bool operator==(const Ledger &o) const
    {
        return objects == o.objects && allocs == o.allocs && roots == o.roots;
    }
};

inline void PrintTo(const Ledger &l, std::ostream *os)
{
    *os << "{objects " << l.objects << ", allocs " << l.allocs << ", roots " << l.roots << "}";
}

/* An ignored-exception hook (JS185_SetIgnoredExceptionHook) that keeps the
 * message of each exception cleared outside the script in the
 * std::vector<std::string> data points to. */
inline void keep_ignored(JSContext *, const char *, unsigned, const char *message, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(message ? message : "");
}

/* A World serving `model` with the module loaded; keeps the device's trace. */
class ModuleWorld {
public:
    explicit ModuleWorld(const std::string &model = small_model)
    {
        zhost::WorldOptions options;
        options.model_json = model;
        options.trace = [this](const std::string &line) {
            // A request the device is asked while an exception is pending would
            // run its replies and notifications under someone else's exception.
            if (script_ && line.find("\"request\":") != std::string::npos &&
                JS_IsExceptionPending(script_->context()))
                ++requests_under_exception_;
            trace_.push_back(line);
        };
        options.post = [this](const std::string &text) { posted_.push_back(text); };
        // The module meets every value the engine can make, symbols included.
        options.modern = true;
        std::string err;
        world_ = zhost::World::create(options, err);
        if (!world_) {
            ADD_FAILURE() << "world: " << err;
            return;
        }
        world_->load_extension(ext_main);
        script_ = &world_->add_script({"test.js"});
    }

    /* The script object goes with the World; the trace sink must not reach it then. */
    ~ModuleWorld() { script_ = nullptr; }

    zhost::World &world() { return *world_; }
    zhost::ScriptObject &script() { return *script_; }
    bool ok() const { return world_ && script_; }

    /* The requests the device received since the last clear_trace, in order. */
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        for (const std::string &line : trace_) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("request"))
                out.push_back({str(j, "request"), str(j, "target"), str(j, "text")});
        }
        return out;
    }
    /* Only the requests made at the outermost level, not those made while
     * the device was handling another request (replies re-enter the module). */
    std::vector<Request> top_requests() const
    {
        std::vector<Request> out;
        int depth = 0;
        for (const std::string &line : trace_) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object())
                continue;
            if (j.contains("request")) {
                if (depth == 0)
                    out.push_back({str(j, "request"), str(j, "target"), str(j, "text")});
                depth++;
            } else if (j.contains("result")) {
                depth--;
            }
        }
        return out;
    }
    const std::vector<std::string> &trace() const { return trace_; }
    /* What post() wrote, one entry a call. */
    const std::vector<std::string> &posted() const { return posted_; }
    /* Requests that reached the device while an exception was pending. */
    int requests_under_exception() const { return requests_under_exception_; }
    void clear_trace() { trace_.clear(); }

    /* Runs source in js; a failure of the script fails the test. */
    void eval(zhost::ScriptObject &js, const std::string &source, std::string *result = nullptr)
    {
        js.enter();
        EXPECT_EQ(js.eval(source, "test.js", 1, result), 0) << source;
    }

    /* Runs source in js, then gives the record behind its global `var` (null if none). */
    t_velaapi *eval_record(zhost::ScriptObject &js, const std::string &source, const char *var)
    {
        eval(js, source);
        return record_of(js, var);
    }

    static t_velaapi *record_of(zhost::ScriptObject &js, const char *var)
    {
        JSContext *cx = js.context();
        jsval v = JSVAL_VOID;
        t_velaapi *x = nullptr;
        JS_BeginRequest(cx);
        if (JS_GetProperty(cx, js.global(), var, &v) && !JSVAL_IS_PRIMITIVE(v) &&
            JS_GetClass(cx, JSVAL_TO_OBJECT(v)) == &velaapi_jsclass)
            x = (t_velaapi *)JS_GetPrivate(cx, JSVAL_TO_OBJECT(v));
        JS_EndRequest(cx);
        return x;
    }

    /* The completion value of source in js, as text. */
    std::string value(zhost::ScriptObject &js, const std::string &source)
    {
        std::string out;
        eval(js, source, &out);
        return out;
    }

private:
    static std::string str(const nlohmann::json &j, const char *key)
    {
        if (!j.contains(key) || !j[key].is_string())
            return j.contains(key) ? j[key].dump() : std::string();
        return j[key].get<std::string>();
    }

    std::vector<std::string> trace_;
    int requests_under_exception_ = 0;
    std::vector<std::string> posted_;
    std::unique_ptr<zhost::World> world_;
    zhost::ScriptObject *script_ = nullptr;
};

/*
 * A stand-in device: a host class answering "api_handlemessage" by
 * recording the request and filling the result as the test says.  Put it
 * in the patcher's registry in place of the real device while it lives.
 */
class StubDevice {
public:
    enum Answer { UNTOUCHED, LONG, FLOAT, SYMBOL };

    explicit StubDevice(t_object *patcher);
    ~StubDevice();
    StubDevice(const StubDevice &) = delete;
    StubDevice &operator=(const StubDevice &) = delete;

    t_object *object() const { return object_; }
    void answer(Answer kind, double value = 0)
    {
        kind_ = kind;
        value_ = value;
    }
    /* The record whose v_rawreply each request notes (the device cannot know it). */
    void watch(t_velaapi *x) { watched_ = x; }
    /* Answer every request with "api_sendmessage" selector, text to the watched record. */
    void reply_with(const char *selector, const char *text)
    {
        selector_ = selector;
        text_ = text;
    }
    /* Frees the device now, as the host would (attached records hear "free" first). */
    void free_now();

    std::vector<Request> seen;
    std::vector<int> raw_seen; /* v_rawreply of the watched record, per request */

    static t_zep_err handle(t_object *self, t_symbol *s, int32_t ac, t_atom *av, t_atom *rv);

private:
    t_object *object_ = nullptr;
    t_object *patcher_ = nullptr;
    void *previous_ = nullptr;
    Answer kind_ = LONG;
    double value_ = 0;
    t_velaapi *watched_ = nullptr;
    const char *selector_ = nullptr;
    const char *text_ = nullptr;
};

/* The stand-in's host object. */
struct t_stubdevice {
    t_object ob;
    StubDevice *owner;
};

inline t_zep_err StubDevice::handle(t_object *self, t_symbol *s, int32_t ac, t_atom *av, t_atom *rv)
{
    StubDevice *d = ((t_stubdevice *)self)->owner;
    Request r;
    if (ac >= 1)
        r.target = atom_getsym(&av[0])->s_name;
    if (ac >= 2)
        r.name = atom_getsym(&av[1])->s_name;
    if (ac >= 3 && atomisstring(&av[2]))
        r.text = string_getptr((t_string *)atom_getobj(&av[2]));
    else if (ac >= 3)
        r.text = "<not a string object>";
    d->seen.push_back(r);
    if (d->watched_)
        d->raw_seen.push_back(d->watched_->v_rawreply);
    if (d->watched_ && d->selector_)
        object_method_imp(d->watched_, gensym("api_sendmessage"), (void *)d->selector_,
                          (void *)d->text_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    switch (d->kind_) {
    case UNTOUCHED:
        break;
    case LONG:
        atom_setlong(rv, (t_atom_long)d->value_);
        break;
    case FLOAT:
        atom_setfloat(rv, d->value_);
        break;
    case SYMBOL:
        atom_setsym(rv, gensym("0"));
        break;
    }
    return 0;
}

inline StubDevice::StubDevice(t_object *patcher) : patcher_(patcher)
{
    static t_class *cls = nullptr;
    if (!cls) {
        cls = class_new("velatest_stubdevice", nullptr, nullptr, (long)sizeof(t_stubdevice),
                        nullptr, 0);
        class_addmethod(cls, (zep_method)(void (*)(void)) & StubDevice::handle, "api_handlemessage",
                        ZEP_MSG_TYPED, 0);
    }
    t_stubdevice *o = (t_stubdevice *)newobject(cls);
    o->owner = this;
    object_ = &o->ob;
    object_obex_lookup(patcher_, gensym("##plugdevice##"), &previous_);
    object_obex_store(patcher_, gensym("##plugdevice##"), object_);
}

inline void StubDevice::free_now()
{
    if (!object_)
        return;
    if (previous_)
        object_obex_store(patcher_, gensym("##plugdevice##"), previous_);
    else
        hashtab_chuckkey(object_obex_get(patcher_), gensym("##plugdevice##"));
    freeobject(object_);
    object_ = nullptr;
}

inline StubDevice::~StubDevice() { free_now(); }

} // namespace velatest

#endif
