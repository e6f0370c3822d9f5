/*
 * crashing_module.cpp -- a module for the runner's crash case: loaded in the
 * process of a test file named crash.test.js, its entry point aborts
 * (SIGABRT); in any other process it does nothing.
 *
 *     zephost --test --module crashing_module.so crashes/   # one FAIL naming the signal
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern "C" __attribute__((visibility("default"))) void ext_main(void *)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string words((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (words.find("crash.test.js") != std::string::npos)
        std::abort();
}
