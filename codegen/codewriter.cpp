/*
 * Supplies the default texts of a writer and the small text helpers that the concrete writers
 * build their lines from. A writer overrides just the outputs it takes part in, and the
 * single-file text falls back to its source text.
 */
#include "codegen/codewriter.h"

#include "codegen/codewriterguard.h"

namespace norda::config_toolkit::codegen {

IZvCodeWriter::~IZvCodeWriter() = default;

QString IZvCodeWriter::headerText(int &) const
{
    return {};
}

QString IZvCodeWriter::sourceText(int &) const
{
    return {};
}

QString IZvCodeWriter::singleFileText(int &indent) const
{
    return sourceText(indent);
}

QString indentLine(int indent, const QString &text, bool newline)
{
    QString line(qsizetype(4) * indent, QLatin1Char(' '));
    line += text;
    if (newline)
        line += QLatin1Char('\n');
    return line;
}

QString attributeSuffix(const std::optional<QString> &attribute)
{
    if (!attribute || attribute->isEmpty())
        return {};
    return QLatin1Char(' ') + *attribute;
}

QString guardFrame(const QString &condition, const QString &text)
{
    if (text.isEmpty())
        return {};
    static const QString ifLine = QStringLiteral("#if %1\n");
    static const QString endifLine = QStringLiteral("#endif /* %1 */\n");
    // The text is concatenated, not passed through arg(), so a "%1" inside generated code
    // survives.
    return ifLine.arg(condition) + text + endifLine.arg(condition);
}

IZvCodeWriter *appendGuardedWriter(ZvCodeWriterList &list, const QString &guard,
                                   std::unique_ptr<IZvCodeWriter> writer)
{
    // Taken before the move, which leaves the unique_ptr empty.
    IZvCodeWriter *appended = writer.get();
    if (guard.isEmpty()) {
        list.push_back(std::move(writer));
        return appended;
    }
    // Looks at the last entry alone, which keeps the order of additions: guards A, A, B, A give
    // three blocks.
    auto *block = list.empty() ? nullptr : dynamic_cast<ZvCodeWriterGuard<IZvCodeWriter> *>(list.back().get());
    if (!block || block->condition() != guard) {
        auto newBlock = std::make_unique<ZvCodeWriterGuard<IZvCodeWriter>>(guard);
        block = newBlock.get();
        list.push_back(std::move(newBlock));
    }
    block->append(std::move(writer));
    return appended;
}

} // namespace norda::config_toolkit::codegen
