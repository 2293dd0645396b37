#pragma once

#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/capabilitydefinition.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/operatingmode.h"
#include "queryapi/version.h"

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppGroup;
class AppItem;
class BspGroup;
class ISettings;
class LibGroup;
class LibItem;
struct ManifestKindWords;

// One dependency of a dependencies manifest; the depender key is shared by
// all pairs of one depender version.
struct DependencyPair
{
    ItemKeyPtr depender;
    ItemKeyPtr dependee;
};

// Reads an item manifest (root apps, boards or middleware) into groups with
// their items, or a dependencies manifest into dependency pairs. A problem
// costs the smallest unit that holds it (a version, a group, a depender
// version) and the rest is read; parse() is false after any such loss.
class ManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    // Codes of readDefaultLocation().
    enum DefaultLocation : int { NoLocation = 0, SharedLocation = 1, LocalLocation = 2 };

    ManifestParser(Logger &logger, const QUrl &url, const QByteArray &data, qint32 precedence,
                   const CapabilityDefinitions &capabilities, const ManifestSource &source,
                   OperatingMode operatingMode, std::shared_ptr<ISettings> settings);
    ~ManifestParser() override;

    bool parse() override;

    const QList<ManifestGroupPtr> &groups() const { return m_groups; }
    const QList<DependencyPair> &dependencies() const { return m_dependencies; }
    // Versions left out because they list flow version 1 only.
    const QSet<ItemKeyPair> &skippedFlowVersion1Items() const { return m_skippedFlowVersion1Items; }

    bool processAppManifest(const QDomElement &root, OperatingMode mode);
    bool processBspManifest(const QDomElement &root, OperatingMode mode);
    bool processLibManifest(const QDomElement &root, OperatingMode mode);
    bool processDependencyManifest(const QDomElement &root);

    // The field readers. Those that may throw std::runtime_error
    // (readField of a required field, readCommit, readChips) add their
    // finding first; parse() catches every throw.
    QString readField(const QDomElement &parent, const QString &name, bool required);
    QString readCommit(const QDomElement &version, const QString &label);
    BoardChips readChips(const QDomElement &board, const QString &id);
    // 1.0 with an ERROR when the text is no version.
    Version readVersionAttribute(const QDomElement &element, const QString &name,
                                 const QString &defaultText);
    // readVersionAttribute() cut to major.minor.
    Version readToolsVersion(const QDomElement &element, const QString &name,
                             const QString &defaultText);
    QList<qint32> readFlowVersions(const QDomElement &element, const QString &name);
    QStringList readListAttribute(const QDomElement &element, const QString &name);
    bool readBoolAttribute(const QDomElement &element, const QString &name);
    int readDefaultLocation(const QDomElement &element, const QString &name,
                            const QString &defaultText);
    int readLibraryType(const QDomElement &element, const QString &name,
                        const QString &defaultText);
    int readSourceKind(const QDomElement &element, const QString &childName,
                       const QString &attributeName, const QString &defaultText);
    // Reports the element's own attributes and direct children that the
    // format does not know; true when there were any.
    bool reportUnknownContent(const QDomElement &element);

    static bool isKnownElement(const QString &childName, const QString &parentName);
    static bool isKnownAttribute(const QString &name);

private:
    // The item readers read everything after the version's `num`, which the
    // caller reads first so that a failure can name it.
    using GroupReader = ManifestGroupPtr (ManifestParser::*)(const QDomElement &, QString &);
    using ItemReader = ManifestItemPtr (ManifestParser::*)(const QDomElement &,
                                                           const ManifestGroupPtr &,
                                                           const QString &num, OperatingMode);

    bool processItemManifest(const QDomElement &root, const ManifestKindWords &words,
                             GroupReader readGroup, ItemReader readItem, OperatingMode mode);
    ManifestGroupPtr readAppGroup(const QDomElement &element, QString &id);
    ManifestGroupPtr readBspGroup(const QDomElement &element, QString &id);
    ManifestGroupPtr readLibGroup(const QDomElement &element, QString &id);
    ManifestItemPtr parseAppItem(const QDomElement &version, const ManifestGroupPtr &group,
                                 const QString &num, OperatingMode mode);
    ManifestItemPtr parseBspItem(const QDomElement &version, const ManifestGroupPtr &group,
                                 const QString &num, OperatingMode mode);
    ManifestItemPtr parseLibItem(const QDomElement &version, const ManifestGroupPtr &group,
                                 const QString &num, OperatingMode mode);
    // The manifest's source, or in local-content mode when `readOwn` the
    // version's own `source` element.
    ManifestSource itemSource(const QDomElement &version, bool readOwn, OperatingMode mode);
    // `commits`: those of the group's items so far, so that a group of many
    // versions is not searched again for each.
    void addItemUnlessDuplicate(const ManifestItemPtr &item, ManifestGroup &group, QSet<QString> &commits);
    void discardEmptyGroup(const ManifestGroup &group, const QList<QList<qint32>> &flowVersions);
    static bool allFlowVersion1Only(const QList<QList<qint32>> &flowVersions);
    void checkCapabilityTokens(const ManifestGroup &group, int line);
    // Charges the parse's budget with the tokens of the capability texts an
    // item is about to read; false when the budget refuses the manifest.
    bool chargeCapabilityTokens(const QStringList &texts);
    // A refused manifest gives nothing: its groups and pairs are dropped and
    // the refusal, naming the manifest and the limit, is its finding.
    void dropRefusedManifest();
    void logError(const QString &text);

    QList<ManifestGroupPtr> m_groups;
    QList<DependencyPair> m_dependencies;
    qint32 m_precedence;
    CapabilityDefinitions m_capabilities;
    QSet<ItemKeyPair> m_skippedFlowVersion1Items;
    int m_currentLine = 0;
    ManifestSource m_manifestSource;
    OperatingMode m_operatingMode;
    std::shared_ptr<ISettings> m_settings;
};

} // namespace varentek::lvx::lvxqueryapi
