#pragma once

#include "foundation/status.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace norda::config_toolkit {

// A value or the status that explains why there is none. Operations report
// failures through it; only value() turns a missing value into an exception,
// for callers that prefer one.
template<typename T>
class ZvResultOrError
{
public:
    using ValueType = T;

    ZvResultOrError(const T &value)
        : m_status(successStatus())
        , m_value(value)
    {}
    ZvResultOrError(T &&value)
        : m_status(successStatus())
        , m_value(std::move(value))
    {}
    ZvResultOrError(ZvStatus status)
        : m_status(std::move(status))
    {}

    const ZvStatus &status() const { return m_status; }
    bool hasValue() const { return m_value.has_value(); }

    // Throws std::runtime_error with the status message when there is no
    // value; the code is not looked at.
    T &value() &
    {
        throwIfEmpty();
        return *m_value;
    }
    const T &value() const &
    {
        throwIfEmpty();
        return *m_value;
    }
    T &&value() &&
    {
        throwIfEmpty();
        return std::move(*m_value);
    }

private:
    void throwIfEmpty() const
    {
        if (!m_value)
            throw std::runtime_error(m_status.message().toStdString());
    }

    ZvStatus m_status;
    std::optional<T> m_value;
};

} // namespace norda::config_toolkit
