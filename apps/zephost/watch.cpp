/*
 * watch.cpp -- --watch over Linux's inotify.  The folders that hold the
 * run's files are watched (an editor that saves by writing a new file and
 * renaming it over the old one is seen that way too), and under --test
 * every folder under the test folders, new ones included.  A change is a
 * file written and closed, moved in, or its attributes touched; changes
 * that come together (an editor's several writes) are gathered until the
 * folders have been quiet for a moment, then make one run.  No change: the
 * run's own outputs (--trace, --junit, --coverage's folder), a file gone
 * by then (an editor's temporary file, renamed over the one it saves),
 * hidden files and backups (a name that starts with "." or ends with "~":
 * an editor's swap file), and a folder made (it is watched from then on).
 */
#include "watch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "files.h"
#include "runner.h"

namespace zephost {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kChangeMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_CREATE;
constexpr int kQuietMs = 150; /* how long the folders stay quiet before a run */

std::string full_path(const std::string &path)
{
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? fs::path(path) : full).lexically_normal().string();
}

/* The files changed: full path -> (as shown, under a test folder). */
using Changes = std::map<std::string, std::pair<std::string, bool>>;

/* One folder watched: its full path, how to show files in it, and whether it
 * is a test folder (or under one) of --test. */
struct Folder {
    std::string full;
    std::string shown;
    bool tests = false;
};

/* The inotify instance and what it watches; the descriptor closes with it. */
class Watcher {
public:
    Watcher() : fd_(inotify_init1(IN_CLOEXEC)) {}
    ~Watcher()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;
    bool ok() const { return fd_ >= 0; }

    /* Watches folder (full path), and under a test folder every folder below it. */
    bool add(const std::string &full, const std::string &shown, bool tests, std::string &why)
    {
        for (const auto &[wd, f] : folders_)
            if (f.full == full) {
                folders_[wd].tests = folders_[wd].tests || tests;
                return true;
            }
        int wd = inotify_add_watch(fd_, full.c_str(), kChangeMask | IN_ONLYDIR);
        if (wd < 0) {
            why = shown + ": cannot watch: " + std::strerror(errno);
            return false;
        }
        folders_[wd] = Folder{full, shown, tests};
        if (!tests)
            return true;
        std::error_code ec;
        for (fs::directory_iterator it(full, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) &&
                !add(it->path().lexically_normal().string(),
                     shown + "/" + it->path().filename().string(), true, why))
                return false;
        return true;
    }

    /* The files changed from now until the folders have been quiet for a
     * moment (a new test subfolder is watched from then on).  False when
     * reading failed. */
    bool wait(Changes &changed, std::string &why)
    {
        changed.clear();
        for (int timeout = -1;; timeout = kQuietMs) {
            pollfd p{fd_, POLLIN, 0};
            int n = poll(&p, 1, timeout);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (n == 0 && !changed.empty())
                return true;
            if (n > 0 && !read_events(changed, why))
                return false;
        }
    }

private:
    bool read_events(Changes &changed, std::string &why)
    {
        alignas(inotify_event) char buf[16384];
        ssize_t got = read(fd_, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return true;
            why = std::strerror(errno);
            return false;
        }
        for (char *at = buf; at < buf + got;) {
            auto *e = reinterpret_cast<inotify_event *>(at);
            at += sizeof(inotify_event) + e->len;
            auto it = folders_.find(e->wd);
            if (it == folders_.end() || e->len == 0)
                continue;
            const Folder folder = it->second;
            const std::string name = e->name;
            const std::string full = (fs::path(folder.full) / name).string();
            const std::string shown = folder.shown.empty() ? name : folder.shown + "/" + name;
            if (name[0] == '.' || name.back() == '~')
                continue;
            if (e->mask & IN_ISDIR) {
                // A folder made or moved into a test folder is watched; one moved
                // in brings its test files, a folder made is empty.
                if (folder.tests && !add(full, shown, true, why))
                    return false;
                if (folder.tests && (e->mask & IN_MOVED_TO))
                    changed[full] = {shown, true};
                continue;
            }
            if (e->mask & IN_CREATE)
                continue; // its writing comes next
            changed[full] = {shown, folder.tests};
        }
        return true;
    }

    int fd_;
    std::map<int, Folder> folders_;
};

/* The folder that holds path, as shown ("" for the current folder). */
std::string shown_folder(const std::string &path) { return fs::path(path).parent_path().string(); }

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text;
}

/* Watches the folders of the files the run reads (not the folders under
 * them) and, under --test, every test folder and the folders under it;
 * false with why when one cannot be watched. */
