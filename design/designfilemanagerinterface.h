#pragma once

#include "design/locationrecord.h"
#include "gui/shellwidgets/filemanager.h"

#include <QString>

#include <set>

namespace norda::config_toolkit {

namespace devicedb {
class ZvDcCatalog;
}
class ZvDesignFileUserPrompts;

// How the driver, the device modifiers, the undo commands and the shell use
// the design-file manager.
class ILvxDesignFileManager : public ZvFileManager
{
    Q_OBJECT

public:
    using ZvFileManager::ZvFileManager;
    ~ILvxDesignFileManager() override;

    // An empty record for an id that names no device of the design.
    virtual ZvLocationRecord getMemoryLocation(const QString &deviceId) = 0;
    // The open design's catalog; null while no design is open.
    virtual devicedb::ZvDcCatalog *catalog() = 0;
    virtual ZvDesignFileUserPrompts *prompts() = 0;

signals:
    void locationChanged(const QString &deviceId, const std::set<QString> &ids);
};

} // namespace norda::config_toolkit
