#pragma once

#include "devicedb/views/partslot.h"
#include "foundation/resultorerror.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

class ZvModulePinPackage;

namespace viewhobto {
struct ZvHwPins;
}

namespace viewstudio {
struct ZvHwModulePinPackage;
}

// The module pin packages a view has made from the module package files its
// view.xml lists, by package name. A package is kept once made, and so is a
// file that fails to read; a file whose inner package the pins lack is kept
// out, so the next request reads it again.
class ZvModulePinPackageStore
{
public:
    ZvModulePinPackageStore();
    ZvModulePinPackageStore(const ZvModulePinPackageStore &) = delete;
    ZvModulePinPackageStore &operator=(const ZvModulePinPackageStore &) = delete;
    ~ZvModulePinPackageStore();

    // files: package name -> module package file, as view.xml gives them.
    // pins is asked only after a file has been read, and may give null.
    ZvPartFileState<ZvModulePinPackage> request(const QString &packageName,
                                                const std::optional<QMap<QString, QString>> &files,
                                                const std::function<const viewhobto::ZvHwPins *()> &pins);

private:
    // Every module package file read: the pin packages point into them.
    QList<std::shared_ptr<viewstudio::ZvHwModulePinPackage>> m_files;
    QMap<QString, ZvResultOrError<std::shared_ptr<ZvModulePinPackage>>> m_packages;
};

} // namespace norda::config_toolkit::devicedb
