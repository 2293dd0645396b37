#include "bsp/templatejson.h"

#include "bsp/exprcontextparams.h"
#include "expr/exprbudget.h"
#include "expr/exprcontextchain.h"
#include "expr/exprcontextformatting.h"
#include "expr/exprcontextmath.h"
#include "expr/expreval.h"
#include "foundation/jsonchecks.h"
#include "queryapi/bsp/templatefilelist.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/outsidedocumentbudget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace norda::config_toolkit {

using namespace expressions;
using varentek::lvx::lvxqueryapi::chargeFileListNames;
using varentek::lvx::lvxqueryapi::cleanInsidePath;
using varentek::lvx::lvxqueryapi::OutsideDocumentBudget;
using varentek::lvx::lvxqueryapi::readTemplateFileBytes;
using varentek::lvx::lvxqueryapi::TemplateFileLists;
using varentek::lvx::lvxqueryapi::templateDependencyFile;
using varentek::lvx::lvxqueryapi::TemplateFileListLine;
using varentek::lvx::lvxqueryapi::throwLeavesFolder;

namespace {

QString templateText(const char *text)
{
    return QCoreApplication::translate("TemplateJson", text);
}

[[noreturn]] void throwTemplateError(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QJsonObject templateJsonObject(const QJsonValue &value, const QString &name)
{
    checkJsonValueType(value, QJsonValue::Object, name);
    return value.toObject();
}

bool templateJsonBool(const QJsonValue &value, const QString &name)
{
    checkJsonValueType(value, QJsonValue::Bool, name);
    return value.toBool();
}

std::shared_ptr<TemplateJson::DataNode> readTemplateNode(const QJsonObject &object, OutsideDocumentBudget &budget)
{
    auto node = std::make_shared<TemplateJson::DataNode>();
    const QString uddKey = QStringLiteral("udd_key");
    if (object.contains(uddKey)) {
        node->uddKey = jsonToString(object.value(uddKey), uddKey);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key() != uddKey)
                node->children.insert(it.key(), readTemplateNode(templateJsonObject(it.value(), it.key()), budget));
        }
        return node;
    }
    node->isLeaf = true;
    const auto readList = [&object](const char *key, QStringList &list) {
        const QString name = QString::fromLatin1(key);
        if (object.contains(name))
            list = jsonStringList(object, name);
    };
    readList("files", node->files);
    readList("files_init", node->filesInit);
    chargeFileListNames(budget, node->files);
    chargeFileListNames(budget, node->filesInit);
    readList("deps", node->deps);
    readList("makefile_vars", node->makefileVars);
    readList("components", node->components);
    readList("defines", node->defines);
    return node;
}

// What a copy of a question writes out: itself, its options and their files.
qint64 writtenItems(const TemplateQuestion &question)
{
    qint64 items = 1 + question.options.size();
    for (const TemplateQuestionOption &option : question.options)
        items += option.files.size();
    return items;
}

QString expandInContext(IZvExprContext &context, const QString &text)
{
    const ZvResultOrError<QString> expanded = expandExpressionsInText(context, text);
    if (!expanded.hasValue())
        throwTemplateError(expanded.status().message());
    return expanded.value();
}

// The source and destination of a file list's line as an expansion left
// them, checked after each expansion: the source must lie inside the
// template, the destination inside the board (an empty one names nothing,
// and the copy refuses it), or the line would copy a file of the user's
// into the board, or over one. The source's absolute path; throws naming
// the line.
QString checkedSource(TemplateFileLists &lists, const TemplateFileListLine &line, const QString &source,
                      const QString &destination)
{
    const QString absoluteSource = lists.source(line, source);
    if (!destination.isEmpty() && cleanInsidePath(destination).isEmpty())
        throwLeavesFolder(line, destination);
    return absoluteSource;
}

// Adds a line's entry to the files; a destination that another line gave a
// different source throws, naming the list, as only one of them could be
// copied there.
void insertFileEntry(TemplateFileMap &files, const QString &listName, const QString &destination,
                     const QString &source)
{
    const auto known = files.constFind(destination);
    if (known != files.constEnd() && *known != source) {
        throwTemplateError(templateText("Invalid filelist entries in %1. Destination %2 appeared multiple "
                                        "times with different sources.")
                               .arg(listName, destination));
    }
    files.insert(destination, source);
}

