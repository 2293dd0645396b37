#pragma once

#include <boost/core/noncopyable.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace norda::config_toolkit::codegen {

// What a writer is; also the code file's current section and the key of the
// blank-line rule between neighbouring writers.
namespace ZvCodeWriterKind {
enum Kind : int {
    Comment = 0,
    Include = 1,
    Define = 2,
    Variable = 3,
    FunctionDeclaration = 4,
    Function = 5,
    Guard = 6,
    Member = 7,
    ArrayElement = 8,
    Instruction = 9,
};
} // namespace ZvCodeWriterKind

// One C construct of a generated header/source pair. `indent` is the level
// (four spaces each) the text starts at; children get one level more.
class IZvCodeWriter : private boost::noncopyable
{
public:
    virtual ~IZvCodeWriter();

    virtual QString headerText(int &indent) const;
    virtual QString sourceText(int &indent) const;
    // The text when header and source go into one file: the source text
    // unless a writer says otherwise.
    virtual QString singleFileText(int &indent) const;
    virtual int kind() const = 0;
};

using ZvCodeWriterList = std::vector<std::unique_ptr<IZvCodeWriter>>;

// Four spaces per level, the text and, when asked, a line feed.
QString indentLine(int indent, const QString &text, bool newline = true);
// " attribute" for a present, non-empty attribute; otherwise nothing.
QString attributeSuffix(const std::optional<QString> &attribute);
// The text between "#if" and "#endif" lines for the condition, never
// indented; nothing for an empty text.
QString guardFrame(const QString &condition, const QString &text);

} // namespace norda::config_toolkit::codegen
