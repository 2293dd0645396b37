/*
 * Carries either a value or an error text out of a call, built only through two factories.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace lvx::standin {

// A value or the message that explains why there is none.
template <typename T>
class Result
{
public:
    static Result success(T value) { return Result(std::move(value), {}); }
    static Result failure(QString message) { return Result(std::nullopt, std::move(message)); }

    // The value alone decides: a failure with an empty message is still a failure.
    bool ok() const { return m_value.has_value(); }
    // Requires ok(); reading an empty optional is undefined.
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const QString& error() const { return m_error; }

private:
    Result(std::optional<T> value, QString error) : m_value(std::move(value)), m_error(std::move(error)) {}

    std::optional<T> m_value;
    QString m_error;
};

} // namespace lvx::standin
