/*
 * runner.cpp -- zephost --test.  Each test file runs in a process of its own
 * (zephost itself again, --test-child, test_file.cpp), --jobs of them at a
 * time, each writing its standard output, standard error, records and trace
 * into files in memory that the run reads once the process has ended.  So a
 * file that crashes is that file's failure, naming the signal, and the rest
 * still run.  The run then shows each file's output and its cases' lines in
 * file order, whatever order the processes ended in, appends each file's
 * trace to --trace in the same order and writes --junit at the end.
 */
#include "runner.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"
#include "jsapi_extras.h"
#include "junit.h"
#include "session.h"
#include "test_records.h"

extern char **environ;

namespace zephost {

namespace fs = std::filesystem;

namespace {

/* node's test files: *.test.js, *-test.js, *_test.js, test-*.js, test.js,
 * and any .js under a folder named test. */
bool is_test_file(const fs::path &shown)
{
    if (shown.extension() != ".js")
        return false;
    std::string stem = shown.stem().string();
    auto ends = [&stem](const char *tail) {
        size_t n = std::strlen(tail);
        return stem.size() > n && stem.compare(stem.size() - n, n, tail) == 0;
    };
    if (stem == "test" || ends(".test") || ends("-test") || ends("_test") ||
        stem.compare(0, 5, "test-") == 0)
        return true;
    for (const fs::path &part : shown.parent_path()) {
        if (part == "test")
            return true;
    }
    return false;
}

/* Adds the test files under folder (recursively) to found, keyed by full path. */
void collect_folder(const std::string &folder, std::map<std::string, std::string> &found)
{
    std::error_code ec;
    auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename() == "node_modules") {
            it.disable_recursion_pending();
            continue;
        }
        std::string shown = folder;
        if (shown.empty() || shown.back() != '/')
            shown += '/';
        shown += it->path().lexically_relative(folder).generic_string();
        if (!it->is_regular_file(ec) || !is_test_file(shown))
            continue;
        found.emplace(fs::absolute(it->path(), ec).lexically_normal().string(), shown);
    }
}

/* A file in memory that a test file's process writes and the run reads. */
class MemoryFile {
public:
    explicit MemoryFile(const char *name)
    {
        int fd = ::memfd_create(name, MFD_CLOEXEC);
        // Above 4, so that giving it to the process as 1 to 4 is never a no-op.
        fd_ = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        if (fd >= 0)
            ::close(fd);
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    int fd() const { return fd_; }
    std::string text() const
    {
        std::string text;
        char buf[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd_, buf, sizeof buf, at);
            if (n <= 0)
                return text;
            text.append(buf, static_cast<size_t>(n));
            at += n;
        }
    }

private:
    int fd_ = -1;
};

/* One test file's process and what came of it. */
struct FileRun {
    std::string file;
    pid_t pid = -1;
    std::unique_ptr<MemoryFile> out, err, records, trace;
    bool done = false;
    bool fatal = false;
    bool unreadable = false;
    std::vector<CaseResult> cases;
    std::string out_text, err_text, trace_text;
    /* Where each named case's output ends, for the order of the lines. */
    std::vector<std::pair<size_t, size_t>> ends;
};

/* SpiderMonkey 102's self-hosted code, compiled once here for every file's
 * process to decode (descriptor 5) rather than compile again; null where the
 * engine has none to share. */
std::unique_ptr<MemoryFile> shared_code()
{
    JS185_ShareSelfHostedCode(nullptr, 0);
    JSRuntime *rt = JS_NewRuntime(8L << 20);
    const void *bytes = nullptr;
    size_t size = rt ? JS185_SelfHostedCode(&bytes) : 0;
    auto file = std::make_unique<MemoryFile>("zephost-self-hosted");
    bool written = size > 0 && file->fd() >= 0 &&
                   ::pwrite(file->fd(), bytes, size, 0) == static_cast<ssize_t>(size);
    if (rt)
        JS_DestroyRuntime(rt);
    return written ? std::move(file) : nullptr;
}

/* Starts file's process; false with the reason in why. */
bool spawn(const Options &options, const MemoryFile *code, FileRun &run, std::string &why)
{
    run.out = std::make_unique<MemoryFile>("zephost-stdout");
    run.err = std::make_unique<MemoryFile>("zephost-stderr");
    run.records = std::make_unique<MemoryFile>("zephost-records");
    if (trace_in_memory(options))
        run.trace = std::make_unique<MemoryFile>("zephost-trace");
    if (run.out->fd() < 0 || run.err->fd() < 0 || run.records->fd() < 0 ||
        (run.trace && run.trace->fd() < 0)) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<std::string> words{"zephost", "--test-child"};
    if (code)
        words.push_back("--test-shared-code");
    words.insert(words.end(), options.option_words.begin(), options.option_words.end());
    words.insert(words.end(), {"--", run.file});
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, run.out->fd(), 1);
    posix_spawn_file_actions_adddup2(&actions, run.err->fd(), 2);
    posix_spawn_file_actions_adddup2(&actions, run.records->fd(), 3);
    if (run.trace)
        posix_spawn_file_actions_adddup2(&actions, run.trace->fd(), 4);
    if (code)
        posix_spawn_file_actions_adddup2(&actions, code->fd(), 5);
    // By its own path, so that the process shows as zephost, not exe (unless
    // the file has gone since zephost started).
    std::error_code ec;
    static const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const char *exe = !self.empty() && fs::exists(self, ec) ? self.c_str() : "/proc/self/exe";
    int rc = posix_spawn(&run.pid, exe, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why = std::strerror(rc);
        return false;
    }
    return true;
}

