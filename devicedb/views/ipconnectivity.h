#pragma once

#include "devicedb/readers/dcenums.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace norda::config_toolkit::devicedb::viewstudio {

// How the signals of one kind of IP block are wired inside a device. Texts
// keep the file's attribute texts; widths, counts and validity conditions may
// be expressions, evaluated by the users of the model.

struct ZvIpConnectivityRegister
{
    QString name;
    QString mask;
    bool routeEnable = false;
};

struct ZvIpConnectivityPort
{
    QString name;
    QString displayName;
    QString width;
    ZvDcDirection direction = ZvDcDirection::INPUT;
    ZvDcSignalType signalType = ZvDcSignalType::ANALOG;
    bool routable = false;
    QString inputWire;
    QString outputWire;
    quint32 cost = 50;
    QString usageGroup;
};

struct ZvIpConnectivityWire
{
    QString name;
    QString width;
    quint32 cost = 1;
};

struct ZvIpConnectivityDefine
{
    QString name;
    QString value;
    QString generateCode;
    QString count = QStringLiteral("1");
};

// An input or output arm of a multiplexer.
struct ZvIpConnectivityMuxTerminal
{
    QString name;
    std::optional<QString> count;
    QString wire;
    QString value;
    // The register attribute ("register" is a keyword).
    QString registerName;
    QString shift;
    QString mask;
    QString generateCode = QStringLiteral("true");
    QString define;
    std::vector<ZvIpConnectivityDefine> defines;
};

struct ZvIpConnectivityMux
{
    QString name;
    QString count;
    QString capacity;
    ZvDcSignalType signalType = ZvDcSignalType::ANALOG;
    bool bidirectional = false;
    bool physical = true;
    std::vector<ZvIpConnectivityMuxTerminal> inputs;
    std::vector<ZvIpConnectivityMuxTerminal> outputs;
    quint32 cost = 50;
    QString usageGroup;
};

struct ZvIpConnectivityRole
{
    QString name;
    QString valid;
};

struct ZvIpConnectivitySwitchControl
{
    QString type;
    QString signal;
    QString valid;
    QString count;
    std::vector<ZvIpConnectivityRole> roles;
};

struct ZvIpConnectivitySwitchRegister
{
    QString name;
    QString mask;
    QString generateCode;
    QString count;
};

struct ZvIpConnectivitySwitch
{
    QString name;
    QString inputWire;
    QString outputWire;
    ZvDcSignalType signalType = ZvDcSignalType::ANALOG;
    QString count = QStringLiteral("1");
    std::vector<ZvIpConnectivitySwitchControl> controls;
    std::vector<ZvIpConnectivitySwitchRegister> registers;
    std::vector<ZvIpConnectivityDefine> defines;
    quint32 cost = 50;
};

struct ZvIpConnectivityVariable
{
    QString name;
    QString value;
    bool exportToLookup = false;
};

struct ZvIpConnectivityTerm
{
    QString name;
    QString displayName;
    QString wire;
    ZvDcDirection direction = ZvDcDirection::INPUT;
    ZvDcSignalType signalType = ZvDcSignalType::ANALOG;
    QString valid = QStringLiteral("true");
};

// A block described in place inside its description.
struct ZvIpConnectivityBlock
{
    QString type;
    QString displayName;
    QString displayPath;
    QString count;
    std::vector<ZvIpConnectivityTerm> terms;
    QStringList dependentBlocks;
    QString requiredState = QStringLiteral("NONE");
    QString valid = QStringLiteral("true");
    std::vector<ZvIpConnectivityVariable> variables;
    qint32 mode = 0;
};

// Where a wire of the including description reaches the included one.
struct ZvIpConnectivityConnection
{
    QString refPort;
    QString valid = QStringLiteral("true");
};

// Another description, by name and exact version, taken into this one.
struct ZvIpConnectivityInclude
{
    ZvIpConnectivityInclude() = default;
    ZvIpConnectivityInclude(QString refName, qint32 refVer, bool subBlock, QString count,
                            QHash<QString, ZvIpConnectivityConnection> connections,
                            std::vector<ZvIpConnectivityVariable> variables);

    QString refName;
    qint32 refVer = 0;
    bool subBlock = false;
    QString count;
    // By the including description's wire.
    QHash<QString, ZvIpConnectivityConnection> connections;
    std::vector<ZvIpConnectivityVariable> variables;
};

// One IP block's description, keyed by its SAS name and version.
struct ZvIpConnectivity
{
    ZvIpConnectivity(QString type, QString displayName, QString displayPath, QString sasName, qint32 sasVersion,
                     std::vector<ZvIpConnectivityRegister> registers, std::vector<ZvIpConnectivityPort> ports,
                     std::vector<ZvIpConnectivityWire> wires, std::vector<ZvIpConnectivityMux> muxes,
                     std::vector<ZvIpConnectivitySwitch> switches, std::vector<ZvIpConnectivityBlock> blocks,
                     std::vector<ZvIpConnectivityInclude> includes, QString requiredState,
                     std::vector<ZvIpConnectivityVariable> variables, QStringList dependentBlocks, qint32 mode);

    QString type;
    QString displayName;
    QString displayPath;
    QString sasName;
    qint32 sasVersion = 0;
    std::vector<ZvIpConnectivityRegister> registers;
    std::vector<ZvIpConnectivityPort> ports;
    std::vector<ZvIpConnectivityWire> wires;
    std::vector<ZvIpConnectivityMux> muxes;
    std::vector<ZvIpConnectivitySwitch> switches;
    std::vector<ZvIpConnectivityBlock> blocks;
    std::vector<ZvIpConnectivityInclude> includes;
    QString requiredState;
    std::vector<ZvIpConnectivityVariable> variables;
    QStringList dependentBlocks;
    // 0 for descriptions read from a file.
    qint32 mode = 0;
};

// Descriptions by SAS name, then SAS version.
class ZvIpConnectivityMap
{
public:
    using Versions = QHash<qint32, std::shared_ptr<ZvIpConnectivity>>;

    // Null when the name, or that version of it, is not held.
    std::shared_ptr<ZvIpConnectivity> find(const QString &name, qint32 version) const;
    // Keeps a description already held under the same name and version;
    // false then.
    bool insertIfAbsent(std::shared_ptr<ZvIpConnectivity> description);
    // Replaces a description held under the same name and version.
    void insertOrReplace(std::shared_ptr<ZvIpConnectivity> description);

    const QHash<QString, Versions> &descriptions() const { return m_descriptions; }
    bool isEmpty() const { return m_descriptions.isEmpty(); }

private:
    QHash<QString, Versions> m_descriptions;
};

} // namespace norda::config_toolkit::devicedb::viewstudio
