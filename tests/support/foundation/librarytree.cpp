/*
 * Lays out small device libraries on disk for tests and captures what the "development" logging
 * category prints. The library writer builds on the version writer, and both put their files
 * through the TempTree they are given.
 */
#include "tests/support/foundation/librarytree.h"

#include <QDir>
#include <QLoggingCategory>

namespace lvx_test {

QString writeVersionXml(const TempTree &tree, const QString &folder, const QString &version)
{
    tree.writeFile(QDir(folder).filePath(QStringLiteral("version.xml")),
                   QStringLiteral("<version>%1</version>").arg(version).toUtf8());
    return tree.path(folder);
}

QString writePropsLibrary(const TempTree &tree, const QString &root, const QString &name, const QString &version)
{
    writeVersionXml(tree, root, version);
    // The name enters the JSON text unescaped, so it must hold no quote or backslash.
    return tree.writeFile(QDir(root).filePath(QStringLiteral("props.json")),
                          QStringLiteral(R"({"core": {"name": "%1"}})").arg(name).toUtf8());
}

DevelopmentLogRecorder::DevelopmentLogRecorder()
{
    QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
}

DevelopmentLogRecorder::~DevelopmentLogRecorder()
{
    // Clears the rules for the whole process, so of two overlapping recorders the first to go
    // silences the other.
    QLoggingCategory::setFilterRules(QString());
}

QStringList DevelopmentLogRecorder::lines() const
{
    QStringList lines;
    for (const lvxtest::RecordedMessage &message : m_recorder.messages(QStringLiteral("development")))
        lines.append(message.text);
    return lines;
}

} // namespace lvx_test