/* "crashed: signal 11 (Segmentation fault)", or an exit before the end. */
std::string crash_reason(int wait_status)
{
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        return "crashed: signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    return "crashed: the process exited with status " + std::to_string(WEXITSTATUS(wait_status)) +
           " before its end";
}

size_t number(const std::string &text, size_t most)
{
    return std::min<size_t>(std::strtoull(text.c_str(), nullptr, 10), most);
}

/* Reads what the ended process of run left; wait_status from waitpid. */
void take_results(FileRun &run, int wait_status)
{
    run.done = true;
    run.out_text = run.out->text();
    run.err_text = run.err->text();
    if (run.trace)
        run.trace_text = run.trace->text();
    const size_t out_size = run.out_text.size(), err_size = run.err_text.size();
    bool ended = false;
    const std::vector<std::string> *open = nullptr; // a case that started and did not end
    std::vector<std::vector<std::string>> records = parse_records(run.records->text());
    // Read: the files go, so that a run of thousands stays within the descriptors a process has.
    run.out.reset();
    run.err.reset();
    run.records.reset();
    run.trace.reset();
    std::vector<std::pair<size_t, size_t>>
        inside; // the named cases' output, to leave out of the file's
    for (const std::vector<std::string> &r : records) {
        if (r[0] == "fatal")
            run.fatal = true;
        if (r[0] == "end" && r.size() >= 2) {
            ended = true;
            run.unreadable = run.unreadable || r[1] == "1";
        }
        if (r[0] == "start" && r.size() >= 4)
            open = &r;
        if (r[0] != "case" || r.size() < 11)
            continue;
        open = nullptr;
        CaseResult c;
        c.file = run.file;
        c.name = r[1];
        c.status = r[2] == "f"   ? CaseResult::Status::failed
                   : r[2] == "s" ? CaseResult::Status::skipped
                                 : CaseResult::Status::passed;
        c.kind = r[3];
        c.seconds = std::strtod(r[4].c_str(), nullptr);
        c.reason = r[9];
        c.body = r[10];
        if (!c.name.empty()) {
            size_t o0 = number(r[5], out_size), o1 = std::max(o0, number(r[6], out_size));
            size_t e0 = number(r[7], err_size), e1 = std::max(e0, number(r[8], err_size));
            c.out = run.out_text.substr(o0, o1 - o0);
            c.err = run.err_text.substr(e0, e1 - e0);
            run.ends.push_back({o1, e1});
            inside.push_back({o0, o1});
        }
        run.cases.push_back(std::move(c));
    }
    if (!ended && !run.fatal) {
        CaseResult c;
        c.file = run.file;
        c.status = CaseResult::Status::failed;
        c.kind = "crash";
        c.reason = crash_reason(wait_status);
        if (open) {
            c.name = (*open)[1];
            c.out = run.out_text.substr(number((*open)[2], out_size));
            c.err = run.err_text.substr(number((*open)[3], err_size));
            run.ends.push_back({out_size, err_size});
            inside.push_back({number((*open)[2], out_size), out_size});
        }
        run.cases.push_back(std::move(c));
    }
    // What the file wrote outside its cases belongs to the file's own line.
    for (CaseResult &c : run.cases) {
        if (!c.name.empty())
            continue;
        size_t at = 0;
        for (auto [from, to] : inside) {
            c.out += run.out_text.substr(at, from > at ? from - at : 0);
            at = std::max(at, to);
        }
        c.out += run.out_text.substr(std::min(at, out_size));
        c.err = run.err_text;
    }
}

/* The verdict line of a case, with its body. */
std::string case_line(const CaseResult &c)
{
    switch (c.status) {
    case CaseResult::Status::passed:
        return "ok " + c.shown() + "\n";
    case CaseResult::Status::skipped:
        return "skip " + c.shown() + (c.reason.empty() ? "" : ": " + c.reason) + "\n";
    case CaseResult::Status::failed:
        break;
    }
    return "FAIL " + c.shown() + ": " + c.reason + "\n" + c.body;
}

