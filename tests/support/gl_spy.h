// Observes calls through one of GLEW's entry-point pointers while in scope:
// every call is recorded (C strings copied) and passed on to the real entry
// point. GL 1.1 functions are plain symbols, not GLEW pointers, and cannot be
// spied on this way; observe their effect through glGet* instead.
//
//   Kovra::test::GlSpy<__glewUseProgram> useProgram;
//   shader.use();
//   EXPECT_EQ(useProgram.count(), 1u);
//
// A spy given an observer also hands it each call's arguments as they are,
// before the real entry point runs: the way to read what a pointer argument
// points to while it is valid, or to log the calls of several spies in one
// list, in the order they were made.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kovra::test {

namespace detail {

template <typename T>
using Recorded = std::conditional_t<std::is_same_v<std::decay_t<T>, const GLchar*>, std::string, std::decay_t<T>>;

template <typename T>
Recorded<T> record(T value)
{
    if constexpr (std::is_same_v<std::decay_t<T>, const GLchar*>)
        return value ? std::string(value) : std::string();
    else
        return value;
}

} // namespace detail

template <auto& Slot, typename Pointer = std::remove_cvref_t<decltype(Slot)>>
class GlSpy;

template <auto& Slot, typename Result, typename... Args>
class GlSpy<Slot, Result (*)(Args...)> {
public:
    using Call = std::tuple<detail::Recorded<Args>...>;

    GlSpy()
        : GlSpy(nullptr)
    {
    }
    explicit GlSpy(std::function<void(Args...)> observe)
        : observer(std::move(observe))
    {
        original = Slot;
        active = this;
        Slot = &hook;
    }
    ~GlSpy()
    {
        Slot = original;
        active = nullptr;
    }
    GlSpy(const GlSpy&) = delete;
    GlSpy& operator=(const GlSpy&) = delete;

    std::size_t count() const { return recorded.size(); }
    const std::vector<Call>& calls() const { return recorded; }
    void clear() { recorded.clear(); }

private:
    static Result GLAPIENTRY hook(Args... args)
    {
        active->recorded.emplace_back(detail::record(args)...);
        if (active->observer)
            active->observer(args...);
        return original(args...);
    }

    static inline Result (*original)(Args...) = nullptr;
    static inline GlSpy* active = nullptr;
    std::vector<Call> recorded;
    std::function<void(Args...)> observer;
};

} // namespace Kovra::test
