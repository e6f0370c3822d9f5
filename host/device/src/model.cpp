/*
 * model.cpp -- finding objects by id and by path words, converting values
 * to and from atom text, and changing the model's structure.
 *
 *     int id = model.walk(0, words);                  // "garden beds 0" -> 2
 *     zhost::AtomText t; zhost::Model::format_reply(*model.find(id)->find_prop("crop"), t);
 */
#include "model.h"
#include "zhost/model_json.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace zhost {

namespace {

// Both tables are indexed by the integer value of a PropType, so their entries must stand in the
// enum's order. A new type needs an entry in each table, and the loop bound in prop_type_from_name
// raised with them.
constexpr const char *kTypeNames[] = {"int", "float", "string", "list", "id", "dict"};
constexpr const char *kSelectors[] = {"obs_int_val",  "obs_float_val", "obs_string_val",
                                      "obs_list_val", "obs_id_val",    "obs_dict_val"};

std::string wrong_type(PropType t)
{
    return std::string("value of the wrong type (") + prop_type_name(t) + " expected)";
}

/* A dict as one word: its JSON in double quotes, its own quotes as "&quot;". */
void dict_word(const ojson &v, AtomText &out)
{
    std::string json;
    zep::write_json(v, json);
    std::string s = "\"";
    append_entity_quoted(s, json);
    s.push_back('"');
    out.raw(s);
}

// Linear search in which the first match wins. The result points into the vector, so adding or
// erasing an item may leave it dangling. The callers' key functions return a reference, which
// spares a string copy per item.
template <class T, class F>
T *find_named(std::vector<T> &items, std::string_view name, F &&key)
{
    for (auto &item : items)
        if (key(item) == name)
            return &item;
    return nullptr;
}

} // namespace

const char *prop_type_name(PropType t) { return kTypeNames[static_cast<int>(t)]; }

// On false, out keeps the value it had.
bool prop_type_from_name(const std::string &name, PropType &out)
{
    for (int i = 0; i < 6; ++i)
        if (name == kTypeNames[i])
            return out = static_cast<PropType>(i), true;
    return false;
}

const char *Model::notification_selector(PropType t) { return kSelectors[static_cast<int>(t)]; }

Property *Object::find_prop(std::string_view name)
{
    return find_named(props, name, [](const Property &p) -> const std::string & { return p.name; });
}

// Has its own loop because find_named takes a non-const vector, which the const funcs here cannot
// bind to.
const Function *Object::find_func(std::string_view name) const
{
    for (const auto &f : funcs)
        if (f.name == name)
            return &f;
    return nullptr;
}

Child *Object::find_child(std::string_view name)
{
    return find_named(children, name, [](const Child &c) -> const std::string & { return c.name; });
}

// Slot 0 is made at once and stays empty: ids index objects_ directly, and id 0 stands for no
// object.
Model::Model() : objects_(1) {}

Object *Model::find(int id) const
{
    // The sign is tested before the cast, since a negative id would turn into a huge index. An id
    // whose object was removed passes this test and gives null from its empty slot.
    if (id <= 0 || static_cast<size_t>(id) >= objects_.size())
        return nullptr;
    return objects_[static_cast<size_t>(id)].get();
}

