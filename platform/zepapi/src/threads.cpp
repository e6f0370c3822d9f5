/*
 * threads.cpp -- the main thread (the one that loaded the library) and the
 * high-priority context, which a thread enters and leaves in nested pairs.
 *
 *     zep_offmain_begin();
 *     long m = systhread_ismainthread();     // 0 here, even on the main thread
 *     zep_offmain_end();
 */
#include "host.h"

namespace {

thread_local int offmain_depth = 0;

} // namespace

extern "C" {

long systhread_ismainthread(void)
{
    return offmain_depth == 0 && std::this_thread::get_id() == zep::host().main_thread ? 1 : 0;
}

void zep_offmain_begin(void) { ++offmain_depth; }

// An end without its begin is ignored.
void zep_offmain_end(void)
{
    if (offmain_depth > 0)
        --offmain_depth;
}

} // extern "C"
