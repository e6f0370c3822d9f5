/*
 * model_load.cpp -- reads object model files (and the objects that
 * device_insert adds) into a Model, refusing a bad one with
 * "NAME: PLACE: REASON", for example
 * "garden.json: roots.garden.properties.temperature: unknown property type \"real\"".
 *
 *     std::string err;
 *     auto model = zhost::Model::parse(text, "garden.json", err);
 */
#include <unordered_map>

#include "model.h"
#include "zhost/model_json.h"

namespace zhost {

namespace {

/* Root and child names are path words (a name may hold spaces) that cannot be taken for "id N" or "up". */
bool good_name(const std::string &n)
{
    return !n.empty() && n != "id" && n != "up" && n.find('"') == std::string::npos;
}

constexpr const char *kBadName = "bad name (empty, \"id\", \"up\" or with a double quote)";

/* A name of a root, child, property or function is read up to its first NUL
 * wherever a request names it: one holding a NUL could never be reached. */
bool has_nul(const std::string &n) { return n.find('\0') != std::string::npos; }

constexpr const char *kNulName = "bad name (with a NUL byte)";

/* Objects nest at most this deep through children, whatever made the
 * definition: a model file cannot nest them deeper. */
constexpr int kMaxObjectDepth = static_cast<int>(kModelMaxDepth / 2);

} // namespace

/* Builds objects with consecutive ids from a JSON def, in document order. */
class ModelLoader {
public:
    // parse starts at 1, because 0 stands for no object; insert starts at max_id() + 1, so an id
    // already given is not given again.
    ModelLoader(const Model &model, std::string name, int first_id)
        : model_(model), name_(std::move(name)), first_id_(first_id), next_id_(first_id)
    {}

    /* The object at `place`; its id, or 0 with the error set. */
    int object(const ojson &j, const std::string &place, int parent);
    /* Every id value names an object of the model or one made here. */
    bool check_ids();
    /* Moves the objects made into the model. */
    void commit(Model &m);
    const std::string &error() const { return err_; }

private:
    // Returns false so a bool method can refuse in one statement; the methods that return an id
    // write "fail(...), 0" instead. The place is built from JSON keys, which may hold a NUL, so it
    // is made visible before it goes into the message.
    bool fail(const std::string &place, const std::string &reason)
    {
        err_ = name_ + ": " + zep::visible_nul(place) + ": " + reason;
        return false;
    }
    // True means a key was refused and the error is set, the reverse of property() and function().
    // The caller must have checked that j is an object, since key() throws on the iterators of any
    // other JSON value.
    bool unknown_keys(const ojson &j, const std::string &place,
                      std::initializer_list<const char *> known);
    bool property(Object &o, const std::string &name, const ojson &def, const std::string &place);
    bool function(Object &o, const std::string &name, const ojson &def, const std::string &place);
    bool children(Object &o, const ojson &def, const std::string &place);
    /* The index of o's property `name`, o.props.size() when it has none. */
    size_t prop_index(const Object &o, const std::string &name);

    // Only read here, to look up ids; the model is changed through the argument of commit(), after
    // everything has passed.
    const Model &model_;
    std::string name_;
    int first_id_;
    int next_id_;
    int depth_ = 0;                             /* objects open in object() */
    std::vector<std::unique_ptr<Object>> made_; /* made_[i] has id first_id_ + i */
    // Each id value with the place to name if it is refused. They are kept until check_ids()
    // because a value may refer to an object that comes later in the document.
    std::vector<std::pair<std::string, int64_t>> id_refs_;
    std::string err_;
    const Object *indexed_ = nullptr; /* whose properties prop_names_ maps */
    std::unordered_map<std::string, size_t> prop_names_;
};

// The map is built at the first "set" of an object and kept until another object asks. It holds
// positions in o.props, so it would go stale if a property were added to o after that first call.
size_t ModelLoader::prop_index(const Object &o, const std::string &name)
{
    /* Properties all come before functions, so one map per object serves every "set". */
    if (indexed_ != &o) {
        indexed_ = &o;
        prop_names_.clear();
        for (size_t i = 0; i < o.props.size(); ++i)
            prop_names_.emplace(o.props[i].name, i);
    }
    auto it = prop_names_.find(name);
    return it == prop_names_.end() ? o.props.size() : it->second;
}

bool ModelLoader::unknown_keys(const ojson &j, const std::string &place,
                               std::initializer_list<const char *> known)
{
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char *k : known)
            ok = ok || it.key() == k;
        if (!ok)
            return !fail(place + "." + it.key(), "unknown key");
    }
    return false;
}

