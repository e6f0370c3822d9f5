/*
 * device.cpp -- the device host object (class "zepdevice" in "nobox"): it
 * answers "api_handlemessage" from the module's instances and lets the
 * host change its model from outside (device_set, device_insert,
 * device_remove).
 *
 *     t_object *dev = zhost::device_new(zhost::default_model_json, "default", err);
 *     zhost::device_attach_patcher(dev, patcher);     // "##plugdevice##" in its registry
 *
 * The object holds a shared reference to its DeviceCore.  Each entry point
 * takes a reference of its own, so a device freed by a script callback in
 * the middle of a call leaves the core alive until that call returns; the
 * core is then marked dead, and the call touches neither the object nor
 * the device's instances again.
 */
#include <cmath>
#include <memory>
#include <new>

#include "device_core.h"

namespace zhost {

namespace {

struct t_device {
    t_object ob;
    std::shared_ptr<DeviceCore> core; /* constructed in place by device_create */
};

struct DeviceInit {
    std::unique_ptr<Model> model;
};

t_class *g_device_class = nullptr;

/* The creation routine: object_new_imp(nobox, zepdevice, DeviceInit*). */
void *device_create(void *p1, void *, void *, void *, void *, void *, void *, void *)
{
    auto *init = static_cast<DeviceInit *>(p1);
    if (init == nullptr || init->model == nullptr)
        return nullptr;
    auto *x = static_cast<t_device *>(newobject(g_device_class));
    if (x == nullptr)
        return nullptr;
    new (&x->core)
        std::shared_ptr<DeviceCore>(std::make_shared<DeviceCore>(std::move(init->model)));
    return x;
}

/* The release routine: runs after the attached objects heard "free". */
void *device_release(t_device *x)
{
    if (DeviceCore *core = x->core.get()) {
        core->dead = true;
        void *stored = nullptr;
        t_symbol *key = core->sym.plugdevice;
        if (core->patcher != nullptr && object_valid(core->patcher) &&
            object_obex_lookup(core->patcher, key, &stored) == ZEP_ERR_NONE && stored == x)
            hashtab_chuckkey(object_obex_get(core->patcher), key);
    }
    x->core.~shared_ptr();
    return nullptr;
}

/*
 * "api_handlemessage"(target symbol, request name symbol, string object):
 * serves the request and sets *rv to the integer 0 on success, -1 on
 * failure.  [re-entered by replies]
 */
t_zep_err device_handlemessage(t_device *x, t_symbol *, int32_t ac, t_atom *av, t_atom *rv)
{
    std::shared_ptr<DeviceCore> core = x->core;
    if (core == nullptr)
        return ZEP_ERR_INVALID;
    t_symbol *target = ac > 0 ? atom_getsym(&av[0]) : nullptr;
    t_symbol *name = ac > 1 ? atom_getsym(&av[1]) : nullptr;
    /* string_getptr gives null for anything that is not a live string
     * object (an atom of another type has no object): no separate check. */
    const char *text = ac > 2 ? string_getptr(static_cast<t_string *>(atom_getobj(&av[2]))) : "";
    core->trace_request(target, name, text);
    int result = core->serve(target, name, text != nullptr ? text : "");
    if (rv != nullptr)
        atom_setlong(rv, result);
    core->trace_result(rv);
    return ZEP_ERR_NONE;
}

/* A handler in the host's message type. */
template <class F>
zep_method as_method(F *fn)
{
    return reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(fn));
}

t_class *device_class()
{
    if (g_device_class == nullptr) {
        t_class *c = class_new("zepdevice", as_method(device_create), as_method(device_release),
                               static_cast<long>(sizeof(t_device)), nullptr, 0);
        if (c == nullptr)
            return nullptr;
        class_addmethod(c, as_method(device_handlemessage), "api_handlemessage", ZEP_MSG_TYPED, 0);
        class_register(gensym("nobox"), c);
        g_device_class = c;
    }
    return g_device_class;
}

/* The core of a live device, or null with err set. */
std::shared_ptr<DeviceCore> core_of(t_object *device, std::string &err)
{
    /* The class check also refuses what is not a live object. */
    if (device == nullptr || !object_classname_compare(device, DeviceSymbols::get().device_class)) {
        err = "not a device";
        return nullptr;
    }
    return reinterpret_cast<t_device *>(device)->core;
}

/* The object at path (words), or 0 with err set. */
int object_at(DeviceCore &core, const std::string &path, std::string &err)
{
    DeviceCore::WalkedPath &last = core.walked;
    if (last.id != 0 && last.shape == core.model->shape() && last.path == path)
        return last.id;
    DeviceCore::ScratchWords scratch(core);
    const Words &words = scratch.words;
    split_words(path.c_str(), scratch.words);
    int id = words.empty() ? 0 : core.model->walk(0, words);
    if (id == 0)
        return err = "no object at path \"" + path + "\"", 0;
    last.path = path;
    last.id = id;
    last.shape = core.model->shape();
    return id;
}

/* An outside value as the words obj_set would carry. */
void words_of(const ojson &values, Words &out)
{
    if (!values.is_array())
        return words_of(ojson::array({values}), out);
    for (const auto &v : values) {
        if (v.is_string())
            out.push_back(v.get<std::string>());
        else if (v.is_boolean())
            out.push_back(v.get<bool>() ? "1" : "0");
        else if (v.is_number_integer())
            out.push_back(std::to_string(v.get<int64_t>()));
        else if (v.is_number())
            out.push_back(format_float(v.get<double>()));
        else
            out.push_back(v.dump(-1, ' ', false, ojson::error_handler_t::replace));
    }
}

/*
 * A single outside value converted straight to a property of type t where
 * its words would give the same value: a finite float to a float (its
 * shortest text reads back as the same double), an integer to an int, a
 * string to a string.  False for anything else, which goes through words.
 * Outside changes are frequent (a sensor's readings), and writing the value
 * as text to read it back cost more than the rest of the change.
 */
bool direct_value(PropType t, const ojson &values, ojson &out)
{
    if (values.is_array() && values.size() != 1)
        return false;
    const ojson &v = values.is_array() ? values.front() : values;
    switch (t) {
    case PropType::Float:
        if (!v.is_number_float())
            return false;
        /* Subnormals are left to the text path, which decides what they read back as. */
        if (double d = v.get<double>(); std::isnormal(d) || d == 0.0)
            return out = d, true;
        return false;
    case PropType::Int:
        if (!v.is_number_integer())
            return false;
        out = v.get<int64_t>();
        return true;
    case PropType::String:
        if (!v.is_string())
            return false;
        out = v;
        return true;
    default:
        return false;
    }
}

} // namespace

