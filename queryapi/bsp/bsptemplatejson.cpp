/*
 * Turns a board template's JSON description into a decision tree with named sets, then resolves it
 * for one device's parameters. The constructor parses the document, unwraps it and lets
 * parseSections() fill the members, which evaluate() later only reads. File lists named by options
 * are read during construction, while those of a leaf, and the paths of dependency sets, wait
 * until evaluate() reaches them. Problems are thrown, so a description that fails to load yields
 * no object.
 */
#include "queryapi/bsp/bsptemplatejson.h"

#include "queryapi/bsp/templatefilelist.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/jsonhelpers.h"
#include "queryapi/outsidedocumentbudget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString templateJsonText(const char *text)
{
    // Callers fill in %1 and the rest after this lookup, so a translation can reorder them. The
    // context string is part of the lookup key and must match the one in the translation files.
    return QCoreApplication::translate("TemplateJson", text);
}

[[noreturn]] void throwTemplateJson(const QString &message)
{
    // toStdString() encodes as UTF-8, so whoever turns what() back into a QString must decode it
    // as UTF-8 to keep non-ASCII names intact.
    throw std::runtime_error(message.toStdString());
}

void checkJsonType(const QJsonValue &value, QJsonValue::Type expected, const QString &name)
{
    // A member that is absent arrives here as Undefined, so missing and wrongly typed members
    // share this message. Nothing is converted: the number 5 does not pass for the string "5", and
    // null passes for neither.
    if (value.type() != expected) {
        throwTemplateJson(templateJsonText("%1: expected %2 but found %3")
                              .arg(name, jsonTypeName(expected), jsonTypeName(value.type())));
    }
}

QJsonObject jsonObjectMember(const QJsonValue &value, const QString &name)
{
    checkJsonType(value, QJsonValue::Object, name);
    return value.toObject();
}

QString jsonStringMember(const QJsonObject &object, const QString &name)
{
    // value() returns Undefined for a missing member, which makes every member read this way
    // mandatory. Callers test contains() first for optional ones; an explicit null still counts as
    // present and throws.
    const QJsonValue value = object.value(name);
    checkJsonType(value, QJsonValue::String, name);
    return value.toString();
}

bool jsonBoolMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    checkJsonType(value, QJsonValue::Bool, name);
    return value.toBool();
}

QJsonArray jsonArrayMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue value = object.value(name);
    checkJsonType(value, QJsonValue::Array, name);
    return value.toArray();
}

QStringList readJsonStringList(const QJsonObject &object, const QString &name)
{
    // A lone string is shorthand for a list of one: "deps": "a" reads the same as "deps": ["a"].
    // Anything else must be an array, and an empty array gives an empty list.
    const QJsonValue value = object.value(name);
    if (value.isString())
        return {value.toString()};
    QStringList list;
    for (const QJsonValue element : jsonArrayMember(object, name)) {
        // One element of the wrong type refuses the whole list; the message carries the list's
        // name, as elements have none.
        checkJsonType(element, QJsonValue::String, name);
        list.append(element.toString());
    }
    return list;
}

using FileMap = QHash<QString, QString>;

// One line of a file list that names something to copy, checked.
struct FileListEntry
{
    QString destination;
    QString source;
};

} // namespace

// The file maps of the lists that one reading of the description names: each
// list is read, split and checked once, and each set of lists merged once,
// however often the description names them.
class TemplateJson::FileListMaps
{
public:
    explicit FileListMaps(const QDir &templateDir)
        : m_lists(templateDir)
    {
    }