// Recurses through children(), which calls back here for each child. A failure at any depth sets
// the error once and travels up as 0; the objects made so far stay in made_ and never reach the
// model unless commit() is called.
int ModelLoader::object(const ojson &j, const std::string &place, int parent)
{
    if (!j.is_object())
        return fail(place, "not an object"), 0;
    if (depth_ >= kMaxObjectDepth)
        return fail(place,
                    "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels"),
               0;
    // Counts this object as open until the function returns by whichever path, so siblings do not
    // add to each other's depth.
    struct Open {
        int &depth;
        explicit Open(int &d) : depth(d) { ++depth; }
        ~Open() { --depth; }
    } open(depth_);
    // Stored before its children are read, so a parent gets a lower id than its children and
    // made_[i] keeps id first_id_ + i. The reference stays good while the recursion grows made_,
    // because the vector moves only the pointers, not the objects.
    made_.push_back(std::make_unique<Object>());
    Object &o = *made_.back();
    o.id = next_id_++;
    o.parent = parent;
    if (unknown_keys(j, place, {"type", "properties", "functions", "children"}))
        return 0;
    auto type = j.find("type");
    if (type == j.end())
        return fail(place, "missing \"type\""), 0;
    if (!type->is_string())
        return fail(place + ".type", "not a string"), 0;
    o.type = type->get<std::string>();
    // Properties are read first whatever the order of keys in the file: a function's "set" is
    // resolved against o.props, which must be complete by then.
    auto props = j.find("properties");
    if (props != j.end()) {
        if (!props->is_object())
            return fail(place + ".properties", "not an object"), 0;
        for (auto it = props->begin(); it != props->end(); ++it)
            if (!property(o, it.key(), it.value(), place + ".properties." + it.key()))
                return 0;
    }
    auto funcs = j.find("functions");
    if (funcs != j.end()) {
        if (!funcs->is_object())
            return fail(place + ".functions", "not an object"), 0;
        for (auto it = funcs->begin(); it != funcs->end(); ++it)
            if (!function(o, it.key(), it.value(), place + ".functions." + it.key()))
                return 0;
    }
    auto kids = j.find("children");
    if (kids != j.end() && !children(o, *kids, place + ".children"))
        return 0;
    return o.id;
}

bool ModelLoader::property(Object &o, const std::string &name, const ojson &def,
                           const std::string &place)
{
    if (has_nul(name))
        return fail(place, kNulName);
    if (!def.is_object())
        return fail(place, "not an object with \"type\" and \"value\"");
    if (unknown_keys(def, place, {"type", "value"}))
        return false;
    auto type = def.find("type");
    if (type == def.end())
        return fail(place, "missing \"type\"");
    Property p;
    // The is_string() test has to come first, as get<std::string>() throws on another JSON type.
    // dump() writes the offending value as JSON, so a string shows with its quotes and a number
    // without.
    if (!type->is_string() || !prop_type_from_name(type->get<std::string>(), p.type))
        return fail(place, "unknown property type " + type->dump());
    auto value = def.find("value");
    std::string why;
    if (value == def.end()) {
        // Indexed by PropType, so the entries must stay in the order of the enum: Int, Float,
        // String, List, Id, Dict. A missing value for an Id becomes 0, which check_ids() accepts
        // as no object.
        static const ojson defaults[] = {0, 0.0, "", ojson::array(), 0, ojson::object()};
        p.value = defaults[static_cast<int>(p.type)];
    } else if (!Model::value_from_json(p.type, *value, p.value, why)) {
        return fail(place + ".value", why);
    }
    if (p.type == PropType::Id)
        id_refs_.emplace_back(place + ".value", p.value.get<int64_t>());
    p.name = name;
    // gensym reads a C string and stops at the first NUL; the check at the top of this function
    // makes sure the symbol is the whole name.
    p.sym = gensym(name.c_str());
    if (p.sym == nullptr)
        return fail(place, "out of memory");
    o.props.push_back(std::move(p));
    return true;
}

