/*
 * model_limits_test.cpp -- what a model file may not do: nest deeper than
 * the reader's limit (however deep it goes, refused without overflowing the
 * stack), give one key twice in an object, or carry anything after its JSON
 * value; each refused with the file, the JSON path and the reason.
 *
 *     std::string err;
 *     zhost::device_new(R"({"roots": {"g": {"type": "G"}, "g": {"type": "G"}}})", "m.json", err);
 *     // err "m.json: roots.g: duplicate key"
 */
#include <string>

#include "device_fixture.h"
#include "zhost/model_json.h"

namespace {

class ModelLimits : public DeviceTest {};

/* A root "g" whose dict property "d" holds `levels` nested objects. */
std::string deep_dict(size_t levels)
{
    return R"({"roots": {"g": {"type": "G", "properties": {"d": {"type": "dict", "value": )" +
           nested_value(levels) + "}}}}}";
}

/* A root "c" with `levels` objects below it, each the single child "c" of the one before. */
std::string deep_children(size_t levels)
{
    std::string out = R"({"roots": {"c": {"type": "C")";
    for (size_t i = 0; i < levels; ++i)
        out += R"(, "children": {"c": {"type": "C")";
    out.append(levels, '}');
    for (size_t i = 0; i < levels; ++i)
        out += "}";
    return out + "}}}";
}

/* The dict value sits at level 6 (top, roots, g, properties, d, value):
 * it may hold the rest of the levels, and one level more is refused at
 * the path of the object that would open past the limit. */
TEST_F(ModelLimits, NestingPastTheLimitIsRefusedAtItsPath)
{
    const size_t fits = zhost::kModelMaxDepth - 5;
    std::string err;
    t_object *dev = zhost::device_new(deep_dict(fits), "m.json", err);
    EXPECT_NE(dev, nullptr) << err;
    if (dev)
        object_free(dev);

    const std::string deep_place = "roots.g.properties.d.value." + path_of_a(fits);
    const struct {
        const char *what;
        std::string json;
        std::string err;
    } cases[] = {
        {"a dict value one level too deep", deep_dict(fits + 1),
         "m.json: " + deep_place + ": nested deeper than 256 levels"},
        {"a dict value 200 000 levels deep", deep_dict(200000),
         "m.json: " + deep_place + ": nested deeper than 256 levels"},
        {"a list value 200 000 levels deep",
         R"({"roots": {"g": {"type": "G", "properties": {"l": {"type": "list", "value": )" +
             std::string(200000, '[') + std::string(200000, ']') + "}}}}}",
         ""},
        {"12 000 levels of children", deep_children(12000), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        err.clear();
        EXPECT_EQ(zhost::device_new(c.json, "m.json", err), nullptr);
        if (!c.err.empty())
            EXPECT_EQ(err, c.err);
        else
            EXPECT_NE(err.find(": nested deeper than 256 levels"), std::string::npos) << err;
        EXPECT_EQ(err.rfind("m.json: roots.", 0), 0u) << err;
    }
}

/* Children within the limit load; the object-side limit stops definitions
 * that come from elsewhere (an insert) at the same depth. */
TEST_F(ModelLimits, ChildrenWithinTheLimitLoadAndInsertsStopAtTheSameDepth)
{
    std::string err;
    t_object *dev = zhost::device_new(deep_children(100), "m.json", err);
    ASSERT_NE(dev, nullptr) << err;
    zhost::ojson def = {{"type", "C"}};
    for (int i = 0; i < 200; ++i)
        def = {{"type", "C"}, {"children", {{"c", def}}}};
    EXPECT_FALSE(zhost::device_insert(dev, "c", "k", -1, def, err));
    EXPECT_NE(err.find("objects nested deeper than 128 levels"), std::string::npos) << err;
    object_free(dev);
}

TEST_F(ModelLimits, AKeyGivenTwiceIsRefusedAtItsPath)
{
    const struct {
        const char *json;
        const char *err;
    } cases[] = {
        {R"({"roots": {"g": {"type": "G"}, "g": {"type": "H"}}})",
         "m.json: roots.g: duplicate key"},
        {R"({"roots": {}, "roots": {}})", "m.json: roots: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "type": "G"}}})", "m.json: roots.g.type: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "properties": {"t": {"type": "int"}, "t": {"type": "int"}}}}})",
         "m.json: roots.g.properties.t: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "functions": {"f": {}, "f": {}}}}})",
         "m.json: roots.g.functions.f: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "children": {"s": {"type": "S"}, "s": [{"type": "S"}]}}}})",
         "m.json: roots.g.children.s: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "children": {"b": [{"type": "B", "type": "B"}]}}}})",
         "m.json: roots.g.children.b.0.type: duplicate key"},
        {R"({"roots": {"g": {"type": "G", "properties": {"d": {"type": "dict", "value": {"x": [{"k": 1, "k": 2}]}}}}}})",
         "m.json: roots.g.properties.d.value.x.0.k: duplicate key"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        std::string err;
        EXPECT_EQ(zhost::device_new(c.json, "m.json", err), nullptr);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(ModelLimits, NothingButWhiteSpaceMayFollowTheValue)
{
    const std::string model = R"({"roots": {"g": {"type": "G"}}})";
    const struct {
        std::string json;
        const char *err; /* null: loads */
    } cases[] = {
        {model + " \n\t\r ", nullptr},
        {model + std::string("\0", 1), "m.json: line 1, column 32: malformed JSON (a NUL byte)"},
        {model + std::string("\0garbage", 8),
         "m.json: line 1, column 32: malformed JSON (a NUL byte)"},
        {"\n" + model + std::string("\n\0", 2),
         "m.json: line 3, column 1: malformed JSON (a NUL byte)"},
        /* the place and our words; the parser's own reason follows */
        {model + " x", "m.json: line 1, column 33: malformed JSON ("},
        {model + " {}", "m.json: line 1, column 33: malformed JSON ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        std::string err;
        t_object *dev = zhost::device_new(c.json, "m.json", err);
        if (c.err == nullptr) {
            EXPECT_NE(dev, nullptr) << err;
            if (dev)
                object_free(dev);
        } else {
            EXPECT_EQ(dev, nullptr);
            // An expectation ending in "(" is our prefix of a reason the JSON parser words.
            const std::string want = c.err;
            if (want.back() == '(') {
                EXPECT_EQ(err.substr(0, want.size()), want);
            } else {
                EXPECT_EQ(err, want);
            }
        }
    }
}

} // namespace
