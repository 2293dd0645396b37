#pragma once

#include "codegen/codewriter.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace norda::config_toolkit::codegen {

// Writers that compile only under one preprocessor condition.
template<typename T>
class ZvCodeWriterGuard : public IZvCodeWriter
{
public:
    explicit ZvCodeWriterGuard(QString condition)
        : m_condition(std::move(condition))
    {}

    const QString &condition() const { return m_condition; }
    const std::vector<std::unique_ptr<T>> &children() const { return m_children; }

    T *append(std::unique_ptr<T> child)
    {
        m_children.push_back(std::move(child));
        return m_children.back().get();
    }

    QString headerText(int &indent) const override
    {
        return guardFrame(m_condition, joined(indent, &T::headerText));
    }
    QString sourceText(int &indent) const override
    {
        return guardFrame(m_condition, joined(indent, &T::sourceText));
    }
    QString singleFileText(int &indent) const override
    {
        return guardFrame(m_condition, joined(indent, &T::singleFileText));
    }
    int kind() const override { return ZvCodeWriterKind::Guard; }

private:
    QString joined(int &indent, QString (T::*text)(int &) const) const
    {
        QString result;
        for (const std::unique_ptr<T> &child : m_children)
            result += (child.get()->*text)(indent);
        return result;
    }

    QString m_condition;
    std::vector<std::unique_ptr<T>> m_children;
};

// Appends the writer to the list, under the guard when it is not empty: into
// the list's last block when that has the same condition, else into a new
// block. Only the last block is looked at, so a guard that comes back after
// another writer opens a block of its own.
IZvCodeWriter *appendGuardedWriter(ZvCodeWriterList &list, const QString &guard,
                                   std::unique_ptr<IZvCodeWriter> writer);

template<typename W>
W *appendGuarded(ZvCodeWriterList &list, const QString &guard, std::unique_ptr<W> writer)
{
    W *appended = writer.get();
    appendGuardedWriter(list, guard, std::move(writer));
    return appended;
}

} // namespace norda::config_toolkit::codegen
