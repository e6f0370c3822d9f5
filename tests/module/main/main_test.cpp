/*
 * main_test.cpp -- the module's entry: the symbols ext_main makes, VelaAPI
 * on every global that "jsextension" offers, the newest helper and context
 * getter, the class's tables as scripts see them, the instance records of
 * the host class, and the property resource's bytes.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/module_world.h"

namespace {

using velatest::Ledger;
using velatest::ModuleWorld;

class MainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mw.ok());
        before = Ledger::now();
    }
    void TearDown() override
    {
        if (check_ledger) {
            EXPECT_EQ(Ledger::now(), before);
        }
    }

    ModuleWorld mw;
    Ledger before{};
    /* Off for tests that add script objects: those and their helpers are the World's. */
    bool check_ledger = true;
};

TEST_F(MainTest, EntryMakesTheSymbolsOthersCompareAgainst)
{
    ASSERT_NE(velaapi_class, nullptr);
    const std::pair<t_symbol *, const char *> symbols[] = {{sym_id, "id"},
                                                           {sym_property, "property"},
                                                           {sym_empty, ""},
                                                           {sym_jsidtoint, "jsidtoint"},
                                                           {sym_free, "free"}};
    for (auto [sym, text] : symbols)
        EXPECT_EQ(sym, gensym(text)) << "[" << text << "]";
}

TEST_F(MainTest, EveryGlobalGetsVelaAPIAndTheNewestHelperAndGetterServeAll)
{
    check_ledger = false;
    zhost::ScriptObject &first = mw.script();
    mw.eval(first, "var a = new VelaAPI('garden');");
    t_object *first_helper = velaapi_prophelper;
    ASSERT_NE(first_helper, nullptr);

    zhost::ScriptObject &second = mw.world().add_script({"second.js"});
    EXPECT_NE(velaapi_prophelper, first_helper);
    EXPECT_NE(velaapi_prophelper, nullptr);
    for (zhost::ScriptObject *js : {&first, &second}) {
        EXPECT_EQ(mw.value(*js, "typeof VelaAPI"), "function");
        EXPECT_EQ(mw.value(*js, "VelaAPI.length"), "0");
        EXPECT_EQ(mw.value(*js,
                           "['getcount','goto','get','getstring','set','call']"
                           ".map(function (m) { return VelaAPI.prototype[m].length; }).join()"),
                  "1,1,1,1,1,1");
    }

    // The instance made before the second context still reads its table
    // properties, now through the newest helper.
    EXPECT_EQ(mw.value(first, "a.valid"), "1");
    EXPECT_EQ(mw.value(second, "new VelaAPI('garden').valid"), "1");

    // The context for host callbacks is the getter's: the script object running now.
    first.enter();
    EXPECT_EQ(velaapi_current_context(), first.context());
    second.enter();
    EXPECT_EQ(velaapi_current_context(), second.context());

    mw.eval(first, "a = null;");
    mw.world().gc();
}

TEST_F(MainTest, JsExtensionWithoutGetterMakesItsContextCurrent)
{
    check_ledger = false;
    zhost::ScriptObject &js = mw.script();
    zhost::ScriptObject &other = mw.world().add_script({"other.js"});
    velaapi_getter host_getter = velaapi_context_getter;
    ASSERT_NE(host_getter, nullptr);

    JS_BeginRequest(js.context());
    zep_extensions_send(gensym("jsextension"), js.context(), js.global(), nullptr, nullptr,
                        nullptr);
    JS_EndRequest(js.context());
    other.enter();
    EXPECT_EQ(velaapi_current_context(), js.context());
    EXPECT_EQ(mw.value(js, "typeof VelaAPI"), "function");

    // The host's getter again, with the other context.
    JS_BeginRequest(other.context());
    zep_extensions_send(gensym("jsextension"), other.context(), other.global(), nullptr, nullptr,
                        (void *)host_getter);
    JS_EndRequest(other.context());
    js.enter();
    EXPECT_EQ(velaapi_current_context(), js.context());
    other.enter();
    EXPECT_EQ(velaapi_current_context(), other.context());
}

