/*
 * test_file.cpp -- one test file in the process zephost --test started for
 * it (--test-child).  The file gets a World with the module loaded, the
 * globals assert, test, it, describe and load, the preludes, then its own
 * text; then its cases run one by one, each watched for the time limit
 * (as the top level is), and the teardown is checked for leaks.  Each case
 * ends in a record on descriptor 3 (test_records.h) that says how it went
 * and where its output lies in what the process wrote; nothing here prints
 * a verdict: the run that started the process does, once.
 */
#include "runner.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "files.h"
#include "jsapi_extras.h"
#include "session.h"
#include "test_records.h"
#include "world_run.h"
#include "zhost/world.h"

namespace zephost {

namespace fs = std::filesystem;

namespace {

constexpr int kRecordsFd = 3;
const char *const kTraceFd = "/proc/self/fd/4";
constexpr int kSharedCodeFd = 5;

void write_record(const std::vector<std::string> &fields)
{
    std::string line = record_line(fields);
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::write(kRecordsFd, line.data() + done, line.size() - done);
        if (n <= 0)
            return; // the run reads no more: nothing to tell it
        done += static_cast<size_t>(n);
    }
}

/* Where standard output and error stand now, as offsets. */
std::pair<std::string, std::string> offsets()
{
    std::fflush(stdout);
    std::fflush(stderr);
    return {std::to_string(::lseek(1, 0, SEEK_CUR)), std::to_string(::lseek(2, 0, SEEK_CUR))};
}

bool own_frame(const std::string &line)
{
    for (const char *file : {kAssertFile, kCasesFile}) {
        if (line.find(std::string("(") + file + ":") != std::string::npos ||
            line.find(std::string("at ") + file + ":") != std::string::npos)
            return true;
    }
    return false;
}

struct Failure {
    std::string kind, reason, body;
};

/* An uncaught-error report ("FILE:LINE: MESSAGE", then its frames) as a
 * failure: "assertion: FILE:LINE: TEXT" for an AssertionError, else "error: ...";
 * the frames of zephost's own texts dropped. */
Failure failure_of(const std::string &report)
{
    Failure f;
    size_t end = report.find('\n');
    std::string line = report.substr(0, end);
    const std::string mark = "AssertionError: ";
    size_t at = line.find(mark);
    f.kind = at == std::string::npos ? "error" : "assertion";
    f.reason = at == std::string::npos
                   ? "error: " + line
                   : "assertion: " + line.substr(0, at) + line.substr(at + mark.size());
    while (end != std::string::npos) {
        size_t next = report.find('\n', end + 1);
        std::string rest =
            report.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        end = next;
        if (!rest.empty() && !own_frame(rest))
            f.body += (rest.compare(0, 4, "    ") == 0 ? rest : "  " + rest) + "\n";
    }
    return f;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += text[i];
        }
    }
    return out;
}

/* The outcome run(i) of the case library gave (cases_js.cpp) as a failure;
 * the kind "pass" or "skip" (the reason then the skip's). */
Failure outcome_of(const std::string &result)
{
    Failure f;
    size_t a = result.find('\n');
    f.kind = result.substr(0, a);
    if (a == std::string::npos)
        return f;
    size_t b = result.find('\n', a + 1);
    std::string message =
        unescaped(result.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
    if (f.kind == "skip") {
        f.reason = message;
        return f;
    }
    size_t c = b == std::string::npos ? b : result.find('\n', b + 1);
    std::string place =
        b == std::string::npos ? "" : result.substr(b + 1, c == std::string::npos ? c : c - b - 1);
    std::string frames = c == std::string::npos ? "" : result.substr(c + 1);
    size_t first = message.find('\n');
    f.reason = f.kind + ": " + (place.empty() ? "" : place + ": ") + message.substr(0, first);
    while (first != std::string::npos) {
        size_t next = message.find('\n', first + 1);
        std::string rest =
            message.substr(first + 1, next == std::string::npos ? next : next - first - 1);
        first = next;
        if (!rest.empty())
            f.body += "  " + rest + "\n";
    }
    std::string lines = zhost::stack_lines(frames);
    if (!lines.empty())
        f.body += lines.substr(1) + "\n";
    return f;
}

/* Has the engine decode the self-hosted code the run compiled (descriptor 5). */
void use_shared_code()
{
    struct stat st {};
    if (::fstat(kSharedCodeFd, &st) != 0 || st.st_size <= 0)
        return;
    void *bytes =
        ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, kSharedCodeFd, 0);
    if (bytes != MAP_FAILED)
        JS185_ShareSelfHostedCode(bytes,
                                  static_cast<size_t>(st.st_size)); // mapped until the process ends
}

