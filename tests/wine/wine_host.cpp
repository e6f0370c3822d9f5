/*
 * wine_host.cpp -- the host's part for the Windows module run end to end: one
 * World of zhost (script object, patcher, device and model) on the engine's
 * Windows build, the module loaded from its DLL as the application loads it,
 * and one script object running one script.  It runs the script as zephost
 * does, so that the two runs can be compared line for line: post() on
 * standard output, console lines and uncaught errors on standard error (each
 * console line starting with the script place that led to it), the device's
 * trace as one JSON object a line in TRACE.  The World goes before the trace
 * is closed, so the module's teardown requests are in it.
 *
 *     wine64 vela_wine_host.exe velaapi.dll requests.js requests.trace
 *
 * Status: 0 when the script ran to its end, 1 on an uncaught error, 2 when
 * the module, the script or the trace could not be opened.
 */
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "zepapi.h"
#include "zhost/world.h"

namespace {

/* Starts each console line with the place of the script call that led to it. */
void console_place(char *buf, size_t size, void *)
{
    std::string at = zhost::script_location();
    std::snprintf(buf, size, "%s", at.empty() ? "" : (at + ": ").c_str());
}

bool read_text(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Line ends as written: no CR added, so the output compares with a Linux run's.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc != 4) {
        std::cerr << "usage: vela_wine_host MODULE SCRIPT TRACE\n";
        return 2;
    }
    // C strings are UTF-8, as in zephost's default run; before the World's runtime.
    JS_SetCStringsAreUTF8();
    const std::string module = argv[1], script = argv[2];
    std::string source;
    if (!read_text(script, source)) {
        std::cerr << "vela_wine_host: " << script << ": cannot read the script\n";
        return 2;
    }
    std::ofstream trace(argv[3], std::ios::binary);
    if (!trace) {
        std::cerr << "vela_wine_host: " << argv[3] << ": cannot write the trace\n";
        return 2;
    }
    zep_console_set_prefix(console_place, nullptr);

    zhost::WorldOptions options;
    options.trace = [&trace](const std::string &line) { trace << line << '\n'; };
    options.error = [](const std::string &line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    int status = 0;
    {
        std::string err;
        std::unique_ptr<zhost::World> world = zhost::World::create(options, err);
        if (!world) {
            std::cerr << "vela_wine_host: " << err << "\n";
            return 2;
        }
        if (!world->load_extension_file(module, err)) {
            std::cerr << "vela_wine_host: " << err << "\n";
            return 2;
        }
        zhost::ScriptObject &js = world->add_script({script});
        js.enter();
        if (js.eval(source, script) != 0 || world->uncaught_errors() > 0)
            status = 1;
    } // the World goes: script objects (finalizers run), patcher, device
    std::fflush(stdout);
    trace.close();
    if (trace.fail()) {
        std::cerr << "vela_wine_host: " << argv[3] << ": the trace could not be written in full\n";
        return 2;
    }
    return status;
}
