/*
 * device_requests.cpp -- what the device does for each request name it
 * answers over "api_handlemessage": the path side (path_*), the object side
 * (obj_*), the observer side (obs_*) and "free".
 *
 *     RequestFn fn = zhost::find_request(gensym("obj_get"));
 *     int result = fn(core, core.target(target), gensym("obj_get"), words);   // 0: done, -1: failed
 *
 * Replies go back with the request name as selector.  A handler changes the
 * state first and builds every text it will send, then sends: the
 * notifications a request causes before its reply.  Nested requests may run
 * during any send, so no reference into the state is kept across one, and a
 * handler stops when the device died meanwhile.
 */
#include <unordered_map>

#include "device_core.h"

namespace zhost {

namespace {

constexpr int kDied = -1; /* the device was freed during the request */

std::string in_quotes(const std::string &s) { return "\"" + s + "\""; }

/* The object a side points at, or null after a console line. */
Object *side_object(DeviceCore &core, t_symbol *name, int id, const char *side)
{
    Object *o = core.model->find(id);
    if (o == nullptr) {
        core.fail(name, id == 0 ? std::string("no ") + side + " object"
                                : "no object with id " + std::to_string(id));
    }
    return o;
}

Object *object_side(DeviceCore &core, const Target &t, t_symbol *name)
{
    return side_object(core, name, t.obj_id, "current");
}

/* The object the path side leads to now, or null after a console line. */
Object *path_object(DeviceCore &core, Target &t, t_symbol *name)
{
    if (!t.has_path)
        return core.fail(name, "no path set"), nullptr;
    Object *o = core.model->find(t.path_id);
    if (o == nullptr)
        core.fail(name, "nothing at path " + in_quotes(join_words(t.path)));
    return o;
}

/* Sends "path_orig_id N" then "path_curr_id N" to the path side. */
bool send_path_ids(DeviceCore &core, const Target &t, int id)
{
    std::string text = std::to_string(id);
    t_symbol *target = t.self;
    uint64_t mark = core.forgets(); /* the first send may forget t */
    return core.send(t, core.sym.path_orig_id, text) &&
           core.send(t, target, mark, core.sym.path_curr_id, text);
}

int path_set_path(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    t.has_path = !words.empty();
    t.path = words;
    t.path_id = words.empty() ? 0 : core.model->walk(0, words);
    int id = t.path_id;
    int result = 0;
    if (!words.empty() && id == 0)
        result = core.fail(name, "nothing at path " + in_quotes(join_words(words)));
    return send_path_ids(core, t, id) ? result : kDied;
}

int path_goto(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    Object *from = path_object(core, t, name);
    if (from == nullptr)
        return -1;
    int id = core.model->walk(from->id, words);
    if (id == 0)
        return core.fail(name, "nothing at " + in_quotes(join_words(words)) + " from " +
                                   in_quotes(core.model->path_of(from->id)));
    split_words(core.model->path_of(id).c_str(), t.path);
    t.path_id = id;
    return send_path_ids(core, t, id) ? 0 : kDied;
}

int path_get_count(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    /* The name comes as it is, unquoted: a name with spaces is several words,
     * joined again (most names are one word, taken as it is). */
    std::string joined;
    std::string_view child = words.size() == 1 ? std::string_view(words[0])
                                               : std::string_view(joined = join_words(words));
    if (child.empty())
        return core.fail(name, "no child name");
    Object *o = path_object(core, t, name);
    if (o == nullptr)
        return -1;
    const Child *c = o->find_child(child);
    int64_t n = c == nullptr ? 0 : static_cast<int64_t>(c->ids.size());
    if (!core.send(t, name, AtomText().word(child).number(n).take()))
        return kDied;
    if (c == nullptr)
        return core.fail(name, in_quotes(core.model->path_of(o->id)) + " has no child " +
                                   in_quotes(std::string(child)));
    return 0;
}

int path_get_children(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    Object *o = path_object(core, t, name);
    if (o == nullptr)
        return -1;
    AtomText reply;
    for (const Child &c : o->children)
        reply.word(c.name);
    return core.send(t, name, reply.str()) ? 0 : kDied;
}

/* "N" or "id N", N from 0; -1 when the words are no id. */
int64_t id_of(const Words &words)
{
    int64_t n = -1;
    size_t at = words.size() == 2 && words[0] == "id" ? 1 : 0;
    if (words.size() != at + 1 || !parse_integer(words[at], n) || n < 0 || n > INT32_MAX)
        return -1;
    return n;
}

int set_side_id(DeviceCore &core, Target &t, t_symbol *name, const Words &words, bool obs)
{
    int64_t n = id_of(words);
    if (n < 0)
        return core.fail(name, "not an id: " + in_quotes(join_words(words)));
    int id = static_cast<int>(n);
    if (obs)
        core.observe(t.self, id, t.obs_prop);
    else
        t.obj_id = id;
    if (id != 0 && core.model->find(id) == nullptr)
        return core.fail(name, "no object with id " + std::to_string(id));
    return 0;
}

int obj_set_id(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    return set_side_id(core, t, name, words, false);
}

int obs_set_id(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    return set_side_id(core, t, name, words, true);
}

int obj_get_id(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    return core.send(t, name, AtomText().number(int64_t{t.obj_id}).take()) ? 0 : kDied;
}

int obj_get_path(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    return core.send(t, name, core.model->path_of(o->id)) ? 0 : kDied;
}

int obj_get_type(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    return core.send(t, name, AtomText().word(o->type).take()) ? 0 : kDied;
}

/* "id 1 type Garden children beds 2 shed 1 properties name string ... functions water ..." */
int obj_get_info(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    AtomText info;
    info.raw("id").number(int64_t{o->id}).raw("type").word(o->type).raw("children");
    for (const Child &c : o->children)
        info.word(c.name).number(static_cast<int64_t>(c.ids.size()));
    info.raw("properties");
    for (const Property &p : o->props)
        info.word(p.name).raw(prop_type_name(p.type));
    info.raw("functions");
    for (const Function &f : o->funcs)
        info.word(f.name);
    return core.send(t, name, info.str()) ? 0 : kDied;
}

int obj_get(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    if (words.empty())
        return core.fail(name, "no property name");
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    AtomText reply;
    if (const Property *p = o->find_prop(words[0])) {
        Model::format_reply(*p, reply);
    } else if (const Child *c = o->find_child(words[0])) {
        for (int id : c->ids)
            reply.raw("id").number(int64_t{id});
    } else {
        return core.fail(name, in_quotes(core.model->path_of(o->id)) +
                                   " has no property or child " + in_quotes(words[0]));
    }
    return core.send(t, name, reply.str()) ? 0 : kDied;
}

int obj_set(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    if (words.empty())
        return core.fail(name, "no property name");
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    Property *p = o->find_prop(words[0]);
    if (p == nullptr)
        return core.fail(name, in_quotes(core.model->path_of(o->id)) + " has no property " +
                                   in_quotes(words[0]));
    ojson value;
    std::string why;
    if (!core.model->value_from_words(p->type, words, 1, value, why))
        return core.fail(name, in_quotes(words[0]) + ": " + why);
    p->value = std::move(value);
    AtomText reply;
    Model::format_reply(*p, reply);
    t_symbol *target = t.self;
    uint64_t mark = core.forgets(); /* the notifications may forget t */
    /* Only a string's and an id's notification texts differ from their replies. */
    bool same_text = p->type != PropType::String && p->type != PropType::Id;
    if (!(same_text ? core.notify(o->id, p->sym, p->type, reply.str()) : core.notify(o->id, *p)))
        return kDied;
    return core.send(t, target, mark, name, reply.str()) ? 0 : kDied;
}

/* Runs function F: its "set" entries, then its output, then its return value. */
int obj_call(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    if (words.empty())
        return core.fail(name, "no function name");
    Object *o = object_side(core, t, name);
    if (o == nullptr)
        return -1;
    const Function *f = o->find_func(words[0]);
    if (f == nullptr)
        return core.fail(name, in_quotes(core.model->path_of(o->id)) + " has no function " +
                                   in_quotes(words[0]));
    struct Note {
        t_symbol *prop;
        PropType type;
        std::string text;
    };
    std::vector<Note> notes;
    for (const auto &[index, value] : f->sets) {
        Property &p = o->props[index];
        p.value = value;
        notes.push_back({p.sym, p.type, Model::format_notification(p)});
    }
    int id = o->id;
    t_symbol *target = t.self;
    uint64_t mark = core.forgets(); /* the notifications and the output may forget t */
    bool has_output = f->has_output;
    std::string output = f->output;
    bool has_return = f->has_return;
    AtomText ret;
    if (has_return)
        Model::format_json(f->ret, ret);
    for (const Note &n : notes)
        if (!core.notify(id, n.prop, n.type, n.text))
            return kDied;
    if (has_output && !core.send(t, target, mark, core.sym.obj_output, output))
        return kDied;
    if (has_return && !core.send(t, target, mark, name, ret.str()))
        return kDied;
    return 0;
}

int obs_set_prop(DeviceCore &core, Target &t, t_symbol *name, const Words &words)
{
    std::string prop_name = join_words(words);
    int id = t.obs_id;
    Object *o = core.model->find(id);
    const Property *p = o == nullptr ? nullptr : o->find_prop(prop_name);
    t_symbol *prop = prop_name.empty() ? nullptr
                     : p != nullptr    ? p->sym
                                       : gensym(prop_name.c_str());
    core.observe(t.self, id, prop);
    if (prop == nullptr)
        return 0;
    if (side_object(core, name, id, "observed") == nullptr)
        return -1;
    if (p == nullptr)
        return core.fail(name, in_quotes(core.model->path_of(id)) + " has no property " +
                                   in_quotes(prop_name));
    return core.send(t, core.sym.obs[static_cast<int>(p->type)], Model::format_notification(*p))
               ? 0
               : kDied;
}

int obs_get_prop(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    return core.send(t, name, t.obs_word) ? 0 : kDied;
}

int obs_get_type(DeviceCore &core, Target &t, t_symbol *name, const Words &)
{
    if (t.obs_prop == nullptr)
        return core.send(t, name, "") ? 0 : kDied;
    t_symbol *prop = t.obs_prop;
    Object *o = side_object(core, name, t.obs_id, "observed");
    if (o == nullptr)
        return -1;
    const Property *p = o->find_prop(prop->s_name);
    if (p == nullptr)
        return core.fail(name, in_quotes(core.model->path_of(o->id)) + " has no property " +
                                   in_quotes(prop->s_name));
    return core.send(t, name, prop_type_name(p->type)) ? 0 : kDied;
}

int free_target(DeviceCore &core, Target &t, t_symbol *, const Words &)
{
    core.forget(t.self);
    return 0;
}

} // namespace

RequestFn find_request(t_symbol *name)
{
    static const std::unordered_map<t_symbol *, RequestFn> table = [] {
        const std::pair<const char *, RequestFn> entries[] = {
            {"path_set_path", path_set_path},
            {"path_goto", path_goto},
            {"path_get_count", path_get_count},
            {"path_get_children", path_get_children},
            {"obj_set_id", obj_set_id},
            {"obs_set_id", obs_set_id},
            {"obj_get_id", obj_get_id},
            {"obj_get_path", obj_get_path},
            {"obj_get_type", obj_get_type},
            {"obj_get_info", obj_get_info},
            {"obj_get", obj_get},
            {"obj_set", obj_set},
            {"obj_call", obj_call},
            {"obs_set_prop", obs_set_prop},
            {"obs_get_prop", obs_get_prop},
            {"obs_get_type", obs_get_type},
            {"free", free_target},
        };
        std::unordered_map<t_symbol *, RequestFn> t;
        for (const auto &[n, fn] : entries)
            t.emplace(gensym(n), fn);
        return t;
    }();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

} // namespace zhost