bool ModelLoader::function(Object &o, const std::string &name, const ojson &def,
                           const std::string &place)
{
    if (has_nul(name))
        return fail(place, kNulName);
    if (!def.is_object())
        return fail(place, "not an object");
    if (unknown_keys(def, place, {"set", "output", "return"}))
        return false;
    Function f;
    f.name = name;
    auto set = def.find("set");
    if (set != def.end()) {
        if (!set->is_object())
            return fail(place + ".set", "not an object");
        for (auto it = set->begin(); it != set->end(); ++it) {
            std::string at = place + ".set." + it.key();
            // The size of o.props serves as "not found", being one past the last valid index.
            size_t i = prop_index(o, it.key());
            if (i == o.props.size())
                return fail(at, "no such property");
            ojson v;
            std::string why;
            // Converted to the property's own type now, so a value that does not fit refuses the
            // whole definition at load rather than when the function is called.
            if (!Model::value_from_json(o.props[i].type, it.value(), v, why))
                return fail(at, why);
            if (o.props[i].type == PropType::Id)
                id_refs_.emplace_back(at, v.get<int64_t>());
            // Holds the property's index, not its name, so the order of o.props must not change
            // once functions are read.
            f.sets.emplace_back(i, std::move(v));
        }
    }
    auto output = def.find("output");
    if (output != def.end()) {
        if (!output->is_string())
            return fail(place + ".output", "not a string");
        f.has_output = true;
        f.output = output->get<std::string>();
    }
    auto ret = def.find("return");
    // "return": null counts as having no return: has_return stays false.
    if (ret != def.end() && !ret->is_null()) {
        f.has_return = true;
        f.ret = *ret;
    }
    o.funcs.push_back(std::move(f));
    return true;
}

bool ModelLoader::children(Object &o, const ojson &def, const std::string &place)
{
    if (!def.is_object())
        return fail(place, "not an object");
    for (auto it = def.begin(); it != def.end(); ++it) {
        std::string at = place + "." + it.key();
        if (has_nul(it.key()))
            return fail(at, kNulName);
        if (!good_name(it.key()))
            return fail(at, kBadName);
        Child c;
        c.name = it.key();
        const ojson &v = it.value();
        if (v.is_object()) {
            // A 0 from object() already comes with its error and full place, so it is passed on
            // without another fail(), which would overwrite the message.
            int id = object(v, at, o.id);
            if (id == 0)
                return false;
            c.ids.push_back(id);
        } else if (v.is_array()) {
            // An empty array still makes a list child, with no ids, into which insert() can later
            // put an entry at index 0.
            c.is_list = true;
            for (size_t i = 0; i < v.size(); ++i) {
                std::string entry = at + "." + std::to_string(i);
                if (!v[i].is_object())
                    return fail(entry, "bad child: a list child holds objects only");
                int id = object(v[i], entry, o.id);
                if (id == 0)
                    return false;
                c.ids.push_back(id);
            }
        } else {
            return fail(at, "bad child: not an object or a list of objects");
        }
        o.children.push_back(std::move(c));
    }
    return true;
}

// Call it after all objects are read, when next_id_ is final. With a highest id of 7 in the model
// and two objects made, first_id_ is 8 and next_id_ is 10, so 8 and 9 count as made and lower ids
// are looked up in the model.
bool ModelLoader::check_ids()
{
    for (const auto &[place, id] : id_refs_) {
        bool made = id >= first_id_ && id < next_id_;
        // The range test precedes the cast: 4294967297 narrowed to 32 bits would become 1 and
        // could match an unrelated object.
        if (id != 0 && !made && (id > INT32_MAX || model_.find(static_cast<int>(id)) == nullptr))
            return fail(place, "no object with id " + std::to_string(id));
    }
    return true;
}

