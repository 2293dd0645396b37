/*
 * Collects code writers in lists and renders them as the text of a header, a source file or a
 * single combined file. The add methods choose a list and, given a guard condition, a conditional
 * block within it. The three renderings walk the lists in the same order: includes, guarded
 * includes, defines, variables, function declarations, body. Call order therefore counts only
 * within a list. Renderings differ in the writer method they call and in the frame around the
 * lists, and ZvSeparatedText places the blank lines. m_currentSection carries state between add
 * calls, so that a define can join what was added last.
 */
#include "codegen/codefile.h"

#include "codegen/codewritercomplex.h"
#include "codegen/codewriterfunction.h"
#include "codegen/codewriterguard.h"
#include "codegen/codewriters.h"
#include "codegen/generatedfilebanner.h"
#include "codegen/generatedfiles.h"
#include "toolkit/texthelpers.h"

#include <algorithm>
#include <utility>

namespace norda::config_toolkit::codegen {

namespace {

// The blank-line rule of one rendering: a comment sticks to what follows it,
// writers of one kind follow each other directly, guard blocks are always
// apart, and a change of kind puts one empty line between writers.
class ZvSeparatedText
{
public:
    void append(QString &output, const IZvCodeWriter &writer, const QString &text)
    {
        // A writer with nothing for this output leaves the state alone: it neither causes a blank
        // line nor uses up a requested one, and the next writer is compared with the last one that
        // wrote text.
        if (text.isEmpty())
            return;
        // Define after Define gives no blank, Variable after Define gives one, Guard after Guard
        // gives one, and what follows a Comment gives none. The first text has no predecessor and
        // gets none either.
        const bool separate = m_previous && m_previous->kind() != ZvCodeWriterKind::Comment
                              && (m_previous->kind() != writer.kind() || m_previous->kind() == ZvCodeWriterKind::Guard);
        // Both reasons together still add one line break. It shows as an empty line only if the
        // text before it ended its own line.
        if (separate || m_needBlank)
            output += QLatin1Char('\n');
        output += text;
        m_needBlank = false;
        m_previous = &writer;
    }