namespace {

/*
 * How many words from w[i] spell name: a name with spaces in it is one
 * quoted word or several words in a row.  0 when they do not.
 */
size_t spells(const std::string &name, const Words &w, size_t i)
{
    // pos is how much of name is matched so far. For "left bed" against the words left, bed, 0:
    // "left" brings pos to 4, the space to 5, "bed" to 8, the full length, so the result is 2. The
    // single word "left bed" gives 1.
    size_t pos = 0;
    for (size_t k = 0; i + k < w.size(); ++k) {
        const std::string &word = w[i + k];
        if (std::string_view(name).substr(pos, word.size()) != word)
            return 0; /* inline, no call */
        pos += word.size();
        if (pos == name.size())
            return k + 1;
        // A word has to end where the name has a space; "le" does not match the start of "left
        // bed".
        if (name[pos] != ' ')
            return 0;
        ++pos;
    }
    return 0;
}

/* The longest of the names that w[i..] starts with: its index and word count. */
template <class Names, class NameOf>
std::pair<size_t, size_t> longest_match(const Names &names, NameOf &&name_of, const Words &w,
                                        size_t i)
{
    // A count of 0 means no match, and the index is then one past the end, so callers test the
    // count before they use the index.
    std::pair<size_t, size_t> best{names.size(), 0};
    size_t best_len = 0;
    for (size_t n = 0; n < names.size(); ++n) {
        const std::string &name = name_of(names[n]);
        size_t k = spells(name, w, i);
        // Length decides, not order: with children "bed" and "bed 2", the words bed 2 take the
        // child "bed 2" rather than item 2 of "bed". On a tie the earlier name stays, and an empty
        // name cannot win.
        if (k > 0 && name.size() > best_len)
            best = {n, k}, best_len = name.size();
    }
    return best;
}

} // namespace

int Model::walk(int start, const Words &words, size_t from) const
{
    // Start 0 means above the roots, where the next word must be a root's name or an "id N" step.
    // With no words left to walk, start itself is the result.
    if (start != 0 && find(start) == nullptr)
        return 0;
    int cur = start;
    for (size_t i = from; i < words.size();) {
        std::string_view w = words[i]; /* compared with "id" and "up" without a call */
        int64_t n = 0;
        // Tested before names, so "id 5" jumps to object 5 from anywhere, even where a child is
        // called "id". Without an integer after it, "id" is looked up as an ordinary name.
        if (w == "id" && i + 1 < words.size() && parse_integer(words[i + 1], n)) {
            // Keeps the cast to int lossless; whether the object exists is checked at the end of
            // the loop body.
            if (n <= 0 || n > INT32_MAX)
                return 0;
            cur = static_cast<int>(n);
            i += 2;
        } else if (w == "up" && cur != 0) {
            // cur names a present object here, which the checks on start and on each step ensure.
            // A root's parent is 0, so going up from a root fails instead of returning to the top.
            cur = find(cur)->parent;
            if (cur == 0)
                return 0;
            ++i;
        } else if (cur == 0) {
            auto [r, k] = longest_match(
                roots_, [](const auto &r) -> const std::string & { return r.first; }, words, i);
            if (k == 0)
                return 0;
            cur = roots_[r].second;
            i += k;
        } else {
            const auto &kids = find(cur)->children;
            auto [c, k] = longest_match(
                kids, [](const Child &c) -> const std::string & { return c.name; }, words, i);
            if (k == 0)
                return 0;
            i += k;
            if (!kids[c].is_list) {
                // This continue skips the existence check below, so a single child must hold the
                // id of a present object. remove keeps to that by dropping the whole child entry
                // along with its object.
                cur = kids[c].ids.front();
                continue;
            }
            // A list child needs its index as the next word: "garden beds" alone leads nowhere,
            // "garden beds 0" to the first bed.
            if (i >= words.size() || !parse_integer(words[i], n) || n < 0 ||
                static_cast<uint64_t>(n) >= kids[c].ids.size())
                return 0;
            cur = kids[c].ids[static_cast<size_t>(n)];
            ++i;
        }
        if (find(cur) == nullptr)
            return 0;
    }
    return cur;
}

/* Built from the object up to its root with every step written backwards,
 * then turned around once: no list of steps to keep and join. */
std::string Model::path_of(int id) const
{
    std::string s;
    // Appends one step in reverse; index -1 means the step has no index. For "garden beds 0" the
    // string grows to "0 sdeb", then to "0 sdeb nedrag", and the final reverse puts it right.
    auto step = [&s](const std::string &name, ptrdiff_t index) {
        if (!s.empty())
            s.push_back(' ');
        if (index >= 0) {
            char buf[24];
            char *end = std::to_chars(buf, buf + sizeof buf, index).ptr;
            // The digits go in backwards too, so that index 12 is stored as "21" and reads 12
            // after the final reverse.
            s.append(std::make_reverse_iterator(end), std::make_reverse_iterator(buf));
            s.push_back(' ');
        }
        s.append(name.rbegin(), name.rend());
    };
    // An unknown id skips the loop and gives an empty path.
    for (const Object *o = find(id); o != nullptr; o = find(o->parent)) {
        if (o->parent == 0) {
            for (const auto &r : roots_)
                if (r.second == o->id)
                    step(r.first, -1);
            break;
        }
        // The index is the object's present position in the list, so the path of a later item
        // changes when an earlier one is removed.
        for (const Child &c : find(o->parent)->children) {
            auto at = std::find(c.ids.begin(), c.ids.end(), o->id);
            if (at == c.ids.end())
                continue;
            step(c.name, c.is_list ? at - c.ids.begin() : -1);
            break;
        }
    }
    std::reverse(s.begin(), s.end());
    return s;
}

