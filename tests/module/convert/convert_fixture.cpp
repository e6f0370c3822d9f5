/*
 * convert_fixture.cpp -- the shared world and the engine fixture of the
 * conversion tests (see convert_fixture.h).
 *
 *     zhost::ScriptObject &js = convert_test::script();
 *     JSContext *cx = js.context();
 */
#include "convert_fixture.h"

namespace convert_test {

namespace {

std::unique_ptr<zhost::World> g_world;
zhost::ScriptObject *g_script = nullptr;

/* Frees the world after the last test, while the engine is still up. */
class WorldEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        g_script = nullptr;
        g_world.reset();
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new WorldEnvironment);
    return true;
}();

} // namespace

zhost::World &world()
{
    if (!g_world) {
        std::string err;
        zhost::WorldOptions options;
        options.post = [](const std::string &) {};
        // The conversions meet every value the engine can make, symbols included.
        options.modern = true;
        g_world = zhost::World::create(options, err);
        if (!g_world) {
            ADD_FAILURE() << "no world: " << err;
            std::abort();
        }
    }
    return *g_world;
}

zhost::ScriptObject &script()
{
    if (!g_script)
        g_script = &world().add_script({"t.js"});
    return *g_script;
}

void EngineTest::SetUp()
{
    (void)g_registered;
    zhost::ScriptObject &js = script();
    js.enter();
    cx = js.context();
    global = js.global();
    JS_BeginRequest(cx);
    roots_before = JS185_RootCount();
    // A failed call leaves its exception pending, as it does while a script
    // runs, so that TearDown sees any that the module did not clear.
    options_before = JS_SetOptions(cx, JS_GetOptions(cx) | JSOPTION_DONT_REPORT_UNCAUGHT);
}

void EngineTest::TearDown()
{
    EXPECT_EQ(JS185_RootCount(), roots_before) << "engine roots left registered";
    EXPECT_FALSE(JS_IsExceptionPending(cx)) << "a script exception was left pending";
    JS_ClearPendingException(cx);
    JS_SetOptions(cx, options_before);
    jsval none = JSVAL_VOID;
    for (int i = 0; i < kept; i++)
        JS_SetProperty(cx, global, ("__kept" + std::to_string(i)).c_str(), &none);
    JS_EndRequest(cx);
}

jsval EngineTest::value(const std::string &src)
{
    std::string name = "__kept" + std::to_string(kept++);
    std::string code = name + " = (" + src + ");";
    jsval v = JSVAL_VOID;
    JS_AddValueRoot(cx, &v);
    bool ok = JS_EvaluateScript(cx, global, code.c_str(), (uintN)code.size(), "t.js", 1, &v);
    JS_RemoveValueRoot(cx, &v);
    EXPECT_TRUE(ok) << "could not evaluate " << src;
    return ok ? v : JSVAL_VOID;
}

std::string EngineTest::json(jsval v)
{
    jsval slot = v;
    JS_AddValueRoot(cx, &slot);
    JS_SetProperty(cx, global, "__json_arg", &slot);
    JS_RemoveValueRoot(cx, &slot);
    std::string out = eval_text("JSON.stringify(__json_arg)");
    jsval none = JSVAL_VOID;
    JS_SetProperty(cx, global, "__json_arg", &none);
    return out;
}

std::string EngineTest::text(JSString *s)
{
    if (!s)
        return "<null>";
    char *bytes = JS_EncodeString(cx, s);
    if (!bytes)
        return "<no bytes>";
    std::string out(bytes);
    JS_free(cx, bytes);
    return out;
}

std::string EngineTest::eval_text(const std::string &src)
{
    jsval v = JSVAL_VOID;
    JS_AddValueRoot(cx, &v);
    std::string out = "<undefined>";
    if (JS_EvaluateScript(cx, global, src.c_str(), (uintN)src.size(), "t.js", 1, &v) &&
        JSVAL_IS_STRING(v))
        out = text(JSVAL_TO_STRING(v));
    JS_RemoveValueRoot(cx, &v);
    return out;
}

} // namespace convert_test
