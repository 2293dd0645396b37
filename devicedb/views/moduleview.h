#pragma once

#include "devicedb/catalog/dcpart.h"
#include "devicedb/views/studioviewdata.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace varentek::lvx::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace norda::config_toolkit::devicedb {

class ZvModulePinPackage;

namespace viewstudio {
struct ZvHwModulePinPackage;
}

namespace viewhobto {
class ZvHwPinPackage;
struct ZvHwPins;
} // namespace viewhobto

namespace viewmodule {

using ZvTypesMap = QMap<QString, QStringList>;
using ZvTextMap = QMap<QString, QString>;
using ZvDefinesMap = QMap<QString, viewstudio::ZvDeviceDefine>;

// One pin of the module's outer package.
struct ZvModuleExternalPin
{
    QString name;
    QString position;
    QString displayPosition;
    QString moduleConnection;

    friend bool operator==(const ZvModuleExternalPin &, const ZvModuleExternalPin &) = default;
};

// A device inside a module, as the catalog, the module and the component's
// device see it.
class ZvModuleComponent
{
public:
    QString name;
    QString partNumber;
    // The module's name when the component was read.
    QString moduleName;
    ZvDcParameters parameters;
    ZvTypesMap deviceComponents;
    ZvDefinesMap deviceDefines;
    ZvTypesMap deviceCapabilities;
    ZvTypesMap deviceFeatures;
    // The module's outer package over this component's inner pins.
    std::shared_ptr<viewstudio::ZvHwModulePinPackage> modulePackage;
    // The module's package over the inner device's package record and pads,
    // made on the first call and kept; both must outlive the component.
    const ZvModulePinPackage &modulePinPackage(const viewhobto::ZvHwPinPackage &innerPackage,
                                               const viewhobto::ZvHwPins &pins) const;

    // Each replaces the member with a copy; parameter names that differ only
    // in case are one, the first spelling kept, and the exposed keys go.
    void setParameters(const QMap<QString, QString> &values);
    void setDeviceComponents(const ZvTypesMap &map) { deviceComponents = map; }
    void setDeviceDefines(const ZvDefinesMap &map) { deviceDefines = map; }
    void setDeviceCapabilities(const ZvTypesMap &map) { deviceCapabilities = map; }
    void setDeviceFeatures(const ZvTypesMap &map) { deviceFeatures = map; }

private:
    // Made by modulePinPackage, which its device calls through a const
    // component.
    mutable std::shared_ptr<ZvModulePinPackage> m_modulePinPackage;
};

// ":/dtd/zvmoduleview_v1.xsd".
const QString &moduleViewSchemaPath();
// The module view schema alone. Main thread only.
varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet &moduleViewSchemaSet();

// The description of a module from its module view folder: its package, its
// components and what applies to all of them. view.xml is read once, on the
// first request for any of it; problems are logged and what was read
// before them stays. A file without a start element, or a Module whose
// layout is not a layout key, makes that first request throw
// XmlParseException; the view stays read.
class ZvModuleView
{
public:
    ZvModuleView(QString viewFolder, ZvModuleView *parent, bool validate);
    ZvModuleView(const ZvModuleView &) = delete;
    ZvModuleView &operator=(const ZvModuleView &) = delete;
    ~ZvModuleView();

    const QString &viewFolder() const { return m_viewFolder; }
    ZvModuleView *parentView() const { return m_parent; }

    const QString &moduleName();
    const QList<ZvModuleComponent> &components();
    const ZvTextMap &parameters();
    const ZvTypesMap &deviceComponents();
    const ZvDefinesMap &deviceDefines();
    const ZvTypesMap &deviceCapabilities();
    const ZvTypesMap &deviceFeatures();

private:
    void load();
    void readSections(OutsideXmlReader &reader);
    void readModule(OutsideXmlReader &reader);
    void readComponent(OutsideXmlReader &reader);
    void readParameters(OutsideXmlReader &reader);
    // DevComp, DevCap and Feature: the last element of a name wins.
    void readTypedNames(OutsideXmlReader &reader, QStringView childName, ZvTypesMap &member);
    void readDeviceDefines(OutsideXmlReader &reader);

    QString m_viewFolder;
    ZvModuleView *m_parent;
    bool m_validate;
    bool m_loaded = false;

    QString m_moduleName;
    QString m_packageName;
    qint32 m_layout = 0;
    qint32 m_x = 0;
    qint32 m_y = 0;
    QMap<QString, ZvModuleExternalPin> m_externalPins;
    std::set<QString> m_internalPins;
    QList<ZvModuleComponent> m_components;
    ZvTextMap m_parameters;
    ZvTypesMap m_deviceComponents;
    ZvDefinesMap m_deviceDefines;
    ZvTypesMap m_deviceCapabilities;
    ZvTypesMap m_deviceFeatures;
};

// The part's module view (a "module" or "module_1.x" folder holding a
// view.xml), or null.
std::unique_ptr<ZvModuleView> makeModuleView(const QString &partFolder, ZvModuleView *parent, bool validate);

} // namespace viewmodule

} // namespace norda::config_toolkit::devicedb
