/*
 * coverage.cpp -- --coverage DIR.  The engine writes an lcov record per
 * file and script global; each World gives its records as it goes, those of
 * the run's own files are kept (a prelude run in every script object has a
 * record for each: lcov and genhtml add them up), and the whole is written
 * once the run is over.
 */
#include "coverage.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "files.h"
#include "jsapi_extras.h"

namespace zephost {

namespace fs = std::filesystem;

namespace {

std::string g_records; /* what the run's Worlds gave, kept */

std::string lcov_path(const Options &options)
{
    return (fs::path(options.coverage) / "lcov.info").string();
}

/* Under --test each file runs in a process of its own, which writes its
 * records to a part of its own beside lcov.info; the run gathers them. */
const char kPartPrefix[] = "lcov.info.part-";

std::string part_path(const Options &options)
{
    return (fs::path(options.coverage) / (kPartPrefix + std::to_string(getpid()))).string();
}

/* The parts' records, in the order of their names; each part is removed. */
std::string gather_parts(const Options &options)
{
    std::vector<fs::path> parts;
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(options.coverage, ec)) {
        if (entry.path().filename().string().rfind(kPartPrefix, 0) == 0)
            parts.push_back(entry.path());
    }
    std::sort(parts.begin(), parts.end());
    std::string records;
    for (const fs::path &part : parts) {
        std::string text, why;
        if (read_file(part.string(), text, why))
            records += text;
        fs::remove(part, ec);
    }
    return records;
}

} // namespace

bool coverage_start(const Options &options)
{
    if (options.coverage.empty())
        return true;
    std::error_code ec;
    fs::create_directories(options.coverage, ec);
    if (ec || !fs::is_directory(options.coverage, ec)) {
        report(options.coverage +
               ": cannot make the coverage folder: " + (ec ? ec.message() : "not a folder"));
        return false;
    }
    if (!options.test_child)
        gather_parts(options); // what an earlier run that was stopped left behind
    // Once per process: under --watch the engine counts from the first run on.
    static const bool counting = JS185_EnableCodeCoverage() != JS_FALSE;
    if (!counting) {
        report("--coverage: this engine gives no code coverage");
        return false;
    }
    return true;
}

std::string coverage_records(const std::string &lcov, const std::vector<std::string> &files)
{
    const std::string end = "end_of_record\n";
    std::string kept;
    for (size_t at = 0; at < lcov.size();) {
        size_t stop = lcov.find(end, at);
        stop = stop == std::string::npos ? lcov.size() : stop + end.size();
        std::string record = lcov.substr(at, stop - at);
        at = stop;
        size_t sf = record.compare(0, 3, "SF:") == 0 ? 0 : record.find("\nSF:");
        if (sf == std::string::npos)
            continue;
        size_t name = record.find("SF:", sf) + 3;
        size_t name_end = record.find('\n', name);
        std::string file = record.substr(name, name_end - name);
        if (std::find(files.begin(), files.end(), file) == files.end())
            continue;
        std::error_code ec;
        std::string full = fs::absolute(file, ec).lexically_normal().string();
        kept += record.substr(0, name) + (ec ? file : full) + record.substr(name_end);
    }
    return kept;
}

std::function<void(const std::string &)> coverage_sink(const std::vector<std::string> &files)
{
    return [files](const std::string &lcov) { g_records += coverage_records(lcov, files); };
}

bool coverage_finish(const Options &options)
{
    if (options.coverage.empty())
        return true;
    std::string records;
    records.swap(g_records);
    if (!options.test_child)
        records = gather_parts(options) + records;
    const std::string path = options.test_child ? part_path(options) : lcov_path(options);
    OutputFile out;
    std::string why;
    if (out.open(path, why)) {
        out.stream() << records;
        if (out.close(why))
            return true;
    }
    report(path + ": cannot write the coverage: " + why);
    return false;
}

} // namespace zephost
