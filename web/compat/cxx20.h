// The compiler's C++ library (libc++ 14) lacks two C++20 pieces the program
// uses: std::bit_cast, and std::jthread, of which the little the program uses
// is here (a thread that is asked to stop and joined when it goes). Given to
// every source of the browser build ahead of its own.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_bit_cast)

#include <bit>
#include <type_traits>

namespace std {

template <typename To, typename From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}

} // namespace std

#endif

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_jthread)

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace std {

class stop_token {
public:
    stop_token() noexcept = default;
    explicit stop_token(shared_ptr<atomic<bool>> flag) noexcept
        : asked(std::move(flag))
    {
    }
    bool stop_requested() const noexcept { return asked && asked->load(memory_order_acquire); }

private:
    shared_ptr<atomic<bool>> asked;
};

class jthread {
public:
    jthread() noexcept = default;

    template <typename Work>
    explicit jthread(Work&& work)
        : asked(make_shared<atomic<bool>>(false))
        , worker([work = std::forward<Work>(work), token = stop_token(asked)]() mutable {
            if constexpr (is_invocable_v<Work&, stop_token>)
                work(token);
            else
                work();
        })
    {
    }

    ~jthread() { finish(); }

    jthread(jthread&& other) noexcept = default;
    jthread& operator=(jthread&& other) noexcept
    {
        if (this != &other) {
            finish();
            asked = std::move(other.asked);
            worker = std::move(other.worker);
        }
        return *this;
    }

    bool joinable() const noexcept { return worker.joinable(); }
    void join() { worker.join(); }
    bool request_stop() noexcept
    {
        if (!asked)
            return false;
        return !asked->exchange(true, memory_order_acq_rel);
    }
    stop_token get_stop_token() const noexcept { return stop_token(asked); }

private:
    void finish()
    {
        if (worker.joinable()) {
            request_stop();
            worker.join();
        }
    }

    shared_ptr<atomic<bool>> asked;
    thread worker;
};

} // namespace std

#endif