// Where an option's file entry came from: its line, and its source as the
// expansion at load wrote it, relative to the template folder.
struct OptionFileOrigin
{
    TemplateFileListLine line;
    QString source;
};
using OptionFileKey = std::pair<QString, QString>; // destination, absolute source
using OptionFileOrigins = QHash<OptionFileKey, OptionFileOrigin>;

void expandFileLists(TemplateFileLists &lists, TemplateFileMap &result, const QStringList &fileLists,
                     IZvExprContext &context, OptionFileOrigins *origins)
{
    // A list named again adds what it added the first time.
    for (const QString &listName : lists.distinct(fileLists)) {
        for (const TemplateFileListLine &line : lists.lines(listName)) {
            const QString expanded = expandInContext(context, line.text);
            const QStringList parts = expanded.split(QLatin1Char(':'));
            if (parts.size() != 2) {
                throwTemplateError(
                    templateText("Invalid filelist entry in %1. Line '%2' was evaluated to '%3' which has multiple colons.")
                        .arg(listName, line.text, expanded));
            }
            const QString &destination = parts.at(1);
            const QString source = checkedSource(lists, line, parts.at(0), destination);
            insertFileEntry(result, listName, destination, source);
            if (origins && !origins->contains({destination, source}))
                origins->insert({destination, source}, {line, cleanInsidePath(parts.at(0))});
        }
    }
}

} // namespace

// The file lists of the options of one reading of the description: they
// hold no parameter placeholders, so they are expanded when the description
// loads, with no context but the chain's own, and each set of lists once.
class TemplateJson::OptionFileLists
{
public:
    explicit OptionFileLists(const QDir &templateDir) : m_templateDir(templateDir), m_lists(templateDir) {}

    TemplateFileMap expand(const QStringList &fileLists)
    {
        QStringList identities;
        for (const QString &listName : m_lists.distinct(fileLists))
            identities.append(m_lists.identity(listName));
        const auto known = m_expanded.constFind(identities);
        if (known != m_expanded.constEnd())
            return *known;
        ZvExprContextChain noContext({});
        TemplateFileMap files;
        const ZvExprBudgetScope budgetScope(m_templateDir.path());
        expandFileLists(m_lists, files, fileLists, noContext, &m_origins);
        m_expanded.insert(identities, files);
        return files;
    }

    // The entry's line and its source relative to the template, for the
    // evaluation's expansion. An entry that no list gave has an empty line
    // and source, which the check refuses.
    OptionFileOrigin origin(const QString &destination, const QString &source) const
    {
        return m_origins.value({destination, source});
    }

private:
    QDir m_templateDir;
    TemplateFileLists m_lists;
    QHash<QStringList, TemplateFileMap> m_expanded;
    OptionFileOrigins m_origins;
};

void expandTemplateFileList(const QDir &templateDir, TemplateFileMap &result, const QStringList &fileLists,
                            IZvExprContext &context)
{
    TemplateFileLists lists(templateDir);
    expandTemplateFileList(templateDir, lists, result, fileLists, context);
}

void expandTemplateFileList(const QDir &templateDir, TemplateFileLists &lists, TemplateFileMap &result,
                            const QStringList &fileLists, IZvExprContext &context)
{
    // One budget for all the lists' expressions, unless a whole template's
    // evaluation holds one.
    const ZvExprBudgetScope budgetScope(templateDir.path());
    expandFileLists(lists, result, fileLists, context, nullptr);
}

