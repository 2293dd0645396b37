#pragma once

// Module folders added to a generated library by the thousand: the generator
// commits each file to the disk, which takes minutes for that many, so these
// are written plainly.

#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/partdocuments.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <stdexcept>

namespace lvx_test {

inline void writeModuleFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Each module as the generator writes it, into "<root>/modules/<name>", and
// into the devicedb-index of "<root>/props.json": the library is one the
// generator wrote in the index form, which the catalog reads at once where
// the markers of so many folders take it long.
inline void addModuleFolders(const QString &root, const QList<norda::devicedbgen::ModuleSpec> &modules)
{
    const QString propsPath = root + QStringLiteral("/props.json");
    QFile propsFile(propsPath);
    if (!propsFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + propsPath.toStdString());
    QJsonObject props = QJsonDocument::fromJson(propsFile.readAll()).object();
    propsFile.close();
    QJsonObject options = props.value(QStringLiteral("opt")).toObject();
    QJsonArray index = options.value(QStringLiteral("devicedb-index")).toArray();
    if (index.isEmpty())
        throw std::runtime_error(propsPath.toStdString() + " holds no devicedb-index");
    for (const norda::devicedbgen::ModuleSpec &module : modules) {
        const QString path = QStringLiteral("modules/") + module.name;
        if (!QDir().mkpath(root + u'/' + path + QStringLiteral("/module")))
            throw std::runtime_error("cannot make " + path.toStdString());
        writeModuleFile(root + u'/' + path + QStringLiteral("/module/view.xml"),
                        norda::devicedbgen::moduleViewDocument(module));
        index.append(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("part"), true},
                                 {QStringLiteral("name"), module.name}});
    }
    options.insert(QStringLiteral("devicedb-index"), index);
    props.insert(QStringLiteral("opt"), options);
    writeModuleFile(propsPath, QJsonDocument(props).toJson());
}

} // namespace lvx_test
