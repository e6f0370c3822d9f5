/*
 * world_impl.h -- what the World's parts share inside zhost: the World and
 * script object records, the host classes of the script object ("js"), the
 * context object ("jscontext"), the property helper and the JSON reader,
 * and the script classes each file installs into a global.
 *
 *     World::Impl *w = zhost::world_current();    // null when no World lives
 *     if (w) w->post_text("hello");
 *
 * One World lives at a time in a process (the context getter that
 * "jsextension" hands out takes no World argument, so it finds it here).
 */
#ifndef ZHOST_WORLD_IMPL_H
#define ZHOST_WORLD_IMPL_H

#include <memory>
#include <string>
#include <vector>

#include "jsapi.h"
#include "zepapi.h"
#include "zhost/world.h"

namespace zhost {

/* A host routine of any signature as the host's method type (the host calls
 * it with the arguments its message type gives). */
template <class F>
zep_method as_method(F fn)
{
    return reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(fn));
}

struct ScriptObject::Impl {
    World::Impl *world = nullptr;
    std::vector<std::string> jsarguments; /* the script name, then its arguments */
    std::string boxpath;
    t_object *object = nullptr;         /* the "js" host object in "nobox" */
    t_object *box = nullptr;            /* its box in the World's patcher */
    t_object *context_object = nullptr; /* "jscontext": answers push/popcontextframe */
    JSContext *cx = nullptr;            /* destroyed first at teardown */
    JSObject *global = nullptr;         /* kept alive by cx */
};

struct World::Impl {
    WorldOptions options;
    t_object *patcher = nullptr;
    t_object *device = nullptr;
    JSContext *host_cx = nullptr;    /* the host's own context: collections, teardown */
    JSContext *checker_cx = nullptr; /* the syntax check's context, made on first use */
    JSContext *show_cx = nullptr;    /* the REPL's display context, made on first use */
    std::vector<std::unique_ptr<ScriptObject>> scripts;
    std::vector<ScriptObject::Impl *> script_records; /* the same, in the same order */
    ScriptObject::Impl *running = nullptr;            /* the script object now running, or null */
    std::vector<ScriptObject::Impl *> frames;         /* running objects saved by open frames */
    std::vector<t_object *> helpers; /* property helpers made while this World lives */
    int uncaught = 0;
    std::string string_code_refusal; /* why the check last refused code made from a string */
    int next_box = 1;

    /* post() output and uncaught-error lines, through the options' sinks. */
    void post_text(const std::string &text);
    void error_line(const std::string &line);
    /* The context the host works with when no script object is running. */
    JSContext *any_context() const;
};

/* The file name of the host's own tool scripts (the syntax check, the REPL's
 * display), which are never a script's place.  A path that ends with a slash
 * names no file a script could be read from. */
constexpr char kToolFile[] = "zhost tool/";

/* ---- world.cpp ---------------------------------------------------------- */

/* The World that lives now, or null. */
World::Impl *world_current();
/* The host's context getter handed out with "jsextension": the context of
 * the script object now running, else the host's own context, else null. */
JSContext *world_context_getter(void *unused);
/* Frees the device, its registry key first; attached objects hear "free". */
void world_remove_device(World::Impl &w);
/* "notify"/"free" to the patcher's attached objects; the patcher itself stays. */
void world_announce_patcher_free(World::Impl &w);
/* Makes the host objects, context and global of a new script object and
 * sends "jsextension"; false when the engine refused (reported on the console). */
bool script_start(ScriptObject::Impl &s);
/* Destroys the context (its global becomes collectable); the host objects stay. */
void script_close_context(ScriptObject::Impl &s);
/* Frees the context object, the box and the script host object. */
void script_free_objects(ScriptObject::Impl &s);

/* ---- language_check.cpp, language_globals.cpp ------------------------------ */

/* What ScriptObject::eval gives for a script in the application's own syntax
 * that SpiderMonkey 102 cannot run: not wrong, only not runnable here. */
constexpr int kStatusElsewhere = 3;

/* What the syntax check makes of a script: ok (the application's syntax, or
 * a syntax error in both engines, which running reports); refused (syntax the
 * application's engine lacks or refuses); elsewhere (the application's own
 * syntax, which SpiderMonkey 102 cannot run); undecided (the check could not
 * finish: the script is refused). */