bool watch_run(const Options &options, Watcher &watcher, std::string &why)
{
    bool ok = true;
    auto watch_folder_of = [&](const std::string &path) {
        const std::string folder = shown_folder(path);
        ok = ok && watcher.add(full_path(folder.empty() ? "." : folder), folder, false, why);
    };
    std::vector<std::string> files = options.preludes;
    files.insert(files.end(), options.scripts.begin(), options.scripts.end());
    if (!options.model.empty())
        files.push_back(options.model);
    for (const std::string &path : files)
        watch_folder_of(path);
    std::error_code ec;
    for (const std::string &path : options.test ? options.paths : std::vector<std::string>{}) {
        if (!fs::is_directory(path, ec)) {
            watch_folder_of(path);
            continue;
        }
        std::string shown = path;
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        ok = ok && watcher.add(full_path(path), shown, true, why);
    }
    return ok;
}

/* What the files of a run are to a change, by full path. */
struct RunFiles {
    std::set<std::string>
        everything; /* preludes, the model, without --test the scripts: rerun it all */
    std::set<std::string> outputs; /* --trace, --junit: the run's own writes */
    std::string coverage;          /* --coverage's folder with a final '/', or empty */
};

RunFiles run_files(const Options &options)
{
    RunFiles files;
    for (const std::string &path : options.preludes)
        files.everything.insert(full_path(path));
    for (const std::string &path : options.scripts)
        files.everything.insert(full_path(path));
    if (!options.model.empty())
        files.everything.insert(full_path(options.model));
    for (const std::string &path : {options.trace, options.junit})
        if (!path.empty() && path != "-")
            files.outputs.insert(full_path(path));
    if (!options.coverage.empty())
        files.coverage = full_path(options.coverage) + "/";
    return files;
}

/* What a set of changes asks to run again: the changed files as shown, the
 * test files among them, and whether everything runs again. */
struct Rerun {
    std::vector<std::string> names;
    std::vector<std::string> tests;
    bool everything = false;
};

Rerun rerun_for(const Options &options, const RunFiles &files, const Changes &changed)
{
    // The test files now (a new one under a test folder is one of them).
    std::map<std::string, std::string> test_files; // full path -> as the runner shows it
    std::vector<std::string> found;
    if (options.test && collect_tests(options.paths, found))
        for (const std::string &file : found)
            test_files[full_path(file)] = file;
    Rerun rerun;
    std::error_code ec;
    for (const auto &[full, where] : changed) {
        const auto &[shown, under_tests] = where;
        bool own = files.outputs.count(full) > 0 ||
                   (!files.coverage.empty() &&
                    full.compare(0, files.coverage.size(), files.coverage) == 0);
        if (own || !fs::exists(full, ec))
            continue;
        auto test = test_files.find(full);
        bool all = files.everything.count(full) > 0 || (under_tests && test == test_files.end());
        if (test == test_files.end() && !all)
            continue;
        rerun.names.push_back(test != test_files.end() ? test->second : shown);
        if (test != test_files.end())
            rerun.tests.push_back(test->second);
        rerun.everything = rerun.everything || all;
    }
    return rerun;
}

} // namespace

int run_watching(const Options &options, RunFn run)
{
    Watcher watcher;
    std::string why;
    if (!watcher.ok()) {
        report(std::string("--watch: cannot watch files: ") + std::strerror(errno));
        return 2;
    }
    if (!watch_run(options, watcher, why)) {
        report(std::string("--watch: ") + why);
        return 2;
    }
    const RunFiles files = run_files(options);
    // Ctrl-C ends zephost, even started where SIGINT was ignored (a background
    // job of a shell script); each run has closed its outputs before the wait.
    std::signal(SIGINT, SIG_DFL);
    Options again = options;
    int status = run(options);
    for (;;) {
        report("status " + std::to_string(status) + "; watching for changes (Ctrl-C ends it)");
        Rerun rerun;
        while (rerun.names.empty()) {
            Changes changed;
            if (!watcher.wait(changed, why)) {
                report(std::string("--watch: cannot read the changes: ") + why);
                return 2;
            }
            rerun = rerun_for(options, files, changed);
        }
        const char *what = !options.test             ? "running again"
                           : rerun.everything        ? "running every test file again"
                           : rerun.tests.size() == 1 ? "running it again"
                                                     : "running them again";
        report(joined(rerun.names) + " changed: " + what);
        again.paths = rerun.everything || !options.test ? options.paths : rerun.tests;
        status = run(again);
    }
}

} // namespace zephost
