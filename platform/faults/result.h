#pragma once

#include "platform/faults/failure.h"

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace corvel::platform {

// What a call into the system or to a peer answers: its value, or the
// Failure that says which call failed and why. The one error convention of
// the seams; a caller that drops it is told so by the compiler.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T &value() &
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T &value() const &
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    T &&value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    // Only on failure.
    const Failure &failure() const
    {
        assert(!ok());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, Failure> m_state;
};

// A call that answers nothing but whether it was done.
template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }

    // Only on failure.
    const Failure &failure() const
    {
        assert(!ok());
        return *m_failure;
    }

private:
    std::optional<Failure> m_failure;
};

using Status = Result<void>;

} // namespace corvel::platform
