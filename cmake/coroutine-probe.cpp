// Awaits each shape of statement that a compiler is known to have
// miscompiled, with values that count their constructions and destructions,
// and suspends each coroutine for real before it resumes. Exits 0 when every
// object was destroyed exactly once; names each shape that was not. (A
// compiler that frees a frame too early may crash here instead: that fails
// the check too.)
#include <coroutine>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace {

std::set<const void *> live;
int destroyedTwice = 0;

struct Tracked {
    int v = 0;
    Tracked(int x = 1) : v(x) { live.insert(this); }
    Tracked(const Tracked &o) : v(o.v) { live.insert(this); }
    Tracked(Tracked &&o) noexcept : v(o.v) { live.insert(this); }
    Tracked &operator=(const Tracked &o) { v = o.v; return *this; }
    ~Tracked() { if (!live.erase(this)) ++destroyedTwice; }
    explicit operator bool() const { return v != 0; }
};

// Suspended coroutines wait here until the loop in main resumes them, as an
// event loop would.
std::deque<std::coroutine_handle<>> ready;

struct Yield {
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> h) { ready.push_back(h); }
    void await_resume() {}
};

template <typename T>
struct Task {
    struct promise_type {
        T value{};
        std::coroutine_handle<> continuation;
        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
    explicit Task(std::coroutine_handle<promise_type> h) : handle(h) {}
    Task(Task &&o) noexcept : handle(std::exchange(o.handle, {})) {}
    ~Task() { if (handle) handle.destroy(); }
    bool await_ready() { return handle.done(); }
    void await_suspend(std::coroutine_handle<> c) { handle.promise().continuation = c; }
    T await_resume() { return std::move(handle.promise().value); }
};

Task<int> take(Tracked t) { co_await Yield{}; co_return t.v; }
Task<int> takeText(std::string s) { co_await Yield{}; co_return int(s.size()); }
Task<int> run(std::function<int()> f) { co_await Yield{}; co_return f(); }
Task<Tracked> produce() { co_await Yield{}; co_return Tracked(3); }
Tracked make() { return Tracked(2); }

Task<int> temporaryArgument() { co_return co_await take(Tracked(5)); }
Task<int> returnedArgument() { co_return co_await take(make()); }
Task<int> stringArgument() { co_return co_await takeText(std::string(40, 'x')); }
Task<int> conditionalArgument(bool c) { Tracked a(7); co_return co_await take(c ? Tracked(8) : a); }
Task<int> lambdaArgument() { Tracked captured(9); co_return co_await run([captured] { return captured.v; }); }
Task<int> awaitedCondition() { if (co_await produce()) co_return 1; co_return 0; }

bool sound = true;

template <typename Start>
void check(const char *shape, Start start)
{
    live.clear();
    destroyedTwice = 0;
    {
        auto task = start();
        while (!ready.empty()) {
            auto h = ready.front();
            ready.pop_front();
            h.resume();
        }
    }
    if (destroyedTwice || !live.empty()) {
        std::printf("%s: %d destroyed twice, %zu never destroyed\n", shape, destroyedTwice, live.size());
        sound = false;
    }
    std::fflush(stdout);
}

} // namespace

int main()
{
    check("a temporary argument", temporaryArgument);
    check("a returned argument", returnedArgument);
    check("a string argument", stringArgument);
    check("a conditional operator in the arguments", [] { return conditionalArgument(true); });
    check("a lambda with captures as argument", lambdaArgument);
    check("an awaited condition", awaitedCondition);
    return sound ? 0 : 1;
}
