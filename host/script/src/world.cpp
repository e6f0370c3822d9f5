/*
 * world.cpp -- the World: the process's engine runtime, one patcher holding
 * one device, the script objects, the loaded extensions, and the teardown
 * that gives everything back.
 *
 *     auto world = zhost::World::create({}, err);
 *     world->add_script({"demo.js"}).eval("post('hi')", "demo.js");
 *
 * Teardown order: the contexts are destroyed and full collections run, so
 * every finalizer runs while the host objects it reaches (owners, boxes,
 * patcher, device) still live; then the script host objects, the patcher,
 * the device and the property helpers are freed.
 */
#include "world_impl.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstring>

#include "jsapi_extras.h"
#include "zhost/text.h"
#include "script_text.h"

namespace zhost {

namespace {

World::Impl *g_world = nullptr;

/* One runtime for the process, made on first use and served by the
 * extras; the engine layer shuts it down when the process ends. */
JSRuntime *process_runtime()
{
    static JSRuntime *rt = [] {
        JSRuntime *made = JS_NewRuntime(64L * 1024L * 1024L);
        return made && JS185_ServeRuntime(made) ? made : nullptr;
    }();
    return rt;
}

/* Readies the host's own context; false when the engine refused.  The
 * layer gives every context its system global; SpiderMonkey 1.8.5 gives a
 * context none, and the host's context makes objects (the property helpers'
 * arrays) outside every script. */
bool setup_host_context(JSContext *cx)
{
#ifdef VELA_ENGINE_JS185
    JS_BeginRequest(cx);
    JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &tool_class, nullptr);
    bool ok = global && JS_InitStandardClasses(cx, global);
    JS_EndRequest(cx);
    return ok;
#else
    return cx != nullptr;
#endif
}

void setup_classes()
{
    static bool done = false;
    if (done)
        return;
    script_class_setup();
    context_class_setup();
    prophelper_class_setup();
    jsonreader_class_setup();
    done = true;
}

} // namespace

std::string script_location()
{
    char file[1024];
    unsigned line = 0;
    if (!JS185_ScriptLocation(file, sizeof file, &line) || std::strcmp(file, kToolFile) == 0)
        return "";
    return std::string(file) + ":" + std::to_string(line);
}

World::Impl *world_current() { return g_world; }

JSContext *world_context_getter(void *) { return g_world ? g_world->any_context() : nullptr; }

JSContext *World::Impl::any_context() const
{
    if (running && running->cx)
        return running->cx;
    return host_cx;
}

