#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QJsonObject;

namespace varentek::lvx::lvxqueryapi {
class OutsideDocumentBudget;
class TemplateFileLists;
} // namespace varentek::lvx::lvxqueryapi

namespace norda::config_toolkit {

namespace expressions {
class IZvExprContext;
class ZvExprContextFormatting;
class ZvExprContextMath;
} // namespace expressions

// Destination inside the board folder (as written) to absolute source path.
using TemplateFileMap = QHash<QString, QString>;

struct TemplateQuestionOption
{
    // Component name, or the define's name.
    QString name;
    // The define's value; empty for components.
    QString value;
    QString display;
    bool isDefault = false;
    TemplateFileMap files;
};

struct TemplateQuestion
{
    bool isComponent = false;
    QString display;
    QString description;
    bool required = false;
    QList<TemplateQuestionOption> options;
};

// What a template gives one device.
struct TemplateData
{
    TemplateFileMap files;
    TemplateFileMap initFiles;
    QStringList dependencyFiles;
    QHash<QString, QString> makefileVars;
    QList<TemplateQuestion> componentQuestions;
    QList<TemplateQuestion> defineQuestions;
};

// A board template's description (its props.json): a decision tree keyed by
// device parameters whose leaves name file lists and the sets of
// dependencies, make variables and questions defined once in the file.
// Every failure throws std::runtime_error with the message.
class TemplateJson
{
public:
    struct DataNode
    {
        bool isLeaf = false;
        // Inner node: the device parameter whose value picks the child.
        QString uddKey;
        QHash<QString, std::shared_ptr<DataNode>> children;
        QStringList files;
        QStringList filesInit;
        QStringList deps;
        QStringList makefileVars;
        QStringList components;
        QStringList defines;
    };

    explicit TemplateJson(const QString &descriptionPath);
    ~TemplateJson();
    TemplateJson(const TemplateJson &) = delete;
    TemplateJson &operator=(const TemplateJson &) = delete;

    // Walks the tree by the device's parameter values and expands what the
    // leaf names, placeholders answered from the parameters first. All the
    // placeholders share one expression budget, whose refusal names the
    // description; the questions copied, with their options and files, are
    // charged to it as names written out.
    TemplateData evaluateTemplateForDevice(const QHash<QString, QString> &parameters) const;

    const QDir &templateDir() const { return m_templateDir; }
    const std::shared_ptr<DataNode> &root() const { return m_root; }
    const QHash<QString, QStringList> &dependencySets() const { return m_dependencySets; }
    const QHash<QString, QHash<QString, QString>> &makefileVarSets() const { return m_makefileVarSets; }
    const QHash<QString, QList<TemplateQuestion>> &componentSets() const { return m_componentSets; }
    const QHash<QString, QList<TemplateQuestion>> &defineSets() const { return m_defineSets; }

private:
    class OptionFileLists;

    // The names of the options' file lists are charged to the description's
    // budget; the lists are read through `optionFileLists`.
    void readQuestionSets(const QJsonObject &section, bool components,
                          varentek::lvx::lvxqueryapi::OutsideDocumentBudget &budget,
                          OptionFileLists &optionFileLists);

    QDir m_templateDir;
    QString m_descriptionPath;
    std::shared_ptr<DataNode> m_root;
    QHash<QString, QStringList> m_dependencySets;
    QHash<QString, QHash<QString, QString>> m_makefileVarSets;
    QHash<QString, QList<TemplateQuestion>> m_componentSets;
    QHash<QString, QList<TemplateQuestion>> m_defineSets;
    std::unique_ptr<expressions::ZvExprContextFormatting> m_formattingContext;
    std::unique_ptr<expressions::ZvExprContextMath> m_mathContext;
    // Kept for the evaluations, which expand the options' files again.
    std::unique_ptr<OptionFileLists> m_optionFileLists;
};

// Reads the named file lists of `templateDir` in order into `result`: each
// line not blank and not a "#" comment is expanded in `context` and must be
// "source:destination" with exactly one colon; a source that leads out of
// the template, or a destination out of the board, is refused naming the
// line. Throws std::runtime_error;
// what was added before a failure stays. A list named again adds nothing.
void expandTemplateFileList(const QDir &templateDir, TemplateFileMap &result, const QStringList &fileLists,
                            expressions::IZvExprContext &context);
// The same with the lists read through `lists`, which reads each list once
// for all the calls that share it.
void expandTemplateFileList(const QDir &templateDir, varentek::lvx::lvxqueryapi::TemplateFileLists &lists,
                            TemplateFileMap &result, const QStringList &fileLists,
                            expressions::IZvExprContext &context);

} // namespace norda::config_toolkit