bool Model::value_from_json(PropType t, const ojson &in, ojson &out, std::string &why)
{
    switch (t) {
    case PropType::Int:
    case PropType::Id:
        // An unsigned number above INT64_MAX counts as an integer in JSON but does not fit
        // int64_t, so it is refused before any get. A number written 4.0 is a float and is refused
        // as well.
        if (!in.is_number_integer() || (in.is_number_unsigned() && in.get<uint64_t>() > INT64_MAX))
            return why = wrong_type(t), false;
        // Checks the range only; value_from_words also requires that an id other than 0 names an
        // object.
        if (t == PropType::Id && (in.get<int64_t>() < 0 || in.get<int64_t>() > INT32_MAX))
            return why = "not an id (a number from 0)", false;
        out = in.get<int64_t>();
        return true;
    case PropType::Float:
        if (!in.is_number())
            return why = wrong_type(t), false;
        // An integer is accepted and stored as a double.
        out = in.get<double>();
        return true;
    case PropType::String:
        if (!in.is_string())
            return why = wrong_type(t), false;
        out = in;
        return true;
    case PropType::List:
        if (!in.is_array())
            return why = wrong_type(t), false;
        // Elements may not be nested: one array, object, boolean or null inside refuses the whole
        // list.
        for (const auto &e : in)
            if (!e.is_number() && !e.is_string())
                return why = "value of the wrong type (list of numbers and strings expected)",
                       false;
        out = in;
        return true;
    case PropType::Dict:
        if (!in.is_object())
            return why = wrong_type(t), false;
        out = in;
        return true;
    }
    return false;
}

bool Model::value_from_words(PropType t, const Words &words, size_t from, ojson &out,
                             std::string &why) const
{
    size_t n = from < words.size() ? words.size() - from : 0;
    // Null when no words are left, so each case below tests n before it reads *first.
    const std::string *first = n > 0 ? &words[from] : nullptr;
    int64_t i = 0;
    double d = 0;
    switch (t) {
    case PropType::Int:
        if (n != 1 || !parse_integer(*first, i))
            return why = "one integer expected", false;
        out = i;
        return true;
    case PropType::Float:
        if (n != 1 || !parse_number(*first, d))
            return why = "one number expected", false;
        out = d;
        return true;
    case PropType::String:
        out = join_words(words, from);
        return true;
    case PropType::List:
        out = ojson::array();
        // Integers are tried first, so a word that parses as one is stored as an integer and not
        // as a double. What is no number stays text, and no words at all make an empty list.
        for (size_t k = from; k < words.size(); ++k) {
            if (parse_integer(words[k], i))
                out.push_back(i);
            else if (parse_number(words[k], d))
                out.push_back(d);
            else
                out.push_back(words[k]);
        }
        return true;
    case PropType::Id: {
        const std::string *num = n == 2 && *first == "id" ? &words[from + 1] : first;
        // num differs from first only for the two-word form "id N". Any other count than one is
        // refused here, before *num is read, which also covers the null for no words.
        if ((n != 1 && num == first) || !parse_integer(*num, i) || i < 0 || i > INT32_MAX)
            return why = "an id expected (\"id N\" or N)", false;
        // 0 is accepted as "no object".
        if (i != 0 && find(static_cast<int>(i)) == nullptr)
            return why = "no object with id " + std::to_string(i), false;
        out = i;
        return true;
    }
    case PropType::Dict:
        // JSON with spaces arrives as several words and is joined again first. out may already be
        // overwritten when this case fails, which is why obj_set converts into a local value and
        // moves it into the property only on success.
        if (std::string err; !read_model_json(join_words(words, from), "", out, err))
            return why = "a JSON object expected (" + err + ")", false;
        if (!out.is_object())
            return why = "a JSON object expected", false;
        return true;
    }
    return false;
}