enum class Language { ok, refused, elsewhere, undecided };
/* The verdict on source, with refusal set to the line to report unless ok:
 * "FILE:LINE:COLUMN: not available in the application's engine: WHAT" and
 * the like; *what, when given, gets WHAT alone.  *rewritten, when given,
 * gets the source to run: source itself, or with each const that behaves as
 * the old engine's when declared with var so declared (same length). */
Language language_judge(World::Impl &w, const std::string &source, const std::string &filename,
                        int line, std::string &refusal, std::string *what = nullptr,
                        std::string *rewritten = nullptr);
/* True when language_judge says ok; else false with refusal set. */
bool language_check(World::Impl &w, const std::string &source, const std::string &filename,
                    int line, std::string &refusal);
/* Turns on (or off) the check of code that scripts make from strings (eval,
 * indirect eval, Function): refused code throws a SyntaxError. */
void language_watch_string_code(World::Impl &w, bool on);

/* Whether a script's syntax is checked and its global holds the application's
 * built-ins only: unless the World is modern, and never on SpiderMonkey 1.8.5
 * itself, whose language is the application's. */
inline bool world_checks_language(const World::Impl &w)
{
#ifdef VELA_ENGINE_JS185
    return false;
#else
    return !w.options.modern;
#endif
}

/* The class of the host's own globals (tool contexts, and on SpiderMonkey
 * 1.8.5 the World's own context): nothing of their own. */
extern JSClass tool_class;
/* A context of the host's own whose global holds the standard classes (and,
 * with reflect, Reflect.parse) and has run source; made on first use into
 * slot, which keeps it until tool_close.  Null when the engine refused. */
JSContext *tool_context(World::Impl &w, JSContext *&slot, const char *source, size_t length,
                        bool reflect);
void tool_close(JSContext *&slot);
/* Calls the tool global's function name; true with its string result in out.
 * Inside a request bracket of cx; a pending exception is cleared. */
bool tool_call(JSContext *cx, const char *name, unsigned argc, jsval *argv, std::string &out);
/* Removes from a global with the standard classes everything that is not the
 * application's built-ins; false when the engine refused. */
bool language_restrict_global(JSContext *cx, JSObject *global);
/* Gives a restricted global the application's engine's own answers where its
 * built-ins differ from SpiderMonkey 102's (language_builtins.cpp); false
 * when the engine refused.  language_release_builtins lets go of what that
 * kept, before the global's context is destroyed. */
bool language_patch_builtins(JSContext *cx, JSObject *global);
void language_release_builtins(JSContext *cx, JSObject *global);

/* ---- script_show.cpp ------------------------------------------------------ */

/* v written readably (strings quoted, arrays and plain objects as their
 * contents); false when that failed.  v belongs to a script context. */
bool script_show(World::Impl &w, jsval v, std::string &shown);
/* The names that complete the word ending before, in global's scope: false
 * when none do; start is where that word begins in before. */
bool script_complete(World::Impl &w, JSObject *global, const std::string &before, size_t &start,
                     std::vector<std::string> &names);

/* ---- context.cpp ----------------------------------------------------------- */

/* A new context object for s ("jscontext" in "nobox"), or null. */
t_object *context_object_new(ScriptObject::Impl *s);

/* ---- classes in "nobox" (registered once per process) ------------------------ */

void script_class_setup();     /* "js" */
void context_class_setup();    /* "jscontext" */
void prophelper_class_setup(); /* "jsprophelper" */
void jsonreader_class_setup(); /* "jsonreader" */

/* Frees every property helper still listed in w (they belong to the host). */
void prophelper_free_all(World::Impl &w);

/* ---- script classes and globals ------------------------------------------------ */

/* Defines the class Patcher on global and returns a Patcher object whose
 * private is `patcher`; null when the engine refused. */
JSObject *patcher_class_init(JSContext *cx, JSObject *global, t_object *patcher);
/* Defines the class Dict on global. */
JSBool dict_class_init(JSContext *cx, JSObject *global);
/* Defines post and host on global. */
JSBool host_global_init(JSContext *cx, JSObject *global);

} // namespace zhost

#endif