    // Sources and destinations are cleaned; one that is absolute or leaves
    // its folder (the template's, the package's) throws, so nothing is ever
    // copied from or to outside them.
    FileMap read(const QStringList &fileLists)
    {
        // The cache key is the ordered identities, not the names as written, so different
        // spellings with the same identity share one merged map.
        const QStringList names = m_lists.distinct(fileLists);
        QStringList identities;
        for (const QString &listName : names)
            identities.append(m_lists.identity(listName));
        const auto known = m_merged.constFind(identities);
        if (known != m_merged.constEnd())
            return *known;
        FileMap result;
        for (const QString &listName : names) {
            for (const FileListEntry &entry : entries(listName)) {
                // The same pair may repeat across lists, but a destination has one source. With
                // "a.c:src/m.c" in one list, a second "a.c:src/m.c" is harmless, while
                // "b.c:src/m.c" throws, so the result never depends on which list came last.
                const auto existing = result.constFind(entry.destination);
                if (existing != result.constEnd() && *existing != entry.source) {
                    throwTemplateJson(templateJsonText("Destination %1 appeared multiple times with different sources.")
                                          .arg(entry.destination));
                }
                result.insert(entry.destination, entry.source);
            }
        }
        // Reached only once every list has merged without conflict, so a set that threw is never
        // cached.
        m_merged.insert(identities, result);
        return result;
    }

private:
    // The reference points into m_entries and may dangle after the next insertion there. read()
    // finishes with one list before asking for another, and its inner loop must not call back into
    // this method.
    const QList<FileListEntry> &entries(const QString &listName)
    {
        const QString identity = m_lists.identity(listName);
        auto known = m_entries.constFind(identity);
        if (known != m_entries.constEnd())
            return *known;
        QList<FileListEntry> entries;
        for (const TemplateFileListLine &line : m_lists.lines(listName)) {
            // A line is source, colon, destination. Parts after a second colon are ignored:
            // "a.c:src/a.c:x" still maps src/a.c to a.c.
            const QStringList parts = line.text.split(QLatin1Char(':'));
            // A line without a destination names nothing to copy.
            if (parts.size() < 2)
                continue;
            const QString sourcePath = m_lists.source(line, parts.at(0));
            // An empty result means the path was refused; the error then gets the destination as
            // the list wrote it.
            const QString destination = cleanInsidePath(parts.at(1));
            if (destination.isEmpty())
                throwLeavesFolder(line, parts.at(1));
            entries.append({destination, sourcePath});
        }
        return *m_entries.insert(identity, entries);
    }

    TemplateFileLists m_lists;
    QHash<QString, QList<FileListEntry>> m_entries;
    QHash<QStringList, FileMap> m_merged;
};

TemplateJson::TemplateJson(const QString &path)
    : m_templateDir(QFileInfo(path).dir())
{
    const QByteArray bytes = readTemplateFileBytes(path);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // fromJson() returns a null document on a syntax error. A valid document whose top level is an
    // array passes this test and is caught by the next one.
    if (document.isNull())
        throwTemplateJson(jsonParseErrorMessage(path, bytes, error));
    if (!document.isObject())
        throwTemplateJson(templateJsonText("Expected JSON object."));

    // One budget and one list cache serve the whole description, so costs add up over all leaves
    // and options instead of starting afresh for each. Both end with the constructor.
    OutsideDocumentBudget budget(path);
    FileListMaps fileLists(m_templateDir);
    QJsonObject description = document.object();
    const QString opt = QStringLiteral("opt");
    const QString props = QStringLiteral("props");
    // The sections may sit at the top level or under opt.props. When opt.props exists it replaces
    // the outer object entirely, so a TemplateData beside "opt" is then not looked at; "opt"
    // without "props" changes nothing.
    if (description.contains(opt)) {
        const QJsonObject optObject = jsonObjectMember(description.value(opt), opt);
        if (optObject.contains(props))
            description = jsonObjectMember(optObject.value(props), props);
    }
    parseSections(description, budget, fileLists);
}