/* load(path): runs a file in the global of the script that calls it, the
 * path taken relative to that script's folder.  An error in the file is
 * reported as any uncaught error, and load throws. */
zhost::ScriptObject *g_loading = nullptr;

JSBool load(JSContext *cx, uintN argc, jsval *vp)
{
    JSString *given = argc > 0 ? JS_ValueToString(cx, JS_ARGV(cx, vp)[0]) : nullptr;
    JSAutoByteString bytes;
    if (!given || !bytes.encode(cx, given)) {
        JS_ReportError(cx, "load: the path of a file to run is missing");
        return JS_FALSE;
    }
    fs::path path(bytes.ptr());
    std::string caller = zhost::script_location();
    if (path.is_relative() && !caller.empty())
        path = fs::path(caller.substr(0, caller.rfind(':'))).parent_path() / path;
    std::string name = path.lexically_normal().string(), text, why;
    if (!read_file(name, text, why)) {
        JS_ReportError(cx, "load: %s: cannot read the file: %s", name.c_str(), why.c_str());
        return JS_FALSE;
    }
    if (g_loading->eval(text, name) != 0) {
        JS_ReportError(cx, "load: %s failed (its error is reported above)", name.c_str());
        return JS_FALSE;
    }
    g_loading->enter();
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* What happened while one part (the top level, a case) ran. */
struct Part {
    std::vector<std::string> errors; /* uncaught-error reports */
    size_t ignored_before = 0;
};

class FileRun {
public:
    FileRun(const Options &options, const std::string &file) : options_(options), file_(file) {}

    /* 2 when no case could run (a fatal record said so), else 0. */
    int run(const std::vector<Source> &preludes, const Source &script,
            zhost::WorldOptions world_options, const std::vector<std::string> &modules)
    {
        ScriptOutput out;
        world_options.post = [&out](const std::string &text) { out.post(text); };
        WorldRun run(world_options, [this](const std::string &report) {
            // Warnings are shown as they come; errors fail the part that runs.
            if (report.find(": warning: ") != std::string::npos)
                print_error(report);
            else
                part_.errors.push_back(report);
        });
        if (!run.open(modules))
            return 2;
        zhost::ScriptObject &js = run.world().add_script({fs::path(file_).filename().string()});
        g_loading = &js;
        js.enter();
        if (!set_up(js)) {
            for (const std::string &report : part_.errors)
                print_error(report);
            return 2;
        }
        if (!use_pattern(js))
            return 2;
        begin(run);
        auto start = std::chrono::steady_clock::now();
        std::string stopped;
        run.watched(
            options_.timeout, [&](const Watchdog &) { return run_sources(js, preludes, script); },
            stopped);
        take_failures(run, stopped, Failure{}, file_failures_);
        top_seconds_ = seconds_since(start);
        run_cases(run, js);
        begin(run);
        std::string left = run.close(options_.check_leaks);
        g_loading = nullptr;
        take_failures(run, "", Failure{}, file_failures_);
        if (!left.empty())
            file_failures_.push_back({"leak", "leak: after teardown " + left, ""});
        if (!declared_ || !file_failures_.empty())
            write_case("", file_failures_, {"0", "0"}, offsets(), top_seconds_);
        return 0;
    }

private:
    bool set_up(zhost::ScriptObject &js)
    {
        if (!JS_DefineFunction(js.context(), js.global(), "load", load, 1, 0))
            return false;
        // zephost's own texts, in the application's language: no check needed.
        return js.eval_own(kAssertSource, kAssertFile) == 0 &&
               js.eval_own(kCasesSource, kCasesFile) == 0;
    }

    /* Gives the case library --test-name-pattern; false after a message when
     * it is no regular expression. */
    bool use_pattern(zhost::ScriptObject &js)
    {
        const std::string &pattern = options_.test_name_pattern;
        if (pattern.empty())
            return true;
        std::string quoted =
            nlohmann::json(pattern).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        if (js.eval_own("__zephostCases.pattern(" + quoted + ")", kCasesFile) == 0)
            return true;
        // "zephost:test:LINE: SyntaxError: WHY", then its frames.
        std::string error = part_.errors.empty() ? "" : part_.errors.front();
        error = error.substr(0, error.find('\n'));
        const size_t why = error.find(": ") == std::string::npos ? 0 : error.find(": ") + 2;
        report("--test-name-pattern: " + pattern +
               " is not a regular expression: " + error.substr(why));
        return false;
    }

    void begin(const WorldRun &run)
    {
        part_.errors.clear();
        part_.ignored_before = run.ignored().size();
    }

    /* The failures of the part that ran, in the order they matter: the stop by
     * the time limit, the errors reported, the part's own outcome, then (with
     * --strict) the exceptions ignored. */
    void take_failures(const WorldRun &run, const std::string &stopped, const Failure &own,
                       std::vector<Failure> &failures)
    {
        if (!stopped.empty())
            failures.push_back({"timeout", stopped, ""});
        for (const std::string &report : part_.errors)
            failures.push_back(failure_of(report));
        if (!own.reason.empty())
            failures.push_back(own);
        for (size_t i = part_.ignored_before; options_.strict && i < run.ignored().size(); ++i)
            failures.push_back({"ignored", "ignored exception: " + run.ignored()[i], ""});
        part_.errors.clear();
        part_.ignored_before = run.ignored().size();
    }

    /* Reads how many cases there are now (a case may add more). */
    bool count_cases(zhost::ScriptObject &js)
    {
        std::string count;
        if (js.eval_own("__zephostCases.count()", kCasesFile, &count) != 0)
            return false;
        cases_ = std::strtoul(count.c_str(), nullptr, 10);
        declared_ = count.find('+') != std::string::npos;
        return true;
    }

    void run_cases(WorldRun &run, zhost::ScriptObject &js)
    {
        for (size_t i = 0; count_cases(js) && i < cases_; ++i) {
            std::string name, result, stopped;
            js.eval_own("__zephostCases.name(" + std::to_string(i) + ")", kCasesFile, &name);
            auto from = offsets();
            write_record({"start", name, from.first, from.second});
            begin(run);
            auto start = std::chrono::steady_clock::now();
            run.watched(
                options_.timeout,
                [&](const Watchdog &) {
                    return js.eval_own("__zephostCases.run(" + std::to_string(i) + ")", kCasesFile,
                                       &result);
                },
                stopped);
            Failure own = outcome_of(result);
            std::vector<Failure> failures;
            take_failures(run, stopped, own.kind == "pass" || own.kind == "skip" ? Failure{} : own,
                          failures);
            write_case(name, failures, from, offsets(), seconds_since(start),
                       own.kind == "skip" ? &own.reason : nullptr);
        }
    }

    /* The record of a case that ran from the offsets from to to: failed when
     * failures holds any, else skipped when skip_reason is given, else passed. */
    void write_case(const std::string &name, const std::vector<Failure> &failures,
                    const std::pair<std::string, std::string> &from,
                    const std::pair<std::string, std::string> &to, double seconds,
                    const std::string *skip_reason = nullptr)
    {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", seconds);
        const Failure skipped{"", skip_reason ? *skip_reason : "", ""};
        const Failure &first = failures.empty() ? skipped : failures.front();
        std::string status = !failures.empty() ? "f" : skip_reason ? "s" : "p";
        write_record({"case", name, status, first.kind, time, from.first, to.first, from.second,
                      to.second, first.reason, first.body});
    }

    static double seconds_since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    const Options &options_;
    std::string file_;
    Part part_;
    std::vector<Failure> file_failures_;
    size_t cases_ = 0;
    bool declared_ = false; /* the file called test(): it is no case itself */
    double top_seconds_ = 0;
};

} // namespace

