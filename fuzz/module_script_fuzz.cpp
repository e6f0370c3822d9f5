/*
 * module_script_fuzz.cpp -- random request texts and replies through a
 * real VelaAPI object in a script.  A stand-in device answers each request
 * with the reply the input chose (selector and text, nested requests
 * included) and the result it chose; then the input's notification reaches
 * the instance outside any request.  Nothing may crash, and every 128 runs,
 * after a full collection, the host's ledger and the engine's roots must be
 * back where they began.
 *
 *     build-fuzz-perf/bin/fuzz_module_script -max_total_time=60
 *     build-fuzz-perf/bin/fuzz_module_script crash-file
 *
 * Input: fields separated by newlines: the operation (first byte), the
 * request text, the reply selector, the reply text, the notification
 * selector, the notification text.  A missing field is empty.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "jsapi_extras.h"
#include "velaapi.h"
#include "zhost/world.h"

namespace {

/* What the stand-in device answers with, for the input now running. */
struct Answer {
    std::string selector;
    std::string text;
    long result = 0;
};

struct t_fuzzdevice {
    t_object ob;
};

Answer g_answer;
t_velaapi *g_record = nullptr;
int g_depth = 0;

/* Replies to the record, then fills the result; nested requests (a
 * callback's, a path notification's) get the same reply, two levels deep. */
t_zep_err fuzzdevice_handle(t_object *, t_symbol *, int32_t, t_atom *, t_atom *rv)
{
    if (g_record && g_depth < 2) {
        g_depth++;
        object_method_imp(g_record, gensym("api_sendmessage"), (void *)g_answer.selector.c_str(),
                          (void *)g_answer.text.c_str(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
        g_depth--;
    }
    atom_setlong(rv, g_answer.result);
    return 0;
}

/* What a script does with the request text `req`, by the first input byte. */
const char *const kOperations[] = {
    "api.get(req)",   "api.getstring(req)", "api.set(req, 22)", "api.call(req)",
    "api.goto(req)",  "api.getcount(req)",  "api.set(req)",     "api.get(req, [req], 5)",
    "api.path = req", "api.property = req", "api.id",           "api.path",
    "api.children",   "api.type",           "api.info",         "api.property",
    "api.proptype",   "api.unquotedpath",   "api.valid",        "api.mode = 1; api.id",
};
const size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

struct Rig {
    std::unique_ptr<zhost::World> world;
    zhost::ScriptObject *js = nullptr;
    t_object *device = nullptr;
    long objects = 0, allocs = 0;
    size_t roots = 0;
    long runs = 0;
};

Rig &rig()
{
    static Rig r = [] {
        Rig n;
        zep_console_set_echo(0);
        zhost::WorldOptions options;
        options.post = [](const std::string &) {};
        options.error = [](const std::string &) {};
        std::string err;
        n.world = zhost::World::create(options, err);
        if (!n.world)
            abort();
        n.world->load_extension(ext_main);
        t_class *c =
            class_new("fuzz_device", nullptr, nullptr, (long)sizeof(t_fuzzdevice), nullptr, 0);
        class_addmethod(c, (zep_method)(void (*)(void)) & fuzzdevice_handle, "api_handlemessage",
                        ZEP_MSG_TYPED, 0);
        n.device = (t_object *)newobject(c);
        object_obex_store(n.world->patcher(), gensym("##plugdevice##"), n.device);
        n.js = &n.world->add_script({"fuzz.js"});
        n.js->enter();
        if (n.js->eval("var seen = null, req = '';\n"
                       "var api = new VelaAPI(function (a) { seen = a; }, 'garden');\n",
                       "fuzz.js") != 0)
            abort();
        JSContext *cx = n.js->context();
        jsval v = JSVAL_VOID;
        JS_BeginRequest(cx);
        if (JS_GetProperty(cx, n.js->global(), "api", &v) && !JSVAL_IS_PRIMITIVE(v))
            g_record = (t_velaapi *)JS_GetPrivate(cx, JSVAL_TO_OBJECT(v));
        JS_EndRequest(cx);
        if (!g_record)
            abort();
        n.world->gc();
        n.objects = zep_ledger_objects();
        n.allocs = zep_ledger_allocs();
        n.roots = JS185_RootCount();
        return n;
    }();
    return r;
}

std::vector<std::string> fields(const uint8_t *data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n' && out.size() < 6)
            out.emplace_back();
        else if (data[i] != 0)
            out.back() += (char)data[i];
    }
    out.resize(6);
    return out;
}

/* A script string literal of text (every character escaped as \xNN or \uNNNN). */
std::string literal(const std::string &text)
{
    std::string out = "'";
    char buf[8];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    }
    return out + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    std::vector<std::string> f = fields(data, size);
    const char *op = kOperations[f[0].empty() ? 0 : (unsigned char)f[0][0] % kOperationCount];
    g_answer.selector = f[2];
    g_answer.text = f[3];
    g_answer.result = !f[0].empty() && (f[0][0] & 0x80) ? -1 : 0;

    r.js->enter();
    r.js->eval("req = " + literal(f[1]) + "; " + op + ";", "fuzz.js");
    // A notification outside any request.
    object_method_imp(g_record, gensym("api_sendmessage"), (void *)f[4].c_str(),
                      (void *)f[5].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A reply that no request took stays with the record, which owns it.
    if (g_record->v_reply) {
        object_free(g_record->v_reply);
        g_record->v_reply = nullptr;
    }
    if (++r.runs % 128 == 0) {
        r.js->eval("seen = null; req = '';", "fuzz.js");
        r.world->gc();
        if (zep_ledger_objects() != r.objects || zep_ledger_allocs() != r.allocs ||
            JS185_RootCount() != r.roots) {
            std::fprintf(
                stderr,
                "fuzz_module_script: ledger %ld objects %ld allocs %zu roots, began %ld %ld %zu\n",
                zep_ledger_objects(), zep_ledger_allocs(), JS185_RootCount(), r.objects, r.allocs,
                r.roots);
            abort();
        }
    }
    return 0;
}