void ModelLoader::commit(Model &m)
{
    // Grows the table to one slot per id, index 0 included, so max_id() becomes next_id_ - 1.
    // Existing objects keep their slots and their addresses.
    m.objects_.resize(static_cast<size_t>(next_id_));
    for (auto &o : made_)
        m.objects_[static_cast<size_t>(o->id)] = std::move(o);
    made_.clear();
}

std::unique_ptr<Model> Model::parse(const std::string &text, const std::string &name,
                                    std::string &err)
{
    ojson doc;
    if (!read_model_json(text, name, doc, err))
        return nullptr;
    if (!doc.is_object())
        return err = name + ": top level: not an object", nullptr;
    auto m = std::make_unique<Model>();
    ModelLoader loader(*m, name, 1);
    auto roots = doc.find("roots");
    if (roots == doc.end())
        return err = name + ": roots: missing", nullptr;
    if (!roots->is_object())
        return err = name + ": roots: not an object", nullptr;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "roots")
            return err = name + ": " + it.key() + ": unknown key", nullptr;
    for (auto it = roots->begin(); it != roots->end(); ++it) {
        std::string place = "roots." + it.key();
        if (has_nul(it.key()))
            return err = name + ": " + zep::visible_nul(place) + ": " + kNulName, nullptr;
        if (!good_name(it.key()))
            return err = name + ": " + place + ": " + kBadName, nullptr;
        int id = loader.object(it.value(), place, 0);
        if (id == 0)
            return err = loader.error(), nullptr;
        // Recorded before the objects are committed; a later failure drops the whole model, so no
        // root is left naming a missing object.
        m->roots_.emplace_back(it.key(), id);
    }
    if (!loader.check_ids())
        return err = loader.error(), nullptr;
    loader.commit(*m);
    return m;
}

// Everything that can be refused is checked before the first change, so a refused insert leaves
// objects, children and shape as they were.
bool Model::insert(int parent, const std::string &child, int index, const ojson &def,
                   std::string &err)
{
    Object *p = find(parent);
    if (p == nullptr)
        return err = "no object with id " + std::to_string(parent), false;
    Child *c = p->find_child(child);
    // Only a new name is checked; one that find_child() found is in the model already.
    if (c == nullptr && has_nul(child))
        return err = "\"" + zep::visible_nul(child) + "\": " + kNulName, false;
    if (c == nullptr && !good_name(child))
        return err = "\"" + child + "\": " + kBadName, false;
    if (c != nullptr && !c->is_list)
        return err = "\"" + child + "\" is a single child that is there already", false;
    size_t size = c == nullptr ? 0 : c->ids.size();
    if (c != nullptr && index < 0)
        return err = "\"" + child + "\" is a list child: give an index", false;
    // An index equal to the size appends: a list of 3 takes 0 to 3. A new child has size 0, so it
    // takes 0, which makes a list, or -1, which makes a single child.
    if (index < -1 || (index >= 0 && static_cast<size_t>(index) > size))
        return err = "index " + std::to_string(index) + " out of range for \"" + child + "\"",
               false;
    ModelLoader loader(*this, "insert", max_id() + 1);
    int id = loader.object(def, child, parent);
    if (id == 0 || !loader.check_ids())
        return err = loader.error(), false;
    // p and c stay valid across this, since growing the table moves the pointers to objects and
    // not the objects themselves.
    loader.commit(*this);
    // Later entries shift up by one: ids 4, 6 with 9 inserted at index 1 become 4, 9, 6, so the
    // path that led to 6 now leads to 9.
    if (c != nullptr)
        c->ids.insert(c->ids.begin() + index, id);
    else
        p->children.push_back(Child{child, index >= 0, {id}});
    // Tells holders of a resolved path that it may now lead elsewhere; it is reached only when the
    // insert succeeded.
    ++shape_;
    return true;
}

} // namespace zhost
