/*
 * device_core.cpp -- the device's targets and their sides, the observer
 * index, message delivery to instances and the trace lines.
 *
 *     core.observe(target, 1, gensym("temperature"));
 *     core.notify(1, gensym("temperature"), zhost::PropType::Float, "22.0");
 */
#include "device_core.h"

#include <algorithm>
#include <cstring>

namespace zhost {

const DeviceSymbols &DeviceSymbols::get()
{
    static const DeviceSymbols s = [] {
        DeviceSymbols d{};
        d.api_sendmessage = gensym("api_sendmessage");
        d.path_orig_id = gensym("path_orig_id");
        d.path_curr_id = gensym("path_curr_id");
        d.obj_output = gensym("obj_output");
        d.plugdevice = gensym("##plugdevice##");
        d.device_class = gensym("zepdevice");
        for (int i = 0; i < 6; ++i)
            d.obs[i] = gensym(Model::notification_selector(static_cast<PropType>(i)));
        return d;
    }();
    return s;
}

DeviceCore::DeviceCore(std::unique_ptr<Model> m) : model(std::move(m)), sym(DeviceSymbols::get()) {}

int DeviceCore::serve(t_symbol *target, t_symbol *name, const char *text)
{
    if (target == nullptr || target->s_name[0] == '\0')
        return fail(name, "a request needs a target");
    RequestFn fn = find_request(name);
    if (fn == nullptr)
        return fail(name, "unknown request");
    ScratchWords scratch(*this);
    split_words(latin1 ? latin1_to_utf8(text).c_str() : text, scratch.words);
    return fn(*this, this->target(target), name, scratch.words);
}

namespace {

/* Splits a target symbol "BOXPATH NAME" at its last space: the box path
 * into boxpath, the name as a symbol (the whole text when it has no space). */
t_symbol *split_target(t_symbol *s, std::string &boxpath)
{
    const char *space = std::strrchr(s->s_name, ' ');
    boxpath.assign(s->s_name, space == nullptr ? 0 : static_cast<size_t>(space - s->s_name));
    return gensym(space == nullptr ? s->s_name : space + 1);
}

} // namespace

Target &DeviceCore::target(t_symbol *s)
{
    auto [it, made] = targets_.try_emplace(s);
    if (made) {
        Target &t = it->second;
        t.name = split_target(s, t.boxpath);
        t.seq = next_seq_++;
        t.self = s;
    }
    return it->second;
}

Target *DeviceCore::find_target(t_symbol *s)
{
    auto it = targets_.find(s);
    return it == targets_.end() ? nullptr : &it->second;
}

void DeviceCore::forget(t_symbol *s)
{
    observe(s, 0, nullptr);
    if (targets_.erase(s) != 0)
        ++forgets_;
}

void DeviceCore::unchain(Target &t)
{
    auto it = observers_.find({t.obs_id, t.obs_prop});
    if (it == observers_.end())
        return;
    ObserverChain &chain = it->second;
    (t.obs_prev != nullptr ? t.obs_prev->obs_next : chain.first) = t.obs_next;
    (t.obs_next != nullptr ? t.obs_next->obs_prev : chain.last) = t.obs_prev;
    t.obs_prev = t.obs_next = nullptr;
    if (--chain.size == 0)
        observers_.erase(it);
}

void DeviceCore::observe(t_symbol *s, int id, t_symbol *prop)
{
    Target *t = find_target(s);
    if (t == nullptr)
        return;
    if (t->obs_id != 0 && t->obs_prop != nullptr)
        unchain(*t);
    /* obs_get_prop's reply, asked on every notification, written once here. */
    if (prop != t->obs_prop)
        t->obs_word = prop == nullptr ? std::string() : AtomText().word(prop->s_name).take();
    t->obs_id = id;
    t->obs_prop = prop;
    if (id != 0 && prop != nullptr) {
        ObserverChain &chain = observers_[{id, prop}];
        t->obs_prev = chain.last;
        (chain.last != nullptr ? chain.last->obs_next : chain.first) = t;
        chain.last = t;
        ++chain.size;
    }
}

bool DeviceCore::send(t_symbol *target, t_symbol *selector, const std::string &text)
{
    if (dead)
        return false;
    if (patcher == nullptr)
        return true;
    if (const Target *t = find_target(target))
        return send(*t, selector, text);
    /* A target forgotten during its own request still gets its reply: its
     * parts are then taken from the symbol again. */
    Target forgotten;
    forgotten.name = split_target(target, forgotten.boxpath);
    forgotten.self = target;
    return send(forgotten, selector, text);
}

bool DeviceCore::send(const Target &target, t_symbol *selector, const std::string &model_text)
{
    if (dead)
        return false;
    if (patcher == nullptr)
        return true;
    const std::string text = latin1 ? utf8_to_latin1(model_text) : model_text;
    /* The host's calls below check that patcher, box and owner are live objects. */
    t_object *box = jpatcher_find_box(patcher, target.boxpath.c_str());
    t_object *owner = box == nullptr ? nullptr : jbox_get_object(box);
    void *inst = nullptr;
    if (owner == nullptr || object_obex_lookup(owner, target.name, &inst) != ZEP_ERR_NONE ||
        inst == nullptr)
        return true;
    if (trace) {
        ojson j;
        j["message"] = selector->s_name;
        j["target"] = target.self->s_name;
        j["text"] = text;
        trace_line(j);
    }
    /* Nothing of target is read from here on: the message may forget it. */
    object_method_imp(inst, sym.api_sendmessage, const_cast<char *>(selector->s_name),
                      const_cast<char *>(text.c_str()), nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    return !dead;
}

/* Deliveries work on a copy of the observers, and observers is not looked
 * at once it is copied: nested requests made while a notification is
 * delivered may change the index.  A property has mostly one observer,
 * copied without an allocation. */
bool DeviceCore::deliver(const ObserverChain &observers, int id, t_symbol *prop, PropType type,
                         const std::string &text)
{
    const size_t n = observers.size;
    t_symbol *only = nullptr;
    std::vector<t_symbol *> many;
    t_symbol *const *targets = &only;
    if (n == 1) {
        only = observers.first->self;
    } else {
        many.reserve(n);
        for (const Target *t = observers.first; t != nullptr; t = t->obs_next)
            many.push_back(t->self);
        targets = many.data();
    }
    t_symbol *selector = sym.obs[static_cast<int>(type)];
    for (size_t i = 0; i < n; ++i) {
        t_symbol *s = targets[i];
        const Target *t = find_target(s);
        if (t == nullptr || t->obs_id != id || t->obs_prop != prop)
            continue;
        if (!send(*t, selector, text))
            return false;
    }
    return true;
}

bool DeviceCore::notify(int id, t_symbol *prop, PropType type, const std::string &text)
{
    auto it = observers_.find({id, prop});
    return it == observers_.end() || deliver(it->second, id, prop, type, text);
}

bool DeviceCore::notify(int id, const Property &p)
{
    auto it = observers_.find({id, p.sym});
    return it == observers_.end() ||
           deliver(it->second, id, p.sym, p.type, Model::format_notification(p));
}

bool DeviceCore::announce_moves()
{
    std::vector<std::pair<uint64_t, t_symbol *>> moved;
    for (auto &[s, t] : targets_) {
        if (!t.has_path)
            continue;
        int id = model->walk(0, t.path);
        if (id == t.path_id)
            continue;
        t.path_id = id;
        moved.emplace_back(t.seq, s);
    }
    std::sort(moved.begin(), moved.end());
    for (const auto &m : moved) {
        const Target *t = find_target(m.second);
        if (t == nullptr || !t->has_path)
            continue;
        if (!send(*t, sym.path_curr_id, std::to_string(t->path_id)))
            return false;
    }
    return true;
}

int DeviceCore::fail(t_symbol *request, const std::string &reason)
{
    // The reason names model text (UTF-8): the console gets it as messages are sent.
    error("device: %s: %s", request != nullptr ? request->s_name : "(none)",
          (latin1 ? utf8_to_latin1(reason) : reason).c_str());
    if (trace && !trace_open_.empty())
        trace_open_.back().reason = reason;
    return -1;
}

void DeviceCore::trace_line(const ojson &j)
{
    if (!latin1) {
        trace(j.dump(-1, ' ', false, ojson::error_handler_t::replace));
        return;
    }
    // The record's texts are what the module and the device exchanged: Latin-1.
    ojson utf8 = j;
    for (auto &field : utf8.items())
        if (field.value().is_string())
            field.value() = latin1_to_utf8(field.value().get<std::string>());
    trace(utf8.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

void DeviceCore::trace_request(t_symbol *target, t_symbol *name, const char *text)
{
    if (!trace)
        return;
    ojson j;
    j["request"] = name != nullptr ? name->s_name : "";
    j["target"] = target != nullptr ? target->s_name : "";
    j["text"] = text != nullptr ? text : "";
    j["seq"] = ++trace_seq_;
    trace_open_.push_back({trace_seq_, {}});
    if (locate) {
        std::string at = locate();
        if (!at.empty())
            j["at"] = at;
    }
    trace_line(j);
}

void DeviceCore::trace_result(const t_atom *rv)
{
    if (!trace)
        return;
    ojson j;
    long type = rv == nullptr ? ZEP_ATOM_NONE : atom_gettype(rv);
    if (type == ZEP_ATOM_LONG)
        j["result"] = atom_getlong(rv);
    else if (type == ZEP_ATOM_FLOAT)
        j["result"] = atom_getfloat(rv);
    else
        j["result"] = nullptr;
    if (!trace_open_.empty()) {
        OpenRequest &done = trace_open_.back();
        j["seq"] = done.seq;
        if (!done.reason.empty())
            j["reason"] = std::move(done.reason);
        trace_open_.pop_back();
    }
    trace_line(j);
}

} // namespace zhost
