/*
 * judge.cpp -- zephost's side of the language differential test: each file
 * named in LIST (one a line) through the syntax check of a default World,
 * then, when the check lets it pass, compiled (not run) in a script object,
 * as zephost would before running it.  One line per file:
 *
 *     PATH<TAB>ok | refused MESSAGE | elsewhere WHAT | error LINE MESSAGE
 *
 *     language_judge LIST
 */
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "world_impl.h"
#include "zhost/world.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: language_judge LIST\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "language_judge: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string reported;
    zhost::WorldOptions options;
    options.post = [](const std::string &) {};
    options.error = [&reported](const std::string &line) { reported = line; };
    std::string err;
    std::unique_ptr<zhost::World> world = zhost::World::create(options, err);
    if (!world) {
        std::fprintf(stderr, "language_judge: %s\n", err.c_str());
        return 2;
    }
    zhost::World::Impl &w = *zhost::world_current();
    // One script object compiles them all: compiling runs nothing in its global.
    zhost::ScriptObject &js = world->add_script({"judge"});
    JSContext *cx = js.context();
    std::string path;
    while (std::getline(list, path)) {
        if (path.empty())
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("%s\tunreadable\n", path.c_str());
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string refusal, what;
        zhost::Language verdict = zhost::language_judge(w, text, path, 1, refusal, &what);
        if (verdict == zhost::Language::elsewhere) {
            std::printf("%s\telsewhere %s\n", path.c_str(), what.c_str());
            continue;
        }
        if (verdict != zhost::Language::ok) {
            std::printf("%s\trefused %s\n", path.c_str(), refusal.c_str());
            continue;
        }
        JS_BeginRequest(cx);
        reported.clear();
        JSObject *script =
            JS_CompileScript(cx, js.global(), text.data(), text.size(), path.c_str(), 1);
        if (script) {
            std::printf("%s\tok\n", path.c_str());
        } else {
            // "PATH:LINE: MESSAGE" from the script object's reporter.
            std::string line = reported.substr(0, reported.find('\n'));
            size_t colon = line.find(':', path.size());
            size_t next = line.find(": ", colon + 1);
            std::string at =
                colon == std::string::npos ? "0" : line.substr(colon + 1, next - colon - 1);
            std::printf("%s\terror %s %s\n", path.c_str(), at.c_str(),
                        next == std::string::npos ? line.c_str() : line.substr(next + 2).c_str());
        }
        if (JS_IsExceptionPending(cx))
            JS_ClearPendingException(cx);
        JS_EndRequest(cx);
    }
    return 0;
}