TemplateJson::TemplateJson(const QString &descriptionPath)
    : m_formattingContext(std::make_unique<ZvExprContextFormatting>())
    , m_mathContext(std::make_unique<ZvExprContextMath>())
{
    m_templateDir = QFileInfo(descriptionPath).dir();
    m_descriptionPath = descriptionPath;
    const QByteArray bytes = readTemplateFileBytes(descriptionPath);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throwTemplateError(jsonParseErrorMessage(descriptionPath, bytes, parseError));
    if (!document.isObject())
        throwTemplateError(templateText("Expected JSON object."));

    OutsideDocumentBudget budget(descriptionPath);
    QJsonObject sections = document.object();
    const QString opt = QStringLiteral("opt");
    const QString props = QStringLiteral("props");
    if (sections.contains(opt)) {
        const QJsonObject optObject = templateJsonObject(sections.value(opt), opt);
        if (optObject.contains(props))
            sections = templateJsonObject(optObject.value(props), props);
    }

    const QString templateData = QStringLiteral("TemplateData");
    if (!sections.contains(templateData))
        throwTemplateError(templateText("Template JSON did not contain %1 section").arg(templateData));
    m_root = readTemplateNode(templateJsonObject(sections.value(templateData), templateData), budget);

    const QString dependencySets = QStringLiteral("dependency_sets");
    if (sections.contains(dependencySets)) {
        const QJsonObject section = templateJsonObject(sections.value(dependencySets), dependencySets);
        for (auto it = section.constBegin(); it != section.constEnd(); ++it)
            m_dependencySets.insert(it.key(), jsonStringList(section, it.key()));
    }

    const QString makefileVarSets = QStringLiteral("makefile_var_sets");
    if (sections.contains(makefileVarSets)) {
        const QJsonObject section = templateJsonObject(sections.value(makefileVarSets), makefileVarSets);
        for (auto it = section.constBegin(); it != section.constEnd(); ++it) {
            QHash<QString, QString> variables;
            for (const QJsonValue element : jsonToArray(it.value(), it.key())) {
                const QJsonObject variable = templateJsonObject(element, it.key());
                const QString name = jsonToString(variable.value(QStringLiteral("name")), QStringLiteral("name"));
                variables.insert(name,
                                 jsonToString(variable.value(QStringLiteral("value")), QStringLiteral("value")));
            }
            if (!variables.isEmpty())
                m_makefileVarSets.insert(it.key(), variables);
        }
    }

    // The options' file lists are expanded here, under one budget.
    const ZvExprBudgetScope expressionBudget(descriptionPath);
    m_optionFileLists = std::make_unique<OptionFileLists>(m_templateDir);
    for (const bool components : {true, false}) {
        const QString key = components ? QStringLiteral("component_sets") : QStringLiteral("define_sets");
        if (sections.contains(key))
            readQuestionSets(templateJsonObject(sections.value(key), key), components, budget, *m_optionFileLists);
    }
}

TemplateJson::~TemplateJson() = default;

void TemplateJson::readQuestionSets(const QJsonObject &section, bool components, OutsideDocumentBudget &budget,
                                    OptionFileLists &optionFileLists)
{
    for (auto it = section.constBegin(); it != section.constEnd(); ++it) {
        const QString &setName = it.key();
        QList<TemplateQuestion> questions;
        for (const QJsonValue element : jsonToArray(it.value(), setName)) {
            const QJsonObject object = templateJsonObject(element, setName);
            TemplateQuestion question;
            question.isComponent = components;
            question.display = jsonToString(object.value(QStringLiteral("display")), QStringLiteral("display"));
            if (object.contains(QStringLiteral("description"))) {
                question.description =
                    jsonToString(object.value(QStringLiteral("description")), QStringLiteral("description"));
            }
            if (object.contains(QStringLiteral("required")))
                question.required = templateJsonBool(object.value(QStringLiteral("required")), QStringLiteral("required"));
            for (const QJsonValue optionValue :
                 jsonToArray(object.value(QStringLiteral("options")), QStringLiteral("options"))) {
                const QJsonObject optionObject = templateJsonObject(optionValue, setName);
                TemplateQuestionOption option;
                const auto text = [&optionObject](const char *key) {
                    const QString name = QString::fromLatin1(key);
                    return jsonToString(optionObject.value(name), name);
                };
                if (components) {
                    option.name = text("name");
                    option.display = text("display");
                } else {
                    option.name = text("define");
                    option.value = text("value");
                    if (optionObject.contains(QStringLiteral("display")))
                        option.display = text("display");
                }
                if (optionObject.contains(QStringLiteral("files"))) {
                    const QStringList fileLists = jsonStringList(optionObject, QStringLiteral("files"));
                    chargeFileListNames(budget, fileLists);
                    option.files = optionFileLists.expand(fileLists);
                }
                if (optionObject.contains(QStringLiteral("default")))
                    option.isDefault = templateJsonBool(optionObject.value(QStringLiteral("default")), QStringLiteral("default"));
                question.options.append(option);
            }
            questions.append(question);
        }
        if (!questions.isEmpty()) {
            QHash<QString, QList<TemplateQuestion>> &sets = components ? m_componentSets : m_defineSets;
            sets.insert(setName, questions);
        }
    }
}

