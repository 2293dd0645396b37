#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Tool;

// One runnable program of a tool, as its description file lists it. It
// refers to its tool weakly: the tool owns its programs.
class Program : public std::enable_shared_from_this<Program>
{
public:
    // One code generator of a program's "code-gen" list.
    struct CodeGenerator
    {
        QString name;
        QStringList sources;
        QStringList outputs;
        QString args; // the argument template
        QStringList passes;
    };

    Program(const std::shared_ptr<Tool> &tool, const QString &id, const QString &displayName, const QString &exe,
            const QString &type);
    // The copy keeps the tool link and every field; its shared-from-this
    // starts empty.
    Program(const Program &other) = default;
    Program &operator=(const Program &other) = default;
    virtual ~Program();

    bool hasIcon() const { return !icon.isEmpty(); }

    std::weak_ptr<Tool> tool;
    QString id;
    QString type; // "bsp", "project", "all" or "none"
    QString exe;  // relative to the tool's directory
    QString icon;
    QString displayName;
    QStringList priorityExtensions;
    QStringList extensions;
    QStringList fileNames;
    QStringList platforms;
    QString cmdMakeTarget;
    QString openFile;     // argument template of the Open profile
    QString newFile;      // argument template of the New profile
    QString exportMemory; // argument template of the ExportMemory profile
    QList<std::shared_ptr<CodeGenerator>> codeGenerators;
    QStringList prjMakeTargets;
    QStringList appMakeTargets;
    QMap<QString, QString> makeVars;
    QString shortName; // the name programs are looked up by
    QMap<QString, QString> openVars;
};

} // namespace varentek::lvx::lvxqueryapi
