/*
 * session.cpp -- one zephost run.  Every file is read before anything
 * starts, so that a missing one stops zephost (status 2) before any script
 * has run; then the World is built, the modules loaded, one script object made
 * per script, the scripts run in order, and the World destroyed (script
 * objects, patcher, device) before the trace is closed.  With -i the REPL
 * runs after the scripts; its errors do not change the status.  --check-leaks then
 * compares the host's leak ledger and the engine's roots with what they held
 * before the World was made.  Every exception that code outside the script
 * cleared gives a warning line; --strict makes any of them fail the run.
 *
 *     zephost::Options options;
 *     int status = zephost::run_session(options);
 */
#include "session.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "coverage.h"
#include "files.h"
#include "jsapi_extras.h"
#include "trace_text.h"
#include "watchdog.h"
#include "repl.h"
#include "world_run.h"
#include "zhost/world.h"

namespace zephost {

namespace fs = std::filesystem;

bool read_all(const std::vector<std::string> &paths, const char *what, std::vector<Source> &sources)
{
    for (const std::string &path : paths) {
        Source source{path, {}};
        std::string why;
        if (!read_file(path, source.text, why)) {
            report(path + ": cannot read " + what + ": " + why);
            return false;
        }
        sources.push_back(std::move(source));
    }
    return true;
}

bool read_model(const Options &options, zhost::WorldOptions &world_options)
{
    if (options.model.empty())
        return true;
    std::string why;
    if (!read_file(options.model, world_options.model_json, why)) {
        report(options.model + ": cannot read the model: " + why);
        return false;
    }
    // An empty text would select the embedded model: refuse it instead.
    if (world_options.model_json.find_first_not_of(" \t\r\n") == std::string::npos) {
        report(options.model + ": the model file is empty");
        return false;
    }
    world_options.model_name = options.model;
    return true;
}

namespace {

/* Adds path to paths unless it names a file already there (by device and inode). */
void add_module(std::vector<std::string> &paths, const std::string &path)
{
    for (const std::string &known : paths) {
        std::error_code ec;
        if (fs::equivalent(known, path, ec))
            return; // loaded twice, its classes would answer every message twice
    }
    paths.push_back(path);
}

} // namespace

bool find_modules(const Options &options, std::vector<std::string> &paths)
{
    paths.clear();
    std::error_code ec;
    if (!options.no_default_module) {
        std::string path = default_module_path();
        if (path.empty() || !fs::is_regular_file(path, ec)) {
            report("the default module " + (path.empty() ? "<exe dir>/../lib/velaapi.so" : path) +
                   " is missing; build the velaapi target, or run without it: --no-default-module "
                   "[--module FILE]");
            return false;
        }
        paths.push_back(path);
    }
    for (const std::string &given : options.modules) {
        if (!fs::is_regular_file(given, ec)) {
            report(given + ": cannot read the module: " +
                   (fs::exists(given, ec) ? "not a regular file" : "no such file"));
            return false;
        }
        add_module(paths, fs::absolute(given, ec)
                              .string()); // dlopen would search the library path for a bare name
    }
    return true;
}

bool prepare_world(const Options &options, const std::vector<std::string> &scripts,
                   zhost::WorldOptions &world_options, std::vector<std::string> &modules,
                   OutputFile &trace)
{
    world_options.modern = options.modern;
    if (!read_model(options, world_options) || !find_modules(options, modules))
        return false;
    std::vector<RunFile> inputs{{"the model", options.model}};
    for (const std::string &path : modules)
        inputs.push_back({"the module", path});
    for (const std::string &path : options.preludes)
        inputs.push_back({"the prelude", path});
    for (const std::string &path : scripts)
        inputs.push_back({options.test ? "the test file" : "the script", path});
    std::vector<RunFile> outputs{{"standard output", "-"}};
    if (!options.trace.empty())
        outputs.push_back({"--trace", options.trace});
    if (!options.junit.empty())
        outputs.push_back({"--junit", options.junit});
    if (!options.coverage.empty()) {
        outputs.push_back({"--coverage", (fs::path(options.coverage) / "lcov.info").string()});
        std::vector<std::string> covered = options.preludes;
        covered.insert(covered.end(), scripts.begin(), scripts.end());
        world_options.coverage = coverage_sink(covered);
    }
    if (!outputs_spare_inputs(outputs, inputs))
        return false;
    if (options.trace.empty())
        return true;
    // "-": standard output, each record a line of its own where it happens among the script's.
    if (options.trace == "-") {
        world_options.trace = trace_writer(options, write_stdout_line);
        return true;
    }
    std::string why;
    if (!trace.open(options.trace, why)) {
        report(options.trace + ": cannot write the trace: " + why);
        return false;
    }
    world_options.trace = trace_writer(options, trace.stream());
    return true;
}

bool finish_trace(const Options &options, OutputFile &trace)
{
    std::string why;
    if (trace.close(why))
        return true;
    report(options.trace + ": cannot write the trace: " + why);
    return false;
}

Ledger::Ledger()
    : objects(zep_ledger_objects()), allocs(zep_ledger_allocs()), roots(JS185_RootCount())
{}

std::string Ledger::left_since(const Ledger &before) const
{
    if (objects <= before.objects && allocs <= before.allocs && roots <= before.roots)
        return "";
    return std::to_string(objects - before.objects) + " host objects, " +
           std::to_string(allocs - before.allocs) + " host allocations and " +
           std::to_string(static_cast<long>(roots) - static_cast<long>(before.roots)) +
           " engine roots are still live";
}

IgnoredWarnings::IgnoredWarnings() { JS185_SetIgnoredExceptionHook(warn, this); }

IgnoredWarnings::~IgnoredWarnings() { JS185_SetIgnoredExceptionHook(nullptr, nullptr); }

void IgnoredWarnings::warn(JSContext *, const char *file, unsigned line, const char *message,
                           void *data)
{
    std::string text = std::string(file ? file : "(unknown)") + ":" + std::to_string(line) + ": " +
                       (message ? message : "exception");
    report("warning: exception ignored: " + text);
    static_cast<IgnoredWarnings *>(data)->messages_.push_back(std::move(text));
}

void ScriptOutput::post(const std::string &text)
{
    if (!text.empty())
        write_stdout(text);
}

void ScriptOutput::line(const std::string &text) { write_stdout_line(text); }

int run_sources(zhost::ScriptObject &js, const std::vector<Source> &preludes, const Source &script)
{
    js.enter();
    for (const Source &prelude : preludes) {
        if (int rc = js.eval(prelude.text, prelude.path); rc != 0)
            return rc; // the script would run without what it relies on
    }
    return js.eval(script.text, script.path);
}

namespace {

/* Starts each console line with the place of the script call that led to it. */
void console_place(char *buf, size_t size, void *)
{
    std::string at = zhost::script_location();
    std::snprintf(buf, size, "%s", at.empty() ? "" : (at + ": ").c_str());
}

} // namespace

void prefix_console_lines() { zep_console_set_prefix(console_place, nullptr); }

std::string default_module_path()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    return (exe.parent_path().parent_path() / "lib" / "velaapi.so").lexically_normal().string();
}

