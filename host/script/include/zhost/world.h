/*
 * zhost/world.h -- a headless host: one engine runtime, one patcher holding
 * one device, and script objects each with its own box, context and global.
 * zephost and the tests drive scripts through it.
 *
 *     std::string err;
 *     auto world = zhost::World::create({}, err);      // the default model
 *     world->load_extension(ext_main);
 *     auto& js = world->add_script({"demo.js"});
 *     int status = js.eval("post(new VelaAPI('garden').get('name'))", "demo.js");
 *
 * A script object's global has jsarguments, patcher (a Patcher), post,
 * Dict, Patcher and host, whose tools host_tools() lists.
 */
#ifndef ZHOST_WORLD_H
#define ZHOST_WORLD_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsapi.h"
#include "zepapi.h"
#include "zhost/device.h"

namespace zhost {

struct WorldOptions {
    std::string model_json;             /* the model; empty: the embedded default */
    std::string model_name = "default"; /* names the model in error messages */
    TraceSink trace;                    /* the device's trace lines, or none */
    /* Where post() writes (its text, no line end added); default: standard output. */
    std::function<void(const std::string &)> post;
    /* Where uncaught-error reports go, one call each: "FILE:LINE: MESSAGE", then
     * "\n    at FRAME" per frame of the exception's stack, no final line end;
     * default: standard error. */
    std::function<void(const std::string &)> error;
    /* False: scripts get the application's language (its syntax is checked before
     * they run, their globals hold its built-ins only); true: all of SpiderMonkey 102's. */
    bool modern = false;
    /* Given, once, as the World goes (before its scripts' globals do), the
     * engine's code coverage of every script run so far as lcov text;
     * nothing unless the engine counts (JS185_EnableCodeCoverage). */
    std::function<void(const std::string &lcov)> coverage;
};

class ScriptObject;

/* One tool of the global `host`: host.NAME(PARAMETERS), and what it does in a line. */
struct HostTool {
    const char *name;
    JSNative native;
    uintN nargs;
    const char *parameters; /* as the help writes them: "path, child[, index]" */
    const char *doc;
};
/* Every tool of `host`, in the order zephost's help lists them. */
std::vector<HostTool> host_tools();

/* "FILE:LINE" of the innermost script frame running on this thread, or empty
 * when no script runs (the host's own tool code is none): where a console
 * line or a request came from. */
std::string script_location();

/* The frames of an engine stack ("NAME@FILE:LINE:COLUMN" lines), each as a line
 * "    at NAME (FILE:LINE:COLUMN)", or "    at FILE:LINE:COLUMN" for top-level
 * code, every one after a line end: how an uncaught error's report shows them. */
std::string stack_lines(const std::string &stack);

class World {
public:
    /* Null, with err set ("NAME: PLACE: REASON"), when the model is bad; null too
     * while another World lives (one at a time per process, one after another). */
    static std::unique_ptr<World> create(const WorldOptions &options, std::string &err);
    /* Frees the script objects (their finalizers run), the patcher, the device, the helpers. */
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    /* Calls an extension's entry point once, as loading it would. */
    void load_extension(void (*entry)(void *));
    /* Loads a module file and calls its ext_main; false with err set on failure. */
    bool load_extension_file(const std::string &path, std::string &err);

    /* A new script object with its own box (path "box N" when boxpath is empty); its
     * context is started, which sends "jsextension" to every loaded extension. */
    ScriptObject &add_script(const std::vector<std::string> &jsarguments,
                             const std::string &boxpath = "");

    JSRuntime *runtime() const;
    t_object *patcher() const;
    t_object *device() const;     /* null once removed */
    void remove_device();         /* frees the device: attached objects hear "free" */
    void announce_patcher_free(); /* "notify"/"free" to the patcher's attached objects */
    void gc();                    /* a full collection */
    /* Errors reported as uncaught so far (script errors, callback errors). */
    int uncaught_errors() const;

    struct Impl;

private:
    explicit World(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class ScriptObject {
public:
    JSContext *context() const;
    JSObject *global() const;
    t_object *object() const; /* the host script object (private of the global) */
    t_object *box() const;
    /* Makes this the script object now running (what the context getter returns). */
    void enter();
    /* Runs source text in the global; 0 on success, 1 on an uncaught error (reported on
     * standard error as "FILE:LINE: MESSAGE", then its stack) or, unless the World is
     * modern, on syntax the application lacks; 3 (unless modern) when the script
     * uses the application's own syntax that SpiderMonkey 102 cannot run (for
     * each, E4X, ...), reported as one line.  A leading UTF-8 byte-order mark is
     * dropped.  *result gets the completion value as text.  The Promise jobs
     * the script queued run after it (run_jobs). */
    int eval(const std::string &source, const std::string &filename, int line = 1,
             std::string *result = nullptr);
    /* The same, with the completion value written readably into shown (strings
     * quoted, arrays and plain objects as their contents), as a REPL prints it;
     * the jobs wait for run_jobs, so that a REPL shows the value first. */
    int eval_readable(const std::string &source, const std::string &filename, int line,
                      std::string &shown);
    /* The checks eval makes before it runs source, and its compilation, with
     * nothing run: 0 when it would run, else 1 or 3 reported as eval reports them. */
    int check(const std::string &source, const std::string &filename);
    /* The same as eval, without the language check: for a host's own library
     * text, written in the application's language (zephost's assert and
     * test globals), whose check would cost more than the run. */
    int eval_own(const std::string &source, const std::string &filename,
                 std::string *result = nullptr);
    /* The names that complete the word ending before (a global, a keyword, or
     * a property after a chain of names: "Math.fl"), sorted; start is set to
     * where that word begins in before.  No code of the script runs but the
     * getters along the chain. */
    std::vector<std::string> completions(const std::string &before, size_t &start);
    /* Runs the Promise jobs waiting until none is left; 1 when one of them
     * gave an uncaught error (reported as a script's are), else 0. */
    int run_jobs();
    /* Reads and runs a file; 2 when it cannot be read. */
    int run_file(const std::string &path);

    struct Impl;
    explicit ScriptObject(std::unique_ptr<Impl> impl);
    ~ScriptObject();

private:
    int run(const std::string &source, const std::string &filename, int line, std::string *result,
            bool readable, bool checked = true);
    std::unique_ptr<Impl> impl_;
};

} // namespace zhost

#endif