TemplateData TemplateJson::evaluateTemplateForDevice(const QHash<QString, QString> &parameters) const
{
    const DataNode *node = m_root.get();
    while (!node->isLeaf) {
        const auto value = parameters.constFind(node->uddKey);
        if (value == parameters.constEnd())
            throwTemplateError(templateText("Device did not contain parameter %1").arg(node->uddKey));
        const auto child = node->children.constFind(*value);
        if (child == node->children.constEnd()) {
            throwTemplateError(
                templateText("Templates did not address value %1 for parameter %2").arg(*value, node->uddKey));
        }
        node = child->get();
    }

    // One budget for every expression of the evaluation.
    const ZvExprBudgetScope expressionBudget(m_descriptionPath);
    ZvExprContextParams parameterContext(&parameters);
    ZvExprContextChain chain({&parameterContext, m_formattingContext.get(), m_mathContext.get()});

    TemplateData data;
    TemplateFileLists lists(m_templateDir);
    expandTemplateFileList(m_templateDir, lists, data.files, node->files, chain);
    expandTemplateFileList(m_templateDir, lists, data.initFiles, node->filesInit, chain);
    // A set named again adds its entries again: what they write out is
    // charged, and a dependency set's paths are checked on the file system
    // once, so that a few bytes of names repeated cannot cost millions.
    QHash<QString, QStringList> checkedDependencySets;
    for (const QString &name : node->deps) {
        auto checked = checkedDependencySets.constFind(name);
        if (checked == checkedDependencySets.constEnd()) {
            QStringList files;
            for (const QString &path : m_dependencySets.value(name))
                files += templateDependencyFile(m_templateDir, path);
            checked = checkedDependencySets.insert(name, files);
        }
        chargeExprNames(checked->size());
        data.dependencyFiles += *checked;
    }
    for (const QString &name : node->makefileVars) {
        const QHash<QString, QString> set = m_makefileVarSets.value(name);
        chargeExprNames(set.size());
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            data.makefileVars.insert(it.key(), it.value());
    }
    const auto expandQuestions = [&](const QStringList &names, const QHash<QString, QList<TemplateQuestion>> &sets,
                                     QList<TemplateQuestion> &out) {
        for (const QString &name : names) {
            for (TemplateQuestion question : sets.value(name)) {
                // A set named again adds its questions again: a few bytes
                // of names repeated over a long set would copy millions.
                chargeExprNames(writtenItems(question));
                // Expanded a second time, each entry is checked again: a
                // line whose first expansion wrote a placeholder may lead
                // out only now, or meet another line's destination. The
                // source is expanded as the line gave it, never the template
                // folder's own path.
                for (TemplateQuestionOption &option : question.options) {
                    TemplateFileMap expanded;
                    for (auto it = option.files.cbegin(); it != option.files.cend(); ++it) {
                        const OptionFileOrigin origin = m_optionFileLists->origin(it.key(), it.value());
                        const QString destination = expandInContext(chain, it.key());
                        const QString source = expandInContext(chain, origin.source);
                        insertFileEntry(expanded, origin.line.listName, destination,
                                        checkedSource(lists, origin.line, source, destination));
                    }
                    option.files = expanded;
                }
                out.append(question);
            }
        }
    };
    expandQuestions(node->components, m_componentSets, data.componentQuestions);
    expandQuestions(node->defines, m_defineSets, data.defineQuestions);
    return data;
}

} // namespace norda::config_toolkit