    // Forces a blank before the next text that is not empty, even after a comment. Repeated
    // requests count once.
    void requestBlank() { m_needBlank = true; }

private:
    bool m_needBlank = false;
    // Not owned. The writer must still exist at the next append, which asks for its kind; null
    // until some text has been written.
    const IZvCodeWriter *m_previous = nullptr;
};

// A template because the lists hold different writer classes. The member pointer selects the
// header, source or single-file rendering, so one loop serves all three.
template<typename Writer>
void appendAll(ZvSeparatedText &separated, QString &output, const std::vector<std::unique_ptr<Writer>> &writers,
               QString (IZvCodeWriter::*text)(int &) const)
{
    for (const std::unique_ptr<Writer> &writer : writers) {
        // Starts at zero for each writer in the list, so an indent that one of them changes does
        // not reach the next.
        int indent = 0;
        const IZvCodeWriter &base = *writer;
        separated.append(output, base, (base.*text)(indent));
    }
}

void appendWriter(ZvSeparatedText &separated, QString &output, const IZvCodeWriter &writer,
                  QString (IZvCodeWriter::*text)(int &) const)
{
    int indent = 0;
    separated.append(output, writer, (writer.*text)(indent));
}

// The header-side frame line of the extern "C" block for C++ compilers.
std::unique_ptr<ZvCodeWriterGuard<ZvCodeWriterInstruction>> cplusplusFrame(const QString &line)
{
    // extern "C" is C++ syntax that a C compiler rejects, so the line sits in a condition of its
    // own.
    auto guard = std::make_unique<ZvCodeWriterGuard<ZvCodeWriterInstruction>>(QStringLiteral("defined(__cplusplus)"));
    guard->append(std::make_unique<ZvCodeWriterInstruction>(line, true));
    return guard;
}

QString fileNameWithExtension(const QString &name, const QString &extension)
{
    // Without an extension the name stays bare, with no trailing dot.
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

} // namespace

ZvCodeFile::ZvCodeFile(QString name, QString licenseText, const QString &description, const QStringList &bannerLines,
                       const QString &headerExtension, const QString &sourceExtension)
    : m_name(std::move(name))
    , m_licenseText(std::move(licenseText))
{
    // The parameters name and licenseText have been moved from by now; the body has to read the
    // members.
    const QString headerName = fileNameWithExtension(m_name, headerExtension);
    const QString sourceName = fileNameWithExtension(m_name, sourceExtension);
    const QString extraLines = prefixLines(bannerLines, QString());
    m_headerBanner = writeGeneratedFileBanner(headerName, description, extraLines, true, m_licenseText);
    m_sourceBanner = writeGeneratedFileBanner(sourceName, description, extraLines, false, m_licenseText);
    // The file's own header is registered before a caller can add anything, so it leads the
    // include list. It is marked as not belonging in the header.
    addInclude(headerName, false, QString());
}

// Defined here, where the includes above make the writer classes complete, as deleting through
// unique_ptr requires.
ZvCodeFile::~ZvCodeFile() = default;

ZvCodeWriterInclude *ZvCodeFile::addInclude(const QString &file, bool inHeader, const QString &guard)
{
    const auto sameInclude = [&](const std::unique_ptr<ZvCodeWriterInclude> &include) {
        // The same file counts as two different includes when one is for the header and the other
        // is not.
        return include->file() == file && include->inHeader() == inHeader;
    };
    // An unguarded include makes a guarded one of the same file needless, so this check comes
    // before the guard is looked at. The reverse does not hold: a guarded include helps only when
    // its condition is met, so it does not stop a later unguarded one. Null tells the caller that
    // nothing was added.
    if (std::any_of(m_includes.begin(), m_includes.end(), sameInclude))
        return nullptr;

    auto include = std::make_unique<ZvCodeWriterInclude>(file, inHeader);
    if (guard.isEmpty()) {
        m_includes.push_back(std::move(include));
        // The pointer stays good as the list grows: the vector moves its unique_ptrs, not the
        // writers they own.
        return m_includes.back().get();
    }
    // Blocks are matched by the exact condition text, so includes under one condition share a
    // block and two spellings of a condition make two blocks. The same file may stand in both.
    const auto block = std::find_if(m_guardedIncludes.begin(), m_guardedIncludes.end(),
                                    [&](const std::unique_ptr<IncludeGuard> &g) { return g->condition() == guard; });
    if (block == m_guardedIncludes.end()) {
        m_guardedIncludes.push_back(std::make_unique<IncludeGuard>(guard));
        return m_guardedIncludes.back()->append(std::move(include));
    }
    const auto &children = (*block)->children();
    if (std::any_of(children.begin(), children.end(), sameInclude))
        return nullptr;
    return (*block)->append(std::move(include));
}

// Chooses where a define goes. Without followSection it joins the defines near the top and makes
// them the current section; with it, the current section is only read, so several defines in a row
// stay together.
ZvCodeWriterList &ZvCodeFile::listForDefine(bool followSection)
{
    if (!followSection) {
        m_currentSection = ZvCodeWriterKind::Define;
        return m_defines;
    }
    // After addArray the section is Variable and the define lands behind the array in m_variables.
    // After addComment, addFunction or addInstruction it goes to the body, where those put their
    // writers.
    switch (m_currentSection) {
    case ZvCodeWriterKind::Define:
        return m_defines;
    case ZvCodeWriterKind::Variable:
    case ZvCodeWriterKind::Member:
    case ZvCodeWriterKind::ArrayElement:
        return m_variables;
    default:
        return m_body;
    }
}

ZvCodeWriterDefine *ZvCodeFile::addDefine(const QString &name, const QString &value, bool inHeader,
                                          bool ifndefGuarded, bool followSection, const QString &guard)
{
    return appendGuarded(listForDefine(followSection), guard,
                         std::make_unique<ZvCodeWriterDefine>(name, value, inHeader, ifndefGuarded));
}

ZvCodeWriterComment *ZvCodeFile::addComment(const QString &text, bool inHeader, const QString &guard)
{
    // Comments go to the body, so one added before a variable is still rendered after it. A define
    // that follows the section lands right behind the comment.
    m_currentSection = ZvCodeWriterKind::Comment;
    return appendGuarded(m_body, guard, std::make_unique<ZvCodeWriterComment>(text, inHeader));
}

ZvCodeWriterExtFunction *ZvCodeFile::addExtFunction(const QString &declaration, const QString &guard, bool inHeader)
{
    m_currentSection = ZvCodeWriterKind::Function;
    return appendGuarded(m_body, guard, std::make_unique<ZvCodeWriterExtFunction>(declaration, inHeader));
}

ZvCodeWriterExtVariable *ZvCodeFile::addExtVariable(const QString &type, const QString &name, bool isConst,
                                                    const QString &guard, bool inHeader)
{
    m_currentSection = ZvCodeWriterKind::Variable;
    return appendGuarded(m_variables, guard, std::make_unique<ZvCodeWriterExtVariable>(type, name, isConst, inHeader));
}

ZvCodeWriterVariableScalar *ZvCodeFile::addVariable(const QString &type, const QString &name,
                                                    const std::optional<QString> &attribute,
                                                    const std::optional<QString> &initialValue, bool isConst,
                                                    bool exported, const QString &guard)
{
    m_currentSection = ZvCodeWriterKind::Variable;
    return appendGuarded(m_variables, guard,
                         std::make_unique<ZvCodeWriterVariableScalar>(type, name, attribute, initialValue, isConst,
                                                                      exported));
}

ZvCodeWriterArray *ZvCodeFile::addArray(const QString &type, const QString &name,
                                        const std::optional<QString> &attribute, bool isConst, bool exported,
                                        const QString &size, const QString &guard)
{
    // Scalars, arrays, structs and external variables share one list and come out in call order,
    // so an initializer can refer to something added earlier.
    m_currentSection = ZvCodeWriterKind::Variable;
    return appendGuarded(m_variables, guard,
                         std::make_unique<ZvCodeWriterArray>(type, name, attribute, isConst, exported, false, false,
                                                             size));
}

ZvCodeWriterStruct *ZvCodeFile::addStruct(const QString &type, const QString &name,
                                          const std::optional<QString> &attribute, bool isConst, bool exported,
                                          bool isArray, const QString &guard)
{
    m_currentSection = ZvCodeWriterKind::Variable;
    return appendGuarded(m_variables, guard,
                         std::make_unique<ZvCodeWriterStruct>(type, name, attribute, isConst, exported, false, isArray,
                                                              false));
}

ZvCodeWriterFunction *ZvCodeFile::addFunction(const QString &name, const QString &signature, int functionKind,
                                              bool omitIfEmpty, const QString &guard, const QString &headerSignature,
                                              const std::optional<QString> &attribute)
{
    m_currentSection = ZvCodeWriterKind::Function;
    // One call stores two writers under the same guard. The definition goes first because the
    // declaration is built from the pointer to the stored function. Declarations are rendered
    // ahead of the body, so functions can call each other in whatever order they were added.
    ZvCodeWriterFunction *function = appendGuarded(
        m_body, guard,
        std::make_unique<ZvCodeWriterFunction>(name, attribute, signature, functionKind, omitIfEmpty,
                                               headerSignature));
    appendGuarded(m_functionDeclarations, guard, std::make_unique<ZvCodeWriterFunctionDeclaration>(function));
    return function;
}

ZvCodeWriterInstruction *ZvCodeFile::addInstruction(const QString &text, bool inHeader, const QString &guard)
{
    m_currentSection = ZvCodeWriterKind::Instruction;
    return appendGuarded(m_body, guard, std::make_unique<ZvCodeWriterInstruction>(text, inHeader));
}

ZvCodeWriterComment *ZvCodeFile::setFileComment(const QString &text)
{
    auto comment = std::make_unique<ZvCodeWriterComment>(text, true);
    // Taken before the move, which leaves the local pointer null. A second call replaces the
    // comment and destroys the earlier one, so a pointer returned before must no longer be used.
    ZvCodeWriterComment *result = comment.get();
    m_fileComment = std::move(comment);
    return result;
}

QString ZvCodeFile::headerText() const
{
    static const QString ifNotDefined = QStringLiteral("#if !defined(%1)");
    static const QString defineMacro = QStringLiteral("#define %1");
    static const QString endifComment = QStringLiteral("#endif /* %1 */");
    const auto text = &IZvCodeWriter::headerText;

    QString output;
    ZvSeparatedText separated;
    appendWriter(separated, output, *m_headerBanner, text);
    // The blank has to be requested, since the kind rule puts none after a Comment.
    separated.requestBlank();

    // Built from the name without its extension. If toIdentifier leaves "pins" as it is, the macro
    // is PINS_H, and the same text serves the #if, the #define and the comment at the #endif.
    const QString guardMacro = varentek::lvx::shared_toolkit::toIdentifier(m_name).toUpper() + QStringLiteral("_H");
    // The frame's writers live through the whole rendering: the blank-line
    // rule looks back at the previous one.
    const ZvCodeWriterInstruction ifNotDefinedLine(ifNotDefined.arg(guardMacro), true);
    const ZvCodeWriterInstruction defineLine(defineMacro.arg(guardMacro), true);
    // Opening and closing brace need separate conditions: the code between them must remain
    // visible to C compilers.
    const auto openFrame = cplusplusFrame(QStringLiteral("extern \"C\" {"));
    const auto closeFrame = cplusplusFrame(QStringLiteral("}"));
    const ZvCodeWriterInstruction endifLine(endifComment.arg(guardMacro), true);

    appendWriter(separated, output, ifNotDefinedLine, text);
    appendWriter(separated, output, defineLine, text);
    appendAll(separated, output, m_includes, text);
    appendAll(separated, output, m_guardedIncludes, text);

    // Opened after the includes, so the C linkage does not extend to the included headers.
    separated.requestBlank();
    appendWriter(separated, output, *openFrame, text);

    // C needs a name declared before its use: values and variables can use the defines, and the
    // body can use all that stands before it.
    appendAll(separated, output, m_defines, text);
    appendAll(separated, output, m_variables, text);
    appendAll(separated, output, m_functionDeclarations, text);
    appendAll(separated, output, m_body, text);

    separated.requestBlank();
    appendWriter(separated, output, *closeFrame, text);
    appendWriter(separated, output, endifLine, text);
    return output;
}

QString ZvCodeFile::sourceText() const
{
    const auto text = &IZvCodeWriter::sourceText;
    QString output;
    ZvSeparatedText separated;
    appendWriter(separated, output, *m_sourceBanner, text);
    separated.requestBlank();
    appendAll(separated, output, m_includes, text);
    appendAll(separated, output, m_guardedIncludes, text);

    // Kept apart from the banner and includes so that it can be tested alone, but written through
    // the same separator, so the blank line between the last include and the first definition
    // still comes out. A file holding just the constructor's include gives an empty text.
    QString definitions;
    appendAll(separated, definitions, m_defines, text);
    appendAll(separated, definitions, m_variables, text);
    appendAll(separated, definitions, m_functionDeclarations, text);
    appendAll(separated, definitions, m_body, text);
    // Includes alone make no source file.
    if (definitions.trimmed().isEmpty())
        return {};
    return output + definitions;
}

QString ZvCodeFile::singleFileText() const
{
    const auto text = &IZvCodeWriter::singleFileText;
    QString output;
    ZvSeparatedText separated;
    // Neither banner, include guard nor extern "C" frame is written here; the optional file
    // comment is the only heading. Unlike in sourceText, includes alone are returned as they are.
    if (m_fileComment) {
        appendWriter(separated, output, *m_fileComment, text);
        separated.requestBlank();
    }
    appendAll(separated, output, m_includes, text);
    appendAll(separated, output, m_guardedIncludes, text);
    appendAll(separated, output, m_defines, text);
    appendAll(separated, output, m_variables, text);
    appendAll(separated, output, m_functionDeclarations, text);
    appendAll(separated, output, m_body, text);
    return output;
}

} // namespace norda::config_toolkit::codegen
