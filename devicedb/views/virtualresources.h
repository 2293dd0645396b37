#pragma once

#include "foundation/status.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {
struct ZvHwIpBlocks;
}

namespace viewstudio {

class ZvIpConnectivityMap;
class ZvStudioProfiles;
struct ZvIpConnectivity;

using ZvIpConnectivityPointer = std::shared_ptr<ZvIpConnectivity>;

// One step of a path to a resource that a device's data files do not hold:
// a chain link names something that exists (an IP block's description, a
// location inside the current entry); a virtual definition creates its
// entry below the current one. The operations may change the description
// the current entry points to. Definitions never change.
class IZvResourceDefinition
{
public:
    virtual ~IZvResourceDefinition();

    virtual bool isChainLink() const = 0;
    virtual QString resourceName(const ZvIpConnectivityMap &map) const = 0;
    // Against the view's own map, which nothing changes.
    virtual ZvStatus check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &current) const = 0;
    // Null when there is none.
    virtual ZvIpConnectivityPointer findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current) const = 0;
    // names and paths: the display names and paths of the group's entries so
    // far, the outermost first. Null for kinds that create nothing.
    virtual ZvIpConnectivityPointer createEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current,
                                                const QStringList &names, const QStringList &paths) const = 0;
    // True when the profiles were changed.
    virtual bool applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const = 0;
    // Whether the operations read the current entry, so that a group must
    // have reached one before this definition.
    virtual bool needsCurrentEntry() const { return false; }
};

using ZvResourceDefinitionGroup = QList<std::shared_ptr<const IZvResourceDefinition>>;
// Each group holds at least one definition.
using ZvResourceDefinitionGroups = QList<ZvResourceDefinitionGroup>;

// An IP block's description by SAS name and version.
class ZvResourceDefinitionIpBlock : public IZvResourceDefinition
{
public:
    ZvResourceDefinitionIpBlock(QString name, qint32 version);

    bool isChainLink() const override { return true; }
    QString resourceName(const ZvIpConnectivityMap &map) const override;
    ZvStatus check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer createEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current,
                                        const QStringList &names, const QStringList &paths) const override;
    bool applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const override;

private:
    QString m_name;
    qint32 m_version;
};

// A location inside the current entry, by type: an included description, or
// a block held in place, which is turned into a description of its own.
class ZvResourceDefinitionLocation : public IZvResourceDefinition
{
public:
    explicit ZvResourceDefinitionLocation(QString name);

    bool isChainLink() const override { return true; }
    QString resourceName(const ZvIpConnectivityMap &map) const override;
    ZvStatus check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer createEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current,
                                        const QStringList &names, const QStringList &paths) const override;
    bool applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const override;
    bool needsCurrentEntry() const override { return true; }

private:
    QString m_name;
};

// A location that exists only virtually, below the current entry.
class ZvVirtualResourceDefinitionLocation : public IZvResourceDefinition
{
public:
    struct Fields
    {
        QString name;
        // Templates that may name the ancestors' display names and paths.
        QString displayName;
        QString displayPath;
        qint32 count = 1;
        // A profile file name.
        std::optional<QString> profile;
        QStringList dependentBlocks;
        qint32 mode = 0;
        qint32 version = 1;
    };

    explicit ZvVirtualResourceDefinitionLocation(Fields fields);

    bool isChainLink() const override { return false; }
    QString resourceName(const ZvIpConnectivityMap &map) const override;
    ZvStatus check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer createEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current,
                                        const QStringList &names, const QStringList &paths) const override;
    bool applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const override;
    bool needsCurrentEntry() const override { return true; }

private:
    Fields m_fields;
};

// An IP block that exists only virtually, with its instances.
class ZvVirtualResourceDefinitionIpBlock : public IZvResourceDefinition
{
public:
    struct Fields
    {
        QString name;
        QString type;
        QString displayName;
        QString displayPath;
        qint32 count = 1;
        QStringList dependentBlocks;
        qint32 mode = 0;
        qint32 version = 1;
    };

    explicit ZvVirtualResourceDefinitionIpBlock(Fields fields);

    bool isChainLink() const override { return false; }
    QString resourceName(const ZvIpConnectivityMap &map) const override;
    ZvStatus check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current) const override;
    ZvIpConnectivityPointer createEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &current,
                                        const QStringList &names, const QStringList &paths) const override;
    bool applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const override;

    // Adds the instances from the number already held up to count - 1,
    // each with the variables as its parameters.
    void addToIpBlocks(viewhobto::ZvHwIpBlocks &ipBlocks, const QHash<QString, qint32> &variables) const;

private:
    Fields m_fields;
};

// "<current entry's SAS name>;<name>".
QString childConnectivityName(const ZvIpConnectivity &current, const QString &name);
// "`${calcWireWidth("<wire>")}`", the wire's own placeholders spliced into
// the quoted text.
QString wireWidthText(const QString &wire);
// Bare "$idx" and "$inst" made explicit, then every "$idx{n}" moved out by
// shift levels.
QString shiftRepeatIndices(const QString &text, quint32 shift);
// "$display_name{d}" and "$display_path{d}" replaced by the name and path of
// the entry d levels up (1 the current entry), their own repeat indices
// moved out by d.
QString expandAncestorPlaceholders(const QString &text, const QStringList &names, const QStringList &paths);

} // namespace viewstudio

} // namespace norda::config_toolkit::devicedb