/* Shows one file's output and lines, in the order they came. */
void show(const FileRun &run, ScriptOutput &out)
{
    size_t out_at = 0, err_at = 0, next = 0;
    auto upto = [&](size_t out_end, size_t err_end) {
        if (out_end > out_at)
            out.post(run.out_text.substr(out_at, out_end - out_at));
        if (err_end > err_at) {
            std::fwrite(run.err_text.data() + err_at, 1, err_end - err_at, stderr);
            std::fflush(stderr);
        }
        out_at = std::max(out_at, out_end);
        err_at = std::max(err_at, err_end);
    };
    for (const CaseResult &c : run.cases) {
        if (c.name.empty())
            continue;
        upto(run.ends[next].first, run.ends[next].second);
        ++next;
        std::string line = case_line(c);
        out.line(line.substr(0, line.size() - 1));
    }
    upto(run.out_text.size(), run.err_text.size());
    for (const CaseResult &c : run.cases) {
        if (c.name.empty()) {
            std::string line = case_line(c);
            out.line(line.substr(0, line.size() - 1));
        }
    }
}

/* Runs every file's process, jobs at a time; false when one said no case
 * can run (then its standard error has been shown and the rest stopped). */
bool run_all(const Options &options, std::vector<FileRun> &runs, ScriptOutput &out)
{
    size_t jobs =
        options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    static const std::unique_ptr<MemoryFile> code =
        shared_code(); // once a process, however many runs
    std::map<pid_t, size_t> running;
    size_t next = 0, shown = 0;
    const FileRun *fatal = nullptr;
    while (shown < runs.size() && !(fatal && running.empty())) {
        while (!fatal && running.size() < jobs && next < runs.size()) {
            FileRun &run = runs[next++];
            std::string why;
            if (spawn(options, code.get(), run, why)) {
                running[run.pid] = &run - runs.data();
                continue;
            }
            CaseResult c;
            c.file = run.file;
            c.status = CaseResult::Status::failed;
            c.kind = "error";
            c.reason = "error: cannot start the file's process: " + why;
            run.cases.push_back(std::move(c));
            run.done = true;
        }
        if (!fatal && runs[shown].done) {
            show(runs[shown++], out);
            continue;
        }
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break; // no process left to wait for
        }
        auto it = running.find(pid);
        if (it == running.end())
            continue;
        FileRun &run = runs[it->second];
        running.erase(it);
        take_results(run, status);
        if (run.fatal && (!fatal || &run < fatal))
            fatal = &run;
    }
    if (!fatal)
        return true;
    std::fwrite(fatal->err_text.data(), 1, fatal->err_text.size(), stderr);
    return false;
}

} // namespace

bool collect_tests(const std::vector<std::string> &paths, std::vector<std::string> &files)
{
    std::map<std::string, std::string> found; // full path -> as shown; sorted bytewise
    bool ok = true;
    for (const std::string &path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            collect_folder(path, found);
        } else if (fs::exists(path, ec)) {
            found.emplace(fs::absolute(path, ec).lexically_normal().string(), path);
        } else {
            report(path + ": no such file or folder");
            ok = false;
        }
    }
    if (!ok)
        return false;
    if (found.empty()) {
        report("no test file found in the paths given (a folder's are *.test.js, *-test.js, "
               "*_test.js, test-*.js, test.js and every .js under a folder named test)");
        return false;
    }
    for (auto &[full, shown] : found)
        files.push_back(shown);
    return true;
}

int run_tests(const Options &options)
{
    std::vector<std::string> files;
    if (!collect_tests(options.paths, files))
        return 2;
    return run_test_files(options, files);
}

int run_test_files(const Options &options, const std::vector<std::string> &files)
{
    std::vector<Source> preludes;
    if (!read_all(options.preludes, "the prelude", preludes))
        return 2;
    zhost::WorldOptions world_options;
    std::vector<std::string> modules;
    // One trace for the whole run, the files' records one after another.
    OutputFile trace;
    if (!prepare_world(options, files, world_options, modules, trace))
        return 2;
    // The report is opened before anything runs, so that a path it cannot have stops the run.
    OutputFile junit;
    std::string why;
    if (!options.junit.empty() && !junit.open(options.junit, why)) {
        report(options.junit + ": cannot write the JUnit report: " + why);
        return 2;
    }

    std::vector<FileRun> runs(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        runs[i].file = files[i];
    ScriptOutput out;
    if (!run_all(options, runs, out))
        return 2;

    std::vector<CaseResult> results;
    size_t passed = 0, failed = 0, skipped = 0;
    bool unreadable = false;
    for (FileRun &run : runs) {
        if (trace.is_open())
            trace.stream() << run.trace_text;
        unreadable = unreadable || run.unreadable;
        for (CaseResult &c : run.cases) {
            passed += c.status == CaseResult::Status::passed;
            failed += c.status == CaseResult::Status::failed;
            skipped += c.status == CaseResult::Status::skipped;
            results.push_back(std::move(c));
        }
    }
    out.line(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
             (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : ""));

    bool written = finish_trace(options, trace);
    if (junit.is_open()) {
        junit.stream() << junit_xml(results);
        if (!junit.close(why)) {
            report(options.junit + ": cannot write the JUnit report: " + why);
            written = false;
        }
    }
    if (!written || unreadable)
        return 2;
    return failed == 0 ? 0 : 1;
}

} // namespace zephost
