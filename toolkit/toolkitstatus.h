#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace varentek::lvx::shared_toolkit {

// Outcome of a toolkit operation: code 0 is success, every toolkit failure
// uses -1. Other layers may carry their own non-zero codes through it.
class ToolkitStatus
{
public:
    ToolkitStatus(int code, QString message)
        : m_code(code), m_message(std::move(message))
    {
    }

    static ToolkitStatus failure(QString message) { return ToolkitStatus(-1, std::move(message)); }

    int code() const { return m_code; }
    bool isSuccess() const { return m_code == 0; }
    bool isError() const { return m_code != 0; }
    const QString &message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// The one shared success value (code 0, "Success!").
const ToolkitStatus &toolkitSuccessStatus();

// A status paired with a value that is present exactly on success.
template <typename T>
class ToolkitResult
{
public:
    ToolkitResult(T value) : m_status(toolkitSuccessStatus()), m_value(std::move(value)) {}
    ToolkitResult(ToolkitStatus failure) : m_status(std::move(failure)) {}

    const ToolkitStatus &status() const { return m_status; }
    bool hasValue() const { return m_value.has_value(); }

    // Asking an empty result for its value is a programming error; the
    // status message says what went wrong.
    const T &value() const
    {
        if (!m_value)
            throw std::runtime_error(m_status.message().toStdString());
        return *m_value;
    }

    T takeValue()
    {
        if (!m_value)
            throw std::runtime_error(m_status.message().toStdString());
        return std::move(*m_value);
    }

private:
    ToolkitStatus m_status;
    std::optional<T> m_value;
};

} // namespace varentek::lvx::shared_toolkit