TEST_F(MainTest, TablePropertiesHaveTheirAttributes)
{
    zhost::ScriptObject &js = mw.script();
    mw.eval(js, "function attrs(n) {"
                "  var d = Object.getOwnPropertyDescriptor(VelaAPI.prototype, n);"
                "  return d ? (d.enumerable ? 'e' : '-') + (d.writable ? 'w' : '-') +"
                "             (d.configurable ? 'c' : '-') : 'missing'; }");
    const std::pair<const char *, const char *> table[] = {
        {"id", "ew-"},      {"path", "ew-"},       {"children", "e--"},     {"mode", "ew-"},
        {"type", "e--"},    {"info", "e--"},       {"property", "ew-"},     {"proptype", "e--"},
        {"patcher", "e--"}, {"cb_private", "-w-"}, {"unquotedpath", "ew-"}, {"valid", "e--"},
    };
    for (auto [name, want] : table)
        EXPECT_EQ(mw.value(js, std::string("attrs('") + name + "')"), want) << name;
}

/* ---- instance records of the host class ------------------------------------------ */

TEST_F(MainTest, CreationRoutineGivesTheDefaults)
{
    t_velaapi *x = velaapi_new();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->v_patcherval, JSVAL_NULL);
    EXPECT_EQ(x->v_device, nullptr);
    EXPECT_EQ(x->v_patcher, nullptr);
    EXPECT_EQ(x->v_jsobj, nullptr);
    EXPECT_EQ(x->v_owner, nullptr);
    EXPECT_EQ(x->v_reply, nullptr);
    EXPECT_EQ(x->v_contextobj, nullptr);
    EXPECT_EQ(x->v_objname, nullptr);
    EXPECT_EQ(x->v_pathtarget, nullptr);
    EXPECT_EQ(x->v_mode, 0);
    EXPECT_EQ(x->v_freed, 0);
    EXPECT_EQ(x->v_rawreply, 0);
    freeobject(&x->v_ob);
}

TEST_F(MainTest, ReleaseFreesTheReplyAndOnlyTheRecordsOwnNames)
{
    // owner: with a reply only; with names in the registry; without owner.
    t_object *owner = mw.script().object();
    t_hashtab *registry = object_obex_get(owner);
    long size = hashtab_getsize(registry);
    t_symbol *kept = gensym("jsvelaapi_not_this_record");
    object_obex_storeflags(owner, kept, owner, 1);

    for (int with_owner : {1, 0}) {
        t_velaapi *x = velaapi_new();
        x->v_owner = with_owner ? owner : nullptr;
        t_atom a;
        atom_setobj(&a, string_new("held"));
        x->v_reply = atomarray_new(1, &a);
        freeobject(&x->v_ob);
        EXPECT_EQ(hashtab_getsize(registry), size + 1) << with_owner;
    }

    t_velaapi *named = velaapi_new();
    named->v_owner = owner;
    named->v_objname = gensym("jsvelaapi_test_obj");
    named->v_pathname = gensym("jsvelaapi_test_path");
    object_obex_storeflags(owner, named->v_objname, named, 1);
    object_obex_storeflags(owner, named->v_pathname, named, 1);
    freeobject(&named->v_ob);
    void *val = nullptr;
    EXPECT_NE(object_obex_lookup(owner, gensym("jsvelaapi_test_obj"), &val), 0);
    EXPECT_NE(object_obex_lookup(owner, gensym("jsvelaapi_test_path"), &val), 0);
    EXPECT_EQ(object_obex_lookup(owner, kept, &val), 0);
    hashtab_chuckkey(registry, kept);
    EXPECT_EQ(hashtab_getsize(registry), size);
}

/* ---- the property resource ---------------------------------------------------------------- */

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Resource, PropertyResourceIsThe38BytesWithCrLf)
{
    std::string bytes = read_file(VELA_SOURCE_DIR "/resources/velaapi_properties.json");
    EXPECT_EQ(bytes.size(), 38u);
    EXPECT_EQ(bytes, "{\r\n  \"t19factoryexternal\" : \"yes\"\r\n}\r\n");
}

TEST(Resource, ResourceScriptNamesTheResourceInUsEnglish)
{
    std::string rc = read_file(VELA_SOURCE_DIR "/resources/velaapi.rc");
    EXPECT_NE(rc.find("LANGUAGE 9, 1"), std::string::npos);
    EXPECT_NE(rc.find("T19OBJECTPROPERTIES T19OBJECTPROPERTIES \"velaapi_properties.json\""),
              std::string::npos);
    EXPECT_NE(rc.find("VS_VERSION_INFO VERSIONINFO"), std::string::npos);
}

} // namespace
