/*
 * model.h -- the device's object model: objects with typed properties,
 * functions and children, found by id or by path words, loaded from JSON.
 *
 *     std::string err;
 *     auto model = zhost::Model::parse(text, "garden.json", err);   // null: err says why
 *     int id = model->walk(0, {"garden", "beds", "0"});            // 0: no such object
 *
 * Ids are given in document order from 1 (a root, then its children depth
 * first, then the next root); objects inserted later get fresh ids above
 * the highest so far, and ids are never reused.
 */
#ifndef ZHOST_MODEL_H
#define ZHOST_MODEL_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model_text.h"
#include "zepapi.h"

namespace zhost {

using ojson = nlohmann::ordered_json;

enum class PropType { Int, Float, String, List, Id, Dict };

/* "int", "float", "string", "list", "id", "dict". */
const char *prop_type_name(PropType t);
bool prop_type_from_name(const std::string &name, PropType &out);

struct Property {
    std::string name;
    t_symbol *sym = nullptr; /* gensym(name), interned once at load */
    PropType type = PropType::Int;
    ojson value; /* int64, double, string, array, int64 id, object */
};

struct Function {
    std::string name;
    std::vector<std::pair<size_t, ojson>> sets; /* property index, value of its type */
    bool has_output = false;
    std::string output; /* atom text sent as "obj_output" */
    bool has_return = false;
    ojson ret; /* the reply, as atom text */
};

struct Child {
    std::string name;
    bool is_list = false;
    std::vector<int> ids; /* a single child holds exactly one */
};

struct Object {
    int id = 0;
    int parent = 0; /* 0 for a root */
    std::string type;
    std::vector<Property> props;
    std::vector<Function> funcs;
    std::vector<Child> children;

    Property *find_prop(std::string_view name);
    const Function *find_func(std::string_view name) const;
    Child *find_child(std::string_view name);
};

class Model {
public:
    /* Null with err "NAME: PLACE: REASON" when text is not a valid model. */
    static std::unique_ptr<Model> parse(const std::string &text, const std::string &name,
                                        std::string &err);

    /* The object with this id, or null (never made, or removed). */
    Object *find(int id) const;

    /*
     * Follows words[from..] starting at object `start` (0: the top, where a
     * word names a root): a child name (and an index after a list child),
     * "up" for the parent, "id N" for object N.  0 when they lead nowhere.
     */
    int walk(int start, const Words &words, size_t from = 0) const;

    /* The canonical path of an object as plain words ("garden beds 1"). */
    std::string path_of(int id) const;

    /* Converts words (obj_set, outside changes) or a JSON value (model files) to type t.
     * Refused words leave out as it was, except for a dict (read, then refused). */
    bool value_from_words(PropType t, const Words &words, size_t from, ojson &out,
                          std::string &why) const;
    static bool value_from_json(PropType t, const ojson &in, ojson &out, std::string &why);

    /* A property's value as a reply (an id as "id N") and as a notification text. */
    static void format_reply(const Property &p, AtomText &out);
    static std::string format_notification(const Property &p);
    /* Any JSON value as reply words (a function's "return"). */
    static void format_json(const ojson &v, AtomText &out);
    /* "obs_int_val" ... "obs_dict_val" for the property's type. */
    static const char *notification_selector(PropType t);

    /*
     * Inserts `def` (an object as in a model file) as child `child` of
     * object `parent`: at `index` of a list child (a new child name makes a
     * list), or as a single child when index is -1.  False with err set.
     */
    bool insert(int parent, const std::string &child, int index, const ojson &def,
                std::string &err);
    /* Removes entry `index` of a list child, or a single child (index -1), with its subtree. */
    bool remove(int parent, const std::string &child, int index, std::string &err);

    Model();
    /* Highest id given so far. */
    int max_id() const { return static_cast<int>(objects_.size()) - 1; }
    /* Changes to the model's structure so far (inserts and removals): while
     * it stays the same, every path leads where it led. */
    uint64_t shape() const { return shape_; }

private:
    friend class ModelLoader;
    std::vector<std::unique_ptr<Object>> objects_; /* index = id; [0] and removed ids null */
    std::vector<std::pair<std::string, int>> roots_;
    uint64_t shape_ = 0;
};

} // namespace zhost

#endif