// Only TemplateData is mandatory; the other three sections leave their hash empty when absent. Set
// names used by the leaves are not compared with the sets defined here.
void TemplateJson::parseSections(const QJsonObject &description, OutsideDocumentBudget &budget,
                                 FileListMaps &fileLists)
{
    const QString templateData = QStringLiteral("TemplateData");
    if (!description.contains(templateData))
        throwTemplateJson(templateJsonText("Template JSON did not contain %1 section").arg(templateData));
    m_root = buildNode(jsonObjectMember(description.value(templateData), templateData), budget);

    const QString dependencySets = QStringLiteral("dependency_sets");
    if (description.contains(dependencySets))
        m_dependencySets = parseDependencySets(jsonObjectMember(description.value(dependencySets), dependencySets));
    const QString componentSets = QStringLiteral("component_sets");
    if (description.contains(componentSets))
        m_componentSets = parseChoiceSets(jsonObjectMember(description.value(componentSets), componentSets), true,
                                          budget, fileLists);
    const QString defineSets = QStringLiteral("define_sets");
    if (description.contains(defineSets))
        m_defineSets = parseChoiceSets(jsonObjectMember(description.value(defineSets), defineSets), false, budget,
                                       fileLists);
}

// The presence of "udd_key" alone decides the kind of node. With it, every other member is a
// branch named after a parameter value: {"udd_key": "size", "big": {...}} has one child, "big".
// Without it the object is a leaf, and members other than the five lists are ignored.
std::shared_ptr<TemplateJson::DataNode> TemplateJson::buildNode(const QJsonObject &object,
                                                                OutsideDocumentBudget &budget) const
{
    auto node = std::make_shared<DataNode>();
    const QString uddKey = QStringLiteral("udd_key");
    if (object.contains(uddKey)) {
        node->uddKey = jsonStringMember(object, uddKey);
        // QJsonObject iterates its members in ascending order of name.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Each branch must be an object, so a "files" array placed beside "udd_key" is taken
            // for a branch and throws.
            if (it.key() != uddKey)
                node->children.insert(it.key(), buildNode(jsonObjectMember(it.value(), it.key()), budget));
        }
        return node;
    }
    node->leaf = true;
    const auto readList = [&object](const QString &name, QStringList &list) {
        if (object.contains(name))
            list = readJsonStringList(object, name);
    };
    readList(QStringLiteral("files"), node->files);
    readList(QStringLiteral("files_init"), node->filesInit);
    // Leaf lists are charged for every leaf in the tree, though evaluate() reads only those of the
    // leaf it reaches.
    chargeFileListNames(budget, node->files);
    chargeFileListNames(budget, node->filesInit);
    readList(QStringLiteral("deps"), node->deps);
    readList(QStringLiteral("components"), node->components);
    readList(QStringLiteral("defines"), node->defines);
    return node;
}

// Paths are kept as written and are checked in dependencyFiles(), so a bad path in a set matters
// only when a chosen leaf names that set.
QHash<QString, QStringList> TemplateJson::parseDependencySets(const QJsonObject &sets) const
{
    QHash<QString, QStringList> result;
    for (auto it = sets.constBegin(); it != sets.constEnd(); ++it)
        result.insert(it.key(), readJsonStringList(sets, it.key()));
    return result;
}