void Model::format_json(const ojson &v, AtomText &out)
{
    // The order matters: is_number also holds for integers, so they are taken first to print
    // without passing through a double. Arrays are flattened, [1,[2,3]] giving the three numbers 1
    // 2 3, and null adds nothing.
    if (v.is_string())
        out.word(v.get_ref<const std::string &>());
    else if (v.is_boolean())
        out.number(int64_t{v.get<bool>() ? 1 : 0});
    else if (v.is_number_integer())
        out.number(v.get<int64_t>());
    else if (v.is_number())
        out.number(v.get<double>());
    else if (v.is_array())
        for (const auto &e : v)
            format_json(e, out);
    else if (v.is_object())
        dict_word(v, out);
}

void Model::format_reply(const Property &p, AtomText &out)
{
    // Goes by the declared type where the JSON alone does not tell: an id is stored as a plain
    // integer and needs its "id" prefix.
    switch (p.type) {
    case PropType::Id:
        out.raw("id").number(p.value.get<int64_t>());
        return;
    case PropType::Dict:
        dict_word(p.value, out);
        return;
    case PropType::Float:
        out.number(p.value.get<double>());
        return;
    default:
        format_json(p.value, out);
    }
}

std::string Model::format_notification(const Property &p)
{
    AtomText t;
    if (p.type == PropType::String)
        return p.value.get<std::string>();
    /* The text format_reply gives, written straight into the result. */
    if (p.type == PropType::Float)
        return format_float(p.value.get<double>());
    // The bare number, where format_reply writes "id N". obj_set reuses its reply text as the
    // notification for types other than String and Id, so a further difference made here has to be
    // reflected there.
    if (p.type == PropType::Id)
        return t.number(p.value.get<int64_t>()).take();
    format_reply(p, t);
    return t.take();
}

bool Model::remove(int parent, const std::string &child, int index, std::string &err)
{
    // Every check that can fail comes before the first erase, so a failed call leaves the model
    // and shape_ as they were.
    Object *p = find(parent);
    if (p == nullptr)
        return err = "no object with id " + std::to_string(parent), false;
    Child *c = p->find_child(child);
    if (c == nullptr)
        return err = "no child \"" + child + "\"", false;
    int id = 0;
    if (c->is_list) {
        if (index < 0 || static_cast<size_t>(index) >= c->ids.size())
            return err = "index " + std::to_string(index) + " out of range for \"" + child + "\"",
                   false;
        id = c->ids[static_cast<size_t>(index)];
        // Later items move down by one index. A list that loses its last item stays as a child
        // with no ids.
        c->ids.erase(c->ids.begin() + index);
    } else {
        if (index != -1)
            return err = "\"" + child + "\" is a single child: give the index -1", false;
        // The id is read before the erase, after which c no longer points at this child.
        id = c->ids.front();
        p->children.erase(p->children.begin() + (c - p->children.data()));
    }
    // Collects the object and everything below it, level by level. The loop goes by index because
    // doomed grows, and may move in memory, while it runs.
    std::vector<int> doomed{id};
    for (size_t k = 0; k < doomed.size(); ++k)
        for (const Child &sub : find(doomed[k])->children)
            doomed.insert(doomed.end(), sub.ids.begin(), sub.ids.end());
    // Freed only after the collection, which still reads the children of each object. The slots
    // are emptied, not erased, so other ids keep their meaning and a target still holding a
    // removed id gets null from find.
    for (int d : doomed)
        objects_[static_cast<size_t>(d)].reset();
    // Marks paths kept from before as out of date, since both the removal and the shifted list
    // indexes can change where a path leads.
    ++shape_;
    return true;
}

} // namespace zhost
