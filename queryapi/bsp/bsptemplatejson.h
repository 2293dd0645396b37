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

// A board template's description (in its props.json, or a file of its own):
// a decision tree over device parameters whose leaves name the file lists,
// dependency sets and question sets for one device. Read strictly, with no
// expression language: the first problem throws std::runtime_error whose
// text is the message.
class TemplateJson
{
public:
    struct DataNode
    {
        bool leaf = false;
        QString uddKey;
        QHash<QString, std::shared_ptr<DataNode>> children;
        QStringList files;
        QStringList filesInit;
        QStringList deps;
        QStringList components;
        QStringList defines;
    };

    struct Option
    {
        // The component, or the define's name.
        QString name;
        // The define's value; empty for components.
        QString value;
        QString display;
        bool isDefault = false;
        // Destination inside the package to the absolute source path.
        QHash<QString, QString> files;
    };

    struct Choice
    {
        bool isComponent = false;
        QString display;
        QString description;
        bool required = false;
        QList<Option> options;
    };

    struct Evaluation
    {
        QHash<QString, QString> files;
        QHash<QString, QString> filesInit;
        QStringList deps;
        QList<Choice> components;
        QList<Choice> defines;
    };

    explicit TemplateJson(const QString &path);

    // Throws std::runtime_error; the leaf's file lists are read again each
    // time, each once however often the leaf names it.
    Evaluation evaluate(const QHash<QString, QString> &parameters) const;

    const QDir &templateDir() const { return m_templateDir; }
    const std::shared_ptr<DataNode> &root() const { return m_root; }
    const QHash<QString, QStringList> &dependencySets() const { return m_dependencySets; }
    const QHash<QString, QList<Choice>> &componentSets() const { return m_componentSets; }
    const QHash<QString, QList<Choice>> &defineSets() const { return m_defineSets; }

private:
    class FileListMaps;

    // The names of file lists are charged to the description's budget;
    // options' file lists are read through `fileLists`.
    void parseSections(const QJsonObject &description, OutsideDocumentBudget &budget, FileListMaps &fileLists);
    std::shared_ptr<DataNode> buildNode(const QJsonObject &object, OutsideDocumentBudget &budget) const;
    QHash<QString, QStringList> parseDependencySets(const QJsonObject &sets) const;
    QHash<QString, QList<Choice>> parseChoiceSets(const QJsonObject &sets, bool components,
                                                  OutsideDocumentBudget &budget, FileListMaps &fileLists) const;
    // The dependency set's files, cleaned; one that leaves the template
    // folder, by its text or through a link, throws.
    QStringList dependencyFiles(const QString &setName) const;

    QDir m_templateDir;
    std::shared_ptr<DataNode> m_root;
    QHash<QString, QStringList> m_dependencySets;
    QHash<QString, QList<Choice>> m_componentSets;
    QHash<QString, QList<Choice>> m_defineSets;
};

} // namespace varentek::lvx::lvxqueryapi