// Both kinds of set share this shape: set name, array of questions, each with an array of options.
// `components` selects the option's members: "name" and "display" are required for a component,
// "define" and "value" for a define, whose "display" may be missing.
QHash<QString, QList<TemplateJson::Choice>> TemplateJson::parseChoiceSets(const QJsonObject &sets, bool components,
                                                                          OutsideDocumentBudget &budget,
                                                                          FileListMaps &fileLists) const
{
    const QString display = QStringLiteral("display");
    const QString description = QStringLiteral("description");
    const QString required = QStringLiteral("required");
    const QString files = QStringLiteral("files");
    const QString isDefault = QStringLiteral("default");

    QHash<QString, QList<Choice>> result;
    for (auto it = sets.constBegin(); it != sets.constEnd(); ++it) {
        const QString &setName = it.key();
        // Questions and options have no name of their own, so type errors in their objects are
        // reported under the set's name.
        checkJsonType(it.value(), QJsonValue::Array, setName);
        QList<Choice> choices;
        for (const QJsonValue element : it.value().toArray()) {
            const QJsonObject question = jsonObjectMember(element, setName);
            Choice choice;
            choice.isComponent = components;
            choice.display = jsonStringMember(question, display);
            if (question.contains(description))
                choice.description = jsonStringMember(question, description);
            if (question.contains(required))
                choice.required = jsonBoolMember(question, required);
            for (const QJsonValue optionValue : jsonArrayMember(question, QStringLiteral("options"))) {
                const QJsonObject optionObject = jsonObjectMember(optionValue, setName);
                Option option;
                if (components) {
                    option.name = jsonStringMember(optionObject, QStringLiteral("name"));
                    option.display = jsonStringMember(optionObject, display);
                } else {
                    option.name = jsonStringMember(optionObject, QStringLiteral("define"));
                    // The value must be a JSON string even when it is numeric: "value": "5" is
                    // accepted, "value": 5 throws.
                    option.value = jsonStringMember(optionObject, QStringLiteral("value"));
                    if (optionObject.contains(display))
                        option.display = jsonStringMember(optionObject, display);
                }
                if (optionObject.contains(files)) {
                    const QStringList names = readJsonStringList(optionObject, files);
                    // Charged before read() drops repeated names and opens lists. Because options
                    // are resolved here, a bad list in any option stops construction, even if no
                    // leaf uses its set.
                    chargeFileListNames(budget, names);
                    option.files = fileLists.read(names);
                }
                if (optionObject.contains(isDefault))
                    option.isDefault = jsonBoolMember(optionObject, isDefault);
                choice.options.append(option);
            }
            choices.append(choice);
        }
        result.insert(setName, choices);
    }
    return result;
}

QStringList TemplateJson::dependencyFiles(const QString &setName) const
{
    QStringList files;
    // An unknown set name yields an empty list, hence no files and no error.
    for (const QString &path : m_dependencySets.value(setName))
        files.append(templateDependencyFile(m_templateDir, path));
    return files;
}

TemplateJson::Evaluation TemplateJson::evaluate(const QHash<QString, QString> &parameters) const
{
    // Walks from the root, one parameter per level, until a leaf. With root key "size" and
    // parameters {"size": "big"}, the child "big" comes next. Matching is exact, including case,
    // and there is no fallback branch: a missing parameter and an unlisted value each throw. The
    // root is never null, since construction fails without TemplateData.
    const DataNode *node = m_root.get();
    while (!node->leaf) {
        const auto value = parameters.constFind(node->uddKey);
        if (value == parameters.constEnd())
            throwTemplateJson(templateJsonText("Device did not contain parameter %1").arg(node->uddKey));
        const auto child = node->children.constFind(*value);
        if (child == node->children.constEnd()) {
            throwTemplateJson(
                templateJsonText("Templates did not address value %1 for parameter %2").arg(*value, node->uddKey));
        }
        node = child->get();
    }

    Evaluation evaluation;
    // A new cache per call picks up lists edited since the last one, while options keep the maps
    // made at construction. Both reads below share it, but conflicts are checked within each map
    // only, so `files` and `filesInit` may give one destination different sources.
    FileListMaps fileLists(m_templateDir);
    evaluation.files = fileLists.read(node->files);
    evaluation.filesInit = fileLists.read(node->filesInit);
    for (const QString &name : node->deps)
        evaluation.deps += dependencyFiles(name);
    // Sets are appended in the leaf's order and repeats are kept. value() returns an empty list
    // for a name without a set, which adds nothing.
    for (const QString &name : node->components)
        evaluation.components += m_componentSets.value(name);
    for (const QString &name : node->defines)
        evaluation.defines += m_defineSets.value(name);
    return evaluation;
}

} // namespace varentek::lvx::lvxqueryapi