int combined_status(int status, int rc)
{
    if (rc == 0)
        return status;
    return rc == 3 && status != 1 ? 3 : 1;
}

int run_check(const Options &options)
{
    std::vector<Source> files;
    if (!read_all(options.paths, "the script", files))
        return 2;
    zhost::WorldOptions world_options;
    world_options.modern = options.modern;
    std::string err;
    std::unique_ptr<zhost::World> world = zhost::World::create(world_options, err);
    if (!world) {
        report(err);
        return 2;
    }
    // One script object judges them all: nothing runs in it.
    zhost::ScriptObject &js = world->add_script({"check"});
    int status = 0;
    for (const Source &file : files)
        status = combined_status(status, js.check(file.text, file.path));
    return status;
}

int run_session(const Options &options)
{
    std::vector<Source> preludes;
    std::vector<Source> scripts;
    if (!read_all(options.preludes, "the prelude", preludes) ||
        !read_all(options.scripts, "the script", scripts))
        return 2;
    if (options.has_code)
        scripts.push_back(Source{"-e", options.code});

    zhost::WorldOptions world_options;
    ScriptOutput output;
    world_options.post = [&output](const std::string &text) { output.post(text); };
    std::vector<std::string> modules;
    // Declared before the World, so that it outlives the trace lines of the teardown.
    OutputFile trace;
    if (!prepare_world(options, options.scripts, world_options, modules, trace))
        return 2;

    int status = 0;
    WorldRun run(world_options);
    if (!run.open(modules))
        return 2;
    // All the script objects first (each start sends "jsextension"), then the scripts.
    std::vector<zhost::ScriptObject *> objects;
    for (size_t i = 0; i < scripts.size(); ++i) {
        std::vector<std::string> jsarguments{fs::path(scripts[i].path).filename().string()};
        if (options.has_main_script && i + 1 == scripts.size())
            jsarguments.insert(jsarguments.end(), options.arguments.begin(),
                               options.arguments.end());
        objects.push_back(&run.world().add_script(jsarguments));
    }
    // The limit covers the scripts; the REPL gives each input one of its own.
    std::string stopped;
    status = run.watched(
        options.timeout,
        [&](const Watchdog &dog) {
            int worst = 0;
            // 3, a script that only the application's engine runs, unless another failed.
            for (size_t i = 0; i < scripts.size() && !dog.fired(); ++i)
                worst = combined_status(worst, run_sources(*objects[i], preludes, scripts[i]));
            return worst;
        },
        stopped);
    // A stopped callback returns to the module, and the script may still end well.
    if (!stopped.empty()) {
        report(stopped);
        status = 1;
    }
    if (run.world().uncaught_errors() > 0)
        status = 1;
    if (options.interactive) {
        // The REPL works in the last script's object, or in one of its own.
        zhost::ScriptObject *js =
            objects.empty() ? &run.world().add_script({"repl"}) : objects.back();
        if (objects.empty() && run_sources(*js, preludes, Source{"repl", ""}) != 0)
            status = 1;
        else if (run_repl(run, *js, output, options.timeout) != 0)
            status = 2;
    }
    // The World goes: script objects (finalizers run), patcher, device.
    std::string left = run.close(options.check_leaks);
    if (options.strict && !run.ignored().empty())
        status = 1;
    if (!left.empty()) {
        report("leak: after teardown " + left);
        if (status == 0)
            status = 1;
    }
    if (!finish_trace(options, trace))
        return 2;
    return status;
}

} // namespace zephost
