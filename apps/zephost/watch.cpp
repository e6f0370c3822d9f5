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

#include <algorithm>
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

#include "runner.h"

namespace zephost {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kChangeMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_CREATE;
constexpr int kQuietMs = 150;   /* how long the folders stay quiet before a run */

std::string full_path(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? fs::path(path) : full).lexically_normal().string();
}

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
    ~Watcher() {
        if (fd_ >= 0)
            close(fd_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    bool ok() const { return fd_ >= 0; }

    /* Watches folder (full path), and under a test folder every folder below it. */
    bool add(const std::string& full, const std::string& shown, bool tests, std::string& why) {
        for (const auto& [wd, f] : folders_)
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
            if (it->is_directory(ec) && !add(it->path().lexically_normal().string(),
                                             shown + "/" + it->path().filename().string(), true, why))
                return false;
        return true;
    }

    /* The files changed from now until the folders have been quiet for a
     * moment (a new test subfolder is watched, and counts as a change of it):
     * full path -> folder of it.  False when reading failed. */
    bool wait(std::map<std::string, std::pair<std::string, bool>>& changed, std::string& why) {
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
    bool read_events(std::map<std::string, std::pair<std::string, bool>>& changed, std::string& why) {
        alignas(inotify_event) char buf[16384];
        ssize_t got = read(fd_, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return true;
            why = std::strerror(errno);
            return false;
        }
        for (char* at = buf; at < buf + got;) {
            auto* e = reinterpret_cast<inotify_event*>(at);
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
                continue;   // its writing comes next
            changed[full] = {shown, folder.tests};
        }
        return true;
    }

    int fd_;
    std::map<int, Folder> folders_;
};

/* The folder that holds path, as shown ("" for the current folder). */
std::string shown_folder(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text;
}

}  // namespace

int run_watching(const Options& options, RunFn run) {
    Watcher watcher;
    std::string why;
    if (!watcher.ok()) {
        std::cerr << "zephost: --watch: cannot watch files: " << std::strerror(errno) << "\n";
        return 2;
    }
    // What every run reads besides the scripts: a change to one of them reruns everything.
    std::set<std::string> shared;
    for (const std::string& path : options.preludes)
        shared.insert(full_path(path));
    if (!options.model.empty())
        shared.insert(full_path(options.model));
    std::set<std::string> scripts;   // without --test: the scripts, which rerun everything too
    for (const std::string& path : options.scripts)
        scripts.insert(full_path(path));
    std::set<std::string> outputs;   // the run's own writes are no change
    for (const std::string& path : {options.trace, options.junit})
        if (!path.empty() && path != "-")
            outputs.insert(full_path(path));
    const std::string coverage = options.coverage.empty() ? "" : full_path(options.coverage) + "/";

    bool ok = true;
    for (const std::string& path : options.preludes)
        ok = ok && watcher.add(full_path(shown_folder(path).empty() ? "." : shown_folder(path)),
                               shown_folder(path), false, why);
    for (const std::string& path : options.scripts)
        ok = ok && watcher.add(full_path(shown_folder(path).empty() ? "." : shown_folder(path)),
                               shown_folder(path), false, why);
    if (!options.model.empty())
        ok = ok && watcher.add(full_path(shown_folder(options.model).empty() ? "." : shown_folder(options.model)),
                               shown_folder(options.model), false, why);
    std::error_code ec;
    for (const std::string& path : options.test ? options.paths : std::vector<std::string>{}) {
        if (fs::is_directory(path, ec)) {
            std::string shown = path;
            while (shown.size() > 1 && shown.back() == '/')
                shown.pop_back();
            ok = ok && watcher.add(full_path(path), shown, true, why);
        } else {
            std::string folder = shown_folder(path);
            ok = ok && watcher.add(full_path(folder.empty() ? "." : folder), folder, false, why);
        }
    }
    if (!ok) {
        std::cerr << "zephost: --watch: " << why << "\n";
        return 2;
    }

    // Ctrl-C ends zephost, even started where SIGINT was ignored (a background
    // job of a shell script); each run has closed its outputs before the wait.
    std::signal(SIGINT, SIG_DFL);
    Options again = options;
    int status = run(options);
    for (;;) {
        std::cerr << "zephost: status " << status << "; watching for changes (Ctrl-C ends it)\n";
        std::map<std::string, std::pair<std::string, bool>> changed;
        std::vector<std::string> names, tests;
        bool everything = false;
        while (names.empty()) {
            if (!watcher.wait(changed, why)) {
                std::cerr << "zephost: --watch: cannot read the changes: " << why << "\n";
                return 2;
            }
            // The test files now (a new one under a folder is one of them).
            std::vector<std::string> files;
            std::map<std::string, std::string> test_files;   // full path -> as the runner shows it
            if (options.test && collect_tests(options.paths, files))
                for (const std::string& file : files)
                    test_files[full_path(file)] = file;
            for (const auto& [full, where] : changed) {
                const auto& [shown, under_tests] = where;
                if (outputs.count(full) || (!coverage.empty() && full.compare(0, coverage.size(), coverage) == 0) ||
                    !fs::exists(full, ec))
                    continue;
                bool is_test = test_files.count(full) > 0;
                bool reruns_all = shared.count(full) || scripts.count(full) || (under_tests && !is_test);
                if (!is_test && !reruns_all)
                    continue;
                names.push_back(is_test ? test_files[full] : shown);
                if (is_test)
                    tests.push_back(test_files[full]);
                everything = everything || reruns_all;
            }
        }
        std::string what = !options.test ? "running again"
                           : everything  ? "running every test file again"
                           : tests.size() == 1 ? "running it again"
                                               : "running them again";
        std::cerr << "zephost: " << joined(names) << " changed: " << what << "\n";
        again.paths = everything || !options.test ? options.paths : tests;
        status = run(again);
    }
}

}  // namespace zephost