int run_test_file(const Options &given)
{
    if (given.shared_code)
        use_shared_code();
    Options options = given;
    const std::string file = options.paths.front();
    std::vector<Source> preludes;
    if (!read_all(options.preludes, "the prelude", preludes)) {
        write_record({"fatal"});
        return 2;
    }
    Source script{file, {}};
    std::string why;
    if (!read_file(file, script.text, why)) {
        std::string reason = "error: " + file + ": cannot read the test file: " + why;
        report(file + ": cannot read the test file: " + why);
        write_record({"case", "", "f", "error", "0.000", "0", "0", "0", "0", reason, ""});
        write_record({"end", "1"});
        return 0;
    }
    // The run checked the outputs and opened them; here the trace goes to the run.
    if (trace_in_memory(options))
        options.trace = kTraceFd;
    options.junit.clear();
    zhost::WorldOptions world_options;
    std::vector<std::string> modules;
    OutputFile trace; // before the World: it outlives the trace lines of the teardown
    int status = prepare_world(options, {file}, world_options, modules, trace)
                     ? FileRun(options, file).run(preludes, script, world_options, modules)
                     : 2;
    if (!trace.close(why))
        report(given.trace + ": cannot write the trace: " + why);
    write_record({status == 2 ? "fatal" : "end", "0"});
    return status;
}

} // namespace zephost