t_object *device_new(const std::string &model_json, const std::string &name, std::string &err)
{
    DeviceInit init{Model::parse(model_json, name, err)};
    if (init.model == nullptr)
        return nullptr;
    if (device_class() == nullptr) {
        err = name + ": the device class could not be made";
        return nullptr;
    }
    auto *dev = static_cast<t_object *>(object_new_imp(gensym("nobox"), gensym("zepdevice"), &init,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr));
    if (dev == nullptr)
        err = name + ": the device could not be made (out of memory)";
    return dev;
}

void device_attach_patcher(t_object *device, t_object *patcher)
{
    std::string err;
    auto core = core_of(device, err);
    if (core == nullptr)
        return;
    core->patcher = patcher;
    object_obex_store(patcher, core->sym.plugdevice, device);
}

void device_set_trace(t_object *device, TraceSink sink, TraceLocator locate)
{
    std::string err;
    if (auto core = core_of(device, err)) {
        core->trace = std::move(sink);
        core->locate = std::move(locate);
    }
}

void device_set_latin1(t_object *device, bool latin1)
{
    std::string err;
    if (auto core = core_of(device, err))
        core->latin1 = latin1;
}

bool device_set(t_object *device, const std::string &path, const std::string &prop,
                const nlohmann::ordered_json &values, std::string &err)
{
    auto core = core_of(device, err);
    if (core == nullptr)
        return false;
    int id = object_at(*core, path, err);
    if (id == 0)
        return false;
    Property *p = core->model->find(id)->find_prop(prop);
    if (p == nullptr)
        return err = "\"" + path + "\" has no property \"" + prop + "\"", false;
    ojson value;
    if (!direct_value(p->type, values, value)) {
        Words words;
        words_of(values, words);
        std::string why;
        if (!core->model->value_from_words(p->type, words, 0, value, why))
            return err = "\"" + prop + "\": " + why, false;
    }
    p->value = std::move(value);
    core->notify(id, *p);
    return true;
}

bool device_insert(t_object *device, const std::string &path, const std::string &child, int index,
                   const nlohmann::ordered_json &def, std::string &err)
{
    auto core = core_of(device, err);
    if (core == nullptr)
        return false;
    int id = object_at(*core, path, err);
    if (id == 0 || !core->model->insert(id, child, index, def, err))
        return false;
    core->announce_moves();
    return true;
}

bool device_remove(t_object *device, const std::string &path, const std::string &child, int index,
                   std::string &err)
{
    auto core = core_of(device, err);
    if (core == nullptr)
        return false;
    int id = object_at(*core, path, err);
    if (id == 0 || !core->model->remove(id, child, index, err))
        return false;
    core->announce_moves();
    return true;
}

} // namespace zhost
