#include "devicedb/catalog/customdata.h"

#include "toolkit/datafilereader.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <utility>

namespace norda::config_toolkit::devicedb {

namespace {

#define LVX_CUSTOM_DATA_DEBUG() qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()

QString customDataText(const char *text)
{
    return QCoreApplication::translate("ZvCustomData", text);
}

} // namespace

ZvCustomData readKeyedXmlElements(QXmlStreamReader &reader, const QString &prefix)
{
    ZvCustomData data;
    while (reader.readNextStartElement()) {
        const QString element = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QLatin1String("key"))) {
            LVX_CUSTOM_DATA_DEBUG() << customDataText("Element '%1' did not have a 'key' attribute.").arg(element);
            reader.skipCurrentElement();
            continue;
        }
        const QString key = attributes.value(QLatin1String("key")).toString();
        const QString elementPath = QStringLiteral("%1/%2").arg(prefix, element);
        data.lists[elementPath].append(key);
        const QString keyedPath = QStringLiteral("%1[@%2=\"%3\"]").arg(elementPath, QStringLiteral("key"), key);
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QString name = attribute.qualifiedName().toString();
            if (name == u"key")
                continue;
            const QString lookupPath = QStringLiteral("%1/@%2").arg(keyedPath, name);
            if (data.values.contains(lookupPath))
                LVX_CUSTOM_DATA_DEBUG() << customDataText("Multiple elements had the key %1.").arg(key);
            else
                data.values.insert(lookupPath, attribute.value().toString());
        }
        mergeCustomData(data, readKeyedXmlElements(reader, keyedPath));
    }
    return data;
}

void mergeCustomData(ZvCustomData &target, const ZvCustomData &source)
{
    for (auto it = source.values.cbegin(); it != source.values.cend(); ++it) {
        if (!target.values.contains(it.key()))
            target.values.insert(it.key(), it.value());
    }
    for (auto it = source.lists.cbegin(); it != source.lists.cend(); ++it)
        target.lists[it.key()].append(it.value());
}

void reportCustomDataConflicts(const ZvCustomData &target, const ZvCustomData &source)
{
    for (auto it = source.values.cbegin(); it != source.values.cend(); ++it) {
        if (target.values.contains(it.key())) {
            LVX_CUSTOM_DATA_DEBUG()
                << customDataText("Multiple entries found in incompatible locations with lookup string '%1'.")
                       .arg(it.key());
        }
    }
}

void ZvCustomData::readCustomDataFiles(const QStringList &files)
{
    ZvCustomData accumulated;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LVX_CUSTOM_DATA_DEBUG() << customDataText("Cannot open file '%1'.").arg(path);
            continue;
        }
        varentek::lvx::shared_toolkit::ToolkitResult<QByteArray> contents =
            varentek::lvx::shared_toolkit::readDataFile(file);
        if (!contents.hasValue()) {
            LVX_CUSTOM_DATA_DEBUG() << contents.status().message();
            continue;
        }
        QXmlStreamReader reader(contents.takeValue());
        ZvCustomData fileData;
        if (!reader.readNextStartElement())
            LVX_CUSTOM_DATA_DEBUG() << customDataText("File %1 had no contents.").arg(path);
        else
            fileData = readKeyedXmlElements(reader, QString());
        reportCustomDataConflicts(accumulated, fileData);
        mergeCustomData(accumulated, fileData);
    }
    *this = std::move(accumulated);
}

} // namespace norda::config_toolkit::devicedb
