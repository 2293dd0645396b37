#pragma once

#include "codegen/codewriter.h"

#include <boost/core/noncopyable.hpp>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace norda::config_toolkit::codegen {

class ZvCodeWriterArray;
class ZvCodeWriterComment;
class ZvCodeWriterDefine;
class ZvCodeWriterExtFunction;
class ZvCodeWriterExtVariable;
class ZvCodeWriterFunction;
class ZvCodeWriterInclude;
class ZvCodeWriterInstruction;
class ZvCodeWriterStruct;
class ZvCodeWriterVariableScalar;
template<typename T>
class ZvCodeWriterGuard;

// A generated header/source pair, collected writer by writer and rendered as
// the two files or as one. The pointers that the add operations return stay
// valid while the code file lives; a guard (empty: none) puts the writer
// under "#if guard", sharing the block with the writer just before it when
// that has the same guard.
class ZvCodeFile : private boost::noncopyable
{
public:
    // The source file starts out including its own header.
    ZvCodeFile(QString name, QString licenseText, const QString &description, const QStringList &bannerLines,
               const QString &headerExtension, const QString &sourceExtension);
    ~ZvCodeFile();

    // Null when the same file is already included on the same side: an
    // unguarded include covers every guard, a guarded one only its own.
    ZvCodeWriterInclude *addInclude(const QString &file, bool inHeader, const QString &guard);
    // With followSection the define joins the section of the last addition
    // (defines, variables or body), so that it stays next to it.
    ZvCodeWriterDefine *addDefine(const QString &name, const QString &value, bool inHeader, bool ifndefGuarded,
                                  bool followSection, const QString &guard);
    ZvCodeWriterComment *addComment(const QString &text, bool inHeader, const QString &guard);
    ZvCodeWriterExtFunction *addExtFunction(const QString &declaration, const QString &guard, bool inHeader);
    ZvCodeWriterExtVariable *addExtVariable(const QString &type, const QString &name, bool isConst,
                                            const QString &guard, bool inHeader);
    ZvCodeWriterVariableScalar *addVariable(const QString &type, const QString &name,
                                            const std::optional<QString> &attribute,
                                            const std::optional<QString> &initialValue, bool isConst, bool exported,
                                            const QString &guard);
    ZvCodeWriterArray *addArray(const QString &type, const QString &name, const std::optional<QString> &attribute,
                                bool isConst, bool exported, const QString &size, const QString &guard);
    ZvCodeWriterStruct *addStruct(const QString &type, const QString &name, const std::optional<QString> &attribute,
                                  bool isConst, bool exported, bool isArray, const QString &guard);
    // Also adds the function's forward declaration under the same guard.
    ZvCodeWriterFunction *addFunction(const QString &name, const QString &signature, int functionKind,
                                      bool omitIfEmpty, const QString &guard,
                                      const QString &headerSignature = QString(),
                                      const std::optional<QString> &attribute = std::nullopt);
    ZvCodeWriterInstruction *addInstruction(const QString &text, bool inHeader, const QString &guard);
    // The comment that opens the single-file text; replaces an earlier one.
    ZvCodeWriterComment *setFileComment(const QString &text);

    // The header with its include guard and extern "C" frame.
    QString headerText() const;
    // Empty when nothing but includes would be in it.
    QString sourceText() const;
    // Everything in one file, without banner, include guard or declarations.
    QString singleFileText() const;

private:
    using IncludeGuard = ZvCodeWriterGuard<ZvCodeWriterInclude>;

    ZvCodeWriterList &listForDefine(bool followSection);

    QString m_name;
    QString m_licenseText;
    std::unique_ptr<IZvCodeWriter> m_headerBanner;
    std::unique_ptr<IZvCodeWriter> m_sourceBanner;
    std::unique_ptr<IZvCodeWriter> m_fileComment;
    std::vector<std::unique_ptr<ZvCodeWriterInclude>> m_includes;
    std::vector<std::unique_ptr<IncludeGuard>> m_guardedIncludes;
    ZvCodeWriterList m_defines;
    ZvCodeWriterList m_variables;
    ZvCodeWriterList m_functionDeclarations;
    ZvCodeWriterList m_body;
    int m_currentSection = ZvCodeWriterKind::Function;
};

} // namespace norda::config_toolkit::codegen
