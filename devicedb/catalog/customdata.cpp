#include "devicedb/catalog/customdata.h"

#include "devicedb/readers/partfileset.h"
#include "queryapi/fileidentity.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>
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

// Why `path` and the custom data files after it are not read; empty while
// they may be.
QString setExhaustion(const ZvPartFileSetBudget &set, qsizetype pathCharacters, const QString &path)
{
    if (set.filesSpent()) {
        return customDataText("Custom data file '%1' and the files after it were not read: one view's custom data "
                              "is at most %2 files.")
            .arg(path, QString::number(set.mostFiles()));
    }
    if (const std::optional<queryapi::OutsideCost> cost = set.spentCost()) {
        return customDataText("Custom data file '%1' and the files after it were not read: one view's custom data "
                              "files together hold more than %2 %3, the most one part file may.")
            .arg(path, QString::number(set.limit(*cost)), queryapi::outsideCostName(*cost));
    }
    if (pathCharacters > customDataPathCharacterLimit) {
        return customDataText("Custom data file '%1' and the files after it were not read: one view's custom data "
                              "files together form paths of more than %2 characters.")
            .arg(path, QString::number(customDataPathCharacterLimit));
    }
    return {};
}

} // namespace

ZvCustomData readKeyedXmlElements(OutsideXmlReader &reader, const QString &prefix)
{
    qsizetype pathCharacters = 0;
    return readKeyedXmlElements(reader, prefix, pathCharacters);
}

ZvCustomData readKeyedXmlElements(OutsideXmlReader &reader, const QString &prefix, qsizetype &pathCharacters)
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
    // Custom data files are data files of the library, as its part files
    // are; those of one view together may hold what one part file may, or a
    // view naming many (or one many times) would cost as many part files.
    ZvPartFileSetBudget set(mostCustomDataFiles);
    qsizetype pathCharacters = 0;
    // Files by identity: "a.xml", "./a.xml" and a link to it are one file.
    QSet<queryapi::FileIdentity> read;
    for (const QString &path : files) {
        const std::optional<queryapi::FileIdentity> identity = queryapi::fileIdentity(path);
        if (identity && read.contains(*identity))
            continue;
        if (const QString exhaustion = setExhaustion(set, pathCharacters, path); !exhaustion.isEmpty()) {
            LVX_CUSTOM_DATA_DEBUG() << exhaustion;
            break;
        }
        if (identity)
            read.insert(*identity);
        queryapi::OutsideDocumentBudget budget = set.fileBudget(path);
        queryapi::RegularFile file(path);
        if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok()) {
            set.add(budget, 0);
            LVX_CUSTOM_DATA_DEBUG() << (opened.failure == queryapi::WholeFileRead::Failure::Open
                                            ? customDataText("Cannot open file '%1'.").arg(path)
                                            : opened.describe(path));
            continue;
        }
        const qint64 mostBytes = budget.limit(queryapi::OutsideCost::Bytes);
        bool tooLarge = false;
        varentek::lvx::shared_toolkit::ToolkitResult<QByteArray> contents = varentek::lvx::shared_toolkit::readDataFile(
            file, varentek::lvx::shared_toolkit::dataFileKey(), mostBytes, &tooLarge);
        if (!contents.hasValue()) {
            set.add(budget, tooLarge ? mostBytes + 1 : 0);
            LVX_CUSTOM_DATA_DEBUG() << contents.status().message();
            continue;
        }
        const qint64 documentBytes = contents.value().size();
        OutsideXmlReader reader(contents.takeValue(), budget);
        ZvCustomData fileData;
        const bool hasRoot = reader.readNextStartElement();
        if (hasRoot)
            fileData = readKeyedXmlElements(reader, QString(), pathCharacters);
        set.add(budget, documentBytes);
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
