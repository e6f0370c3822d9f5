/*
 * plain_anchor.cpp -- SpiderMonkey 102 alone, without the engine layer:
 * plaincall(text) returns [0] in a new array, plain_loop(n) calls it n times
 * from a script loop as the floor's loop calls floorcall.  Compiled against
 * the engine's own headers, apart from everything that includes the layer's.
 */
#include "plain_anchor.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>

namespace velabench {

namespace {

// Gives [0] for a string argument and [] for anything else, so plain_loop's check of element 0
// counts only calls whose text arrived.
bool plaincall(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Rooted because JS::NewArrayObject can trigger a collection while it reads the values.
    JS::RootedValueArray<1> values(cx);
    values[0].setInt32(0);
    size_t length = args.length() > 0 && args[0].isString() ? 1 : 0;
    JSObject *array = JS::NewArrayObject(cx, JS::HandleValueArray::subarray(values, 0, length));
    if (!array)
        return false;
    args.rval().setObject(*array);
    return true;
}

const char kPlainLoop[] = "function plain_loop(n) {\n"
                          "    var ok = 0;\n"
                          "    for (var i = 0; i < n; i++)\n"
                          "        if (plaincall('temperature')[0] === 0) ok++;\n"
                          "    return ok;\n"
                          "}\n";

const JSClass kGlobalClass = {
    "plain_global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

} // namespace

// State shared by the caller and the anchor's thread. The mutex guards the handshake, and both
// sides wait on the one condition variable with predicates of their own, hence notify_all
// throughout.
struct PlainAnchor::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    long asked = 0; /* calls to run, 0: none; -1: stop */
    bool answered = false;
    bool started = false;
    bool ok = false;
    Sample result;
    std::thread thread;

    /* The anchor's thread: a context and global of its own, then one loop per request. */
    void main()
    {
        JSContext *cx = JS_NewContext(JS::DefaultHeapMaxBytes);
        // SpiderMonkey needs its self-hosted code set up in a new context before a global is made
        // or a script runs there.
        bool ready = cx && JS::InitSelfHostedCode(cx);
        if (ready)
            serve(cx);
        else
            report_start(false);
        if (cx)
            JS_DestroyContext(cx);
    }

    // Kept apart from main so that the roots and the realm entered here are gone before main
    // destroys the context. Each way out before the request loop reports the start exactly once;
    // otherwise the constructor would wait forever.
    void serve(JSContext *cx)
    {
        JS::RealmOptions options;
        JS::RootedObject global(
            cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
        if (!global) {
            report_start(false);
            return;
        }
        JSAutoRealm realm(cx, global);
        JS::RootedValue rval(cx);
        JS::SourceText<mozilla::Utf8Unit> source;
        JS::CompileOptions compile(cx);
        compile.setFileAndLine("plain.js", 1);
        // The steps stop at the first failure. The source only borrows kPlainLoop, which is static
        // and so outlives it.
        bool ready =
            JS::InitRealmStandardClasses(cx) &&
            JS_DefineFunction(cx, global, "plaincall", plaincall, 1, 0) &&
            source.init(cx, kPlainLoop, std::strlen(kPlainLoop), JS::SourceOwnership::Borrowed) &&
            JS::Evaluate(cx, compile, source, &rval);
        report_start(ready);
        if (!ready)
            return;
        for (;;) {
            long n;
            {
                // The lock is held just to read the request and is released before the loop is
                // timed.
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return asked != 0; });
                n = asked;
            }
            if (n < 0)
                return;
            JS::RootedValueArray<1> args(cx);
            args[0].setInt32((int32_t)n);
            // Timed on this thread, so the sample's cpu is the anchor thread's own. A count other
            // than n makes the sample not ok.
            Sample s = timed([&] {
                return JS_CallFunctionName(cx, global, "plain_loop", args, &rval) &&
                       rval.isInt32() && rval.toInt32() == n;
            });
            // A failed loop may leave an exception pending, which must not carry over into the
            // next request.
            JS_ClearPendingException(cx);
            std::lock_guard<std::mutex> lock(mutex);
            result = s;
            // Back to "none" before the next wait; left at n, the same request would run again.
            asked = 0;
            answered = true;
            wake.notify_all();
        }
    }

    void report_start(bool ready)
    {
        std::lock_guard<std::mutex> lock(mutex);
        started = true;
        ok = ready;
        wake.notify_all();
    }
};

PlainAnchor::PlainAnchor() : impl_(std::make_unique<Impl>())
{
    impl_->thread = std::thread([this] { impl_->main(); });
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Waits until the thread has reported, so ok is settled before any caller can read it.
    impl_->wake.wait(lock, [&] { return impl_->started; });
}

PlainAnchor::~PlainAnchor()
{
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->asked = -1;
        impl_->wake.notify_all();
    }
    // If the start failed, the thread has ended or is ending by itself and the stop request goes
    // unread; join works either way.
    impl_->thread.join();
}

bool PlainAnchor::ok() const { return impl_->ok; }

Sample PlainAnchor::run(long n)
{
    // Zero and negative counts are refused because asked uses them for "none" and "stop", and
    // without a started engine no thread would answer.
    if (!impl_->ok || n <= 0)
        return Sample{};
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Cleared before the request is posted, or the previous run's answer would end the wait at
    // once and return its old result.
    impl_->answered = false;
    impl_->asked = n;
    impl_->wake.notify_all();
    impl_->wake.wait(lock, [&] { return impl_->answered; });
    return impl_->result;
}

} // namespace velabench
