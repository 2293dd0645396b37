#include "devicedb/catalog/customdata.h"

#include "toolkit/datafilereader.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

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
    // One set per open keyed element, merged into its parent's when the
    // element ends: a stack rather than recursion, since the nesting depth
    // is the file's to choose.
    struct Level
    {
        ZvCustomData data;
        QString prefix;
    };
    std::vector<Level> levels;
    levels.push_back({{}, prefix});
    while (true) {
        if (!reader.readNextStartElement()) {
            // The current element ended, or the stream failed: either way
            // this level is complete.
            if (levels.size() == 1)
                break;
            Level done = std::move(levels.back());
            levels.pop_back();
            mergeCustomData(levels.back().data, done.data);
            continue;
        }
        Level &level = levels.back();
        const QString element = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QLatin1String("key"))) {
            LVX_CUSTOM_DATA_DEBUG() << customDataText("Element '%1' did not have a 'key' attribute.").arg(element);
            reader.skipCurrentElement();
            continue;
        }
        const QString key = attributes.value(QLatin1String("key")).toString();
        const QString elementPath = QStringLiteral("%1/%2").arg(level.prefix, element);
        level.data.lists[elementPath].append(key);
        const QString keyedPath = QStringLiteral("%1[@%2=\"%3\"]").arg(elementPath, QStringLiteral("key"), key);
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QString name = attribute.qualifiedName().toString();
            if (name == u"key")
                continue;
            const QString lookupPath = QStringLiteral("%1/@%2").arg(keyedPath, name);
            if (level.data.values.contains(lookupPath))
                LVX_CUSTOM_DATA_DEBUG() << customDataText("Multiple elements had the key %1.").arg(key);
            else
                level.data.values.insert(lookupPath, attribute.value().toString());
        }
        levels.push_back({{}, keyedPath});
    }
    return std::move(levels.front().data);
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
