#include "devicedb/catalog/customdata.h"

#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace norda::config_toolkit::devicedb {

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;

#define LVX_CUSTOM_DATA_DEBUG() qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()

QString customDataText(const char *text)
{
    return QCoreApplication::translate("ZvCustomData", text);
}

// The characters of the paths an element under `prefix` forms: its element
// path, its keyed path and a lookup path per attribute other than the key.
qsizetype pathCharactersOf(const QString &prefix, QStringView element, QStringView key,
                           const QXmlStreamAttributes &attributes)
{
    // "/" before the element; '[@key="' and '"]' around the key; "/@"
    // before each attribute name.
    const qsizetype elementPath = prefix.size() + 1 + element.size();
    const qsizetype keyedPath = elementPath + 9 + key.size();
    qsizetype characters = elementPath + keyedPath;
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() != u"key")
            characters += keyedPath + 2 + attribute.qualifiedName().size();
    }
    return characters;
}

} // namespace

ZvCustomData readKeyedXmlElements(OutsideXmlReader &reader, const QString &prefix)
{
    // One entry per open keyed element: a stack rather than recursion, and
    // a depth limit, since the nesting is the file's to choose and every
    // level lengthens the paths below it.
    struct Level
    {
        QString prefix;
        // Levels are numbered as they open, so the levels opened since this
        // one are exactly those of its subtree read so far.
        quint64 serial = 0;
    };
    ZvCustomData data;
    // The level that last gave each lookup path: a key repeated within one
    // level's subtree is reported, one repeated under a repeated parent is
    // not (its parent's repetition already was).
    QHash<QString, quint64> lastLevelOfPath;
    quint64 nextSerial = 0;
    qsizetype pathCharacters = 0;
    std::vector<Level> levels;
    levels.push_back({prefix, nextSerial++});
    while (true) {
        if (!reader.readNextStartElement()) {
            // The current element ended, or the stream failed: either way
            // this level is complete.
            if (levels.size() == 1)
                break;
            levels.pop_back();
            continue;
        }
        if (levels.size() > qsizetype(customDataDepthLimit)) {
            reader.raiseError(customDataText("Custom data nests deeper than %1 levels.")
                                  .arg(QString::number(customDataDepthLimit)));
            continue;
        }
        const Level &level = levels.back();
        const QString element = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QLatin1String("key"))) {
            LVX_CUSTOM_DATA_DEBUG() << customDataText("Element '%1' did not have a 'key' attribute.").arg(element);
            reader.skipCurrentElement();
            continue;
        }
        const QStringView keyView = attributes.value(QLatin1String("key"));
        pathCharacters += pathCharactersOf(level.prefix, reader.name(), keyView, attributes);
        if (pathCharacters > customDataPathCharacterLimit) {
            reader.raiseError(customDataText("Custom data paths exceed %1 characters.")
                                  .arg(QString::number(customDataPathCharacterLimit)));
            continue;
        }
        const QString key = keyView.toString();
        const QString elementPath = QStringLiteral("%1/%2").arg(level.prefix, element);
        data.lists[elementPath].append(key);
        const QString keyedPath = QStringLiteral("%1[@%2=\"%3\"]").arg(elementPath, QStringLiteral("key"), key);
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QString name = attribute.qualifiedName().toString();
            if (name == u"key")
                continue;
            const QString lookupPath = QStringLiteral("%1/@%2").arg(keyedPath, name);
            const auto last = lastLevelOfPath.constFind(lookupPath);
            if (last != lastLevelOfPath.cend() && *last >= level.serial)
                LVX_CUSTOM_DATA_DEBUG() << customDataText("Multiple elements had the key %1.").arg(key);
            if (!data.values.contains(lookupPath))
                data.values.insert(lookupPath, attribute.value().toString());
            lastLevelOfPath.insert(lookupPath, level.serial);
        }
        levels.push_back({keyedPath, nextSerial++});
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
    // Custom data is a data file of the library, as its part files are.
    const queryapi::OutsideDocumentLimits partFileLimits = queryapi::OutsideDocumentLimits::partFile();
    for (const QString &path : files) {
        queryapi::RegularFile file(path);
        if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok()) {
            LVX_CUSTOM_DATA_DEBUG() << (opened.failure == queryapi::WholeFileRead::Failure::Open
                                            ? customDataText("Cannot open file '%1'.").arg(path)
                                            : opened.describe(path));
            continue;
        }
        varentek::lvx::shared_toolkit::ToolkitResult<QByteArray> contents =
            varentek::lvx::shared_toolkit::readDataFile(file, varentek::lvx::shared_toolkit::dataFileKey(),
                                                        partFileLimits[queryapi::OutsideCost::Bytes]);
        if (!contents.hasValue()) {
            LVX_CUSTOM_DATA_DEBUG() << contents.status().message();
            continue;
        }
        queryapi::OutsideDocumentBudget budget(path, partFileLimits);
        OutsideXmlReader reader(contents.takeValue(), budget);
        ZvCustomData fileData;
        const bool hasRoot = reader.readNextStartElement();
        if (hasRoot)
            fileData = readKeyedXmlElements(reader, QString());
        // What was read before an error is kept, unless the document was
        // refused as outside input; where it stopped is said.
        if (reader.refused())
            fileData = {};
        if (!hasRoot && !reader.refused()) {
            LVX_CUSTOM_DATA_DEBUG() << customDataText("File %1 had no contents.").arg(path);
        } else if (reader.hasError()) {
            LVX_CUSTOM_DATA_DEBUG() << QStringLiteral("%1(%2,%3): %4")
                                           .arg(path, QString::number(reader.lineNumber()),
                                                QString::number(reader.columnNumber()), reader.errorString());
        }
        reportCustomDataConflicts(accumulated, fileData);
        mergeCustomData(accumulated, fileData);
    }
    *this = std::move(accumulated);
}

} // namespace norda::config_toolkit::devicedb