void World::Impl::post_text(const std::string &text)
{
    if (options.post) {
        options.post(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void World::Impl::error_line(const std::string &line)
{
    if (options.error) {
        options.error(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::unique_ptr<World> World::create(const WorldOptions &options, std::string &err)
{
    err.clear();
    if (g_world) {
        err = "a World already lives in this process";
        return nullptr;
    }
    JSRuntime *rt = process_runtime();
    if (!rt) {
        err = "the script engine could not start";
        return nullptr;
    }
    setup_classes();

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // A model file is text of the engine's encoding; the device reads UTF-8.
    bool latin1 = !JS_CStringsAreUTF8();
    std::string model = options.model_json.empty() ? std::string(default_model_json)
                        : latin1                   ? latin1_to_utf8(options.model_json)
                                                   : options.model_json;
    if (std::string place = bad_utf8_place(model); !place.empty()) {
        size_t colon = place.find(':');
        err = options.model_name + ": line " + place.substr(0, colon) + ", column " +
              place.substr(colon + 1) + ": " + bad_utf8_reason(model);
        return nullptr;
    }
    impl->device = device_new(model, options.model_name, err);
    if (!impl->device) {
        // What follows the model's name quotes its UTF-8; the name is the file's bytes.
        size_t named = err.compare(0, options.model_name.size(), options.model_name) == 0
                           ? options.model_name.size()
                           : 0;
        err = err.substr(0, named) + cstring_text(err.substr(named));
        return nullptr;
    }
    device_set_latin1(impl->device, latin1);
    impl->patcher = jpatcher_new();
    impl->host_cx = JS_NewContext(rt, 8192);
    if (!impl->patcher || !impl->host_cx || !setup_host_context(impl->host_cx)) {
        err = "the host could not make its patcher or context";
        if (impl->host_cx)
            JS_DestroyContext(impl->host_cx);
        if (impl->patcher)
            object_free(impl->patcher);
        object_free(impl->device);
        return nullptr;
    }
    device_attach_patcher(impl->device, impl->patcher);
    if (options.trace)
        device_set_trace(impl->device, options.trace, script_location);
    g_world = impl.get();
    // The syntax check's tree of a large script (a table of 200 000 numbers, 80 000
    // lines) outgrows the engine's first heap limit, which would refuse the script.
    JS185_SetHeapLimit(size_t(1) << 30);
    if (!options.modern)
        language_watch_string_code(*impl, true);
    return std::unique_ptr<World>(new World(std::move(impl)));
}

World::World(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

World::~World()
{
    Impl &w = *impl_;
    if (w.options.coverage) {
        auto give = [](const char *text, size_t length, void *data) {
            (*static_cast<std::function<void(const std::string &)> *>(data))(
                std::string(text, length));
        };
        JS185_GetCodeCoverage(give, &w.options.coverage);
    }
    language_watch_string_code(w, false);
    w.running = nullptr;
    w.frames.clear();
    for (ScriptObject::Impl *s : w.script_records)
        script_close_context(*s);
    // Finalizers run here, with the owners, the patcher and the device still alive.
    // The second collection takes what the first one's finalizers unrooted.
    if (w.host_cx) {
        JS_GC(w.host_cx);
        JS_GC(w.host_cx);
    }
    for (ScriptObject::Impl *s : w.script_records)
        script_free_objects(*s);
    w.script_records.clear();
    w.scripts.clear();
    if (w.patcher) {
        object_free(w.patcher);
        w.patcher = nullptr;
    }
    remove_device();
    prophelper_free_all(w);
    tool_close(w.checker_cx);
    tool_close(w.show_cx);
    if (w.host_cx) {
        JS_GC(w.host_cx);
        JS_DestroyContext(w.host_cx);
        w.host_cx = nullptr;
    }
    g_world = nullptr;
}

void World::load_extension(void (*entry)(void *))
{
    if (entry)
        entry(nullptr);
}

namespace {

/* A module file's ext_main, or null with err set.  The file stays loaded for
 * the life of the process: the classes it registers point into it.  On
 * Windows the module is a DLL, as the application loads it. */
void *extension_entry(const std::string &path, std::string &err)
{
#ifdef _WIN32
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle) {
        err = path + ": cannot load: Windows error " + std::to_string(GetLastError());
        return nullptr;
    }
    void *sym = reinterpret_cast<void *>(GetProcAddress(handle, "ext_main"));
    if (!sym)
        FreeLibrary(handle);
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        err = path + ": cannot load: " + (why ? why : "unknown error");
        return nullptr;
    }
    dlerror();
    void *sym = dlsym(handle, "ext_main");
    if (!sym)
        dlclose(handle);
#endif
    if (!sym)
        err = path + ": has no ext_main";
    return sym;
}

} // namespace

bool World::load_extension_file(const std::string &path, std::string &err)
{
    err.clear();
    void *sym = extension_entry(path, err);
    if (!sym)
        return false;
    load_extension(reinterpret_cast<void (*)(void *)>(sym));
    return true;
}

ScriptObject &World::add_script(const std::vector<std::string> &jsarguments,
                                const std::string &boxpath)
{
    auto s = std::make_unique<ScriptObject::Impl>();
    s->world = impl_.get();
    s->jsarguments = jsarguments;
    int n = impl_->next_box++;
    s->boxpath = boxpath.empty() ? "box " + std::to_string(n) : boxpath;
    ScriptObject::Impl *raw = s.get();
    impl_->script_records.push_back(raw);
    impl_->scripts.push_back(std::make_unique<ScriptObject>(std::move(s)));
    script_start(*raw);
    return *impl_->scripts.back();
}

JSRuntime *World::runtime() const { return process_runtime(); }

t_object *World::patcher() const { return impl_->patcher; }

t_object *World::device() const { return impl_->device; }

void world_remove_device(World::Impl &w)
{
    t_object *dev = w.device;
    if (!dev)
        return;
    // Nothing may find the device while it goes: its key leaves the registry first.
    if (w.patcher) {
        t_hashtab *reg = object_obex_get(w.patcher);
        void *stored = nullptr;
        if (reg && hashtab_lookup(reg, gensym("##plugdevice##"), &stored) == 0 && stored == dev)
            hashtab_chuckkey(reg, gensym("##plugdevice##"));
    }
    w.device = nullptr;
    object_free(dev);
}

void World::remove_device() { world_remove_device(*impl_); }

void world_announce_patcher_free(World::Impl &w)
{
    if (w.patcher)
        object_notify(w.patcher, gensym("free"), nullptr);
}

void World::announce_patcher_free() { world_announce_patcher_free(*impl_); }

void World::gc()
{
    JSContext *cx = impl_->any_context();
    if (cx)
        JS_GC(cx);
}

int World::uncaught_errors() const { return impl_->uncaught; }

} // namespace zhost
