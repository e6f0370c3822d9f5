/*
 * runner.cpp -- zephost --test.  Each script gets a fresh World (host,
 * patcher, device, model) with the module loaded, the global `assert`, the
 * preludes, then the script; the run is watched for the time limit and the
 * teardown checked for leaks.  What the script writes passes through as in
 * any run; the runner's own line follows, at the start of a line.
 */
#include "runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "junit.h"
#include "session.h"
#include "world_run.h"
#include "zhost/world.h"

namespace zephost {

namespace fs = std::filesystem;

namespace {

bool is_script(const fs::path& p) {
    return p.extension() == ".js";
}

/* Adds the scripts under folder (recursively) to found, keyed by full path. */
void collect_folder(const std::string& folder, std::map<std::string, std::string>& found) {
    std::error_code ec;
    auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || !is_script(it->path()))
            continue;
        std::string shown = folder;
        if (shown.empty() || shown.back() != '/')
            shown += '/';
        shown += it->path().lexically_relative(folder).generic_string();
        found.emplace(fs::absolute(it->path(), ec).lexically_normal().string(), shown);
    }
}

/* "FILE:LINE: AssertionError: TEXT" -> "assertion: FILE:LINE: TEXT"; any other -> "error: LINE". */
std::string failure_of(const std::string& report) {
    const std::string line = report.substr(0, report.find('\n'));   // the stack's frames follow
    const std::string mark = "AssertionError: ";
    size_t at = line.find(mark);
    if (at == std::string::npos)
        return "error: " + line;
    return "assertion: " + line.substr(0, at) + line.substr(at + mark.size());
}

/* Runs one script in a World of its own; its failures go into result.  False,
 * after a message, when the World cannot be made or the module not loaded:
 * then no script can run. */
bool run_test(const Options& options, const zhost::WorldOptions& base, const std::string& module,
              const std::vector<Source>& preludes, ScriptOutput& out, TestResult& result) {
    Source script{result.file, {}};
    std::string why;
    if (!read_file(result.file, script.text, why)) {
        result.failures.push_back("error: " + result.file + ": cannot read the test file: " + why);
        std::cerr << "zephost: " << result.file << ": cannot read the test file: " << why << "\n";
        result.unreadable = true;
        return true;
    }
    zhost::WorldOptions world_options = base;
    world_options.post = [&out](const std::string& text) { out.post(text); };
    WorldRun run(world_options, [&result](const std::string& line) {
        print_error(line);
        if (line.find(": warning: ") == std::string::npos)
            result.failures.push_back(failure_of(line));
    });
    if (!run.open(module))
        return false;
    zhost::ScriptObject& js = run.world().add_script({fs::path(script.path).filename().string()});
    js.enter();
    if (js.eval(kAssertSource, kAssertFile) == 0) {
        std::string stopped;
        run.watched(options.timeout, [&](const Watchdog&) { return run_sources(js, preludes, script); }, stopped);
        if (!stopped.empty()) {
            // Whatever the stop made the module report comes after the cause.
            result.failures.insert(result.failures.begin(), stopped);
            std::cerr << "zephost: " << script.path << ": " << stopped << "\n";
        }
    }
    std::string left = run.close(options.check_leaks);
    result.ignored = run.ignored();
    if (!left.empty())
        result.failures.push_back("leak: after teardown " + left);
    return true;
}

}  // namespace

std::string TestResult::reason(bool strict) const {
    if (!failures.empty())
        return failures.front();
    if (strict && !ignored.empty())
        return "ignored exception: " + ignored.front();
    return "";
}

bool collect_tests(const std::vector<std::string>& paths, std::vector<std::string>& files) {
    std::map<std::string, std::string> found;   // full path -> as shown; sorted bytewise
    bool ok = true;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            collect_folder(path, found);
        } else if (fs::exists(path, ec)) {
            found.emplace(fs::absolute(path, ec).lexically_normal().string(), path);
        } else {
            std::cerr << "zephost: " << path << ": no such file or folder\n";
            ok = false;
        }
    }
    if (!ok)
        return false;
    if (found.empty()) {
        std::cerr << "zephost: no .js file found in the paths given\n";
        return false;
    }
    for (auto& [full, shown] : found)
        files.push_back(shown);
    return true;
}

int run_tests(const Options& options) {
    std::vector<std::string> files;
    if (!collect_tests(options.paths, files))
        return 2;
    std::vector<Source> preludes;
    if (!read_all(options.preludes, "the prelude", preludes))
        return 2;
    zhost::WorldOptions world_options;
    std::string module;
    // One trace for the whole run, the scripts' records one after another.
    OutputFile trace;
    if (!prepare_world(options, files, world_options, module, trace))
        return 2;

    // An exception that code outside the script cleared is listed in the
    // script's result.ignored; it fails the script only when asked.
    const bool strict = options.strict;
    ScriptOutput out;
    std::vector<TestResult> results;
    size_t failed = 0;
    bool unreadable = false;
    for (const std::string& file : files) {
        TestResult result;
        result.file = file;
        auto start = std::chrono::steady_clock::now();
        if (!run_test(options, world_options, module, preludes, out, result))
            return 2;   // a bad model or module: the same for every script
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string reason = result.reason(strict);
        out.line(reason.empty() ? "ok " + file : "FAIL " + file + ": " + reason);
        failed += reason.empty() ? 0 : 1;
        unreadable = unreadable || result.unreadable;
        results.push_back(std::move(result));
    }
    out.line(std::to_string(results.size() - failed) + " passed, " + std::to_string(failed) + " failed");

    bool written = finish_trace(options, trace);
    std::string why;
    if (!options.junit.empty() && !write_junit(options.junit, results, strict, why)) {
        std::cerr << "zephost: " << options.junit << ": cannot write the JUnit report: " << why << "\n";
        written = false;
    }
    if (!written || unreadable)
        return 2;
    return failed == 0 ? 0 : 1;
}

}  // namespace zephost
