#pragma once

#include "foundation/libraryinfo.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"
#include "foundation/version.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace norda::config_toolkit {

// Where the tools of the environment are.
class IZvToolsPathUtils
{
public:
    virtual ZvResultOrError<QDir> findTool(const QString &toolId) const = 0;
    virtual ZvResultOrError<QString> findToolExecutable(const QString &programId) const = 0;
    virtual ~IZvToolsPathUtils() = default;
};

// The device-support libraries in use: their content folders, versions and
// files.
class IZvLocalPathUtils : public IZvToolsPathUtils
{
public:
    virtual int pathsAreDefault() const = 0;
    virtual QStringList libraryLabels() const = 0;
    virtual const QStringList &libraryPaths() const = 0;
    virtual const ZvLibraryInfo::EntryList &entriesOfKind(int kind) const = 0;
    virtual ZvVersion newestVersionOfKind(int kind, const ZvVersion &start) const = 0;
    virtual void forEachFileOfKind(int kind, const QStringList &extensions,
                                   const std::function<void(const QFileInfo &)> &function) const = 0;
    virtual ZvStatus checkOlderContent() const = 0;
    virtual ZvStatus checkNewerContent() const = 0;
};

// The libraries of one LibraryInfo, and the tools through the environment.
class ZvPathUtils : public IZvLocalPathUtils
{
public:
    using LibraryInfo = ZvLibraryInfo;

    explicit ZvPathUtils(LibraryInfo &&info);
    ZvPathUtils(const ZvPathUtils &) = delete;
    ZvPathUtils &operator=(const ZvPathUtils &) = delete;

    ZvResultOrError<QDir> findTool(const QString &toolId) const override;
    ZvResultOrError<QString> findToolExecutable(const QString &programId) const override;

    int pathsAreDefault() const override;
    QStringList libraryLabels() const override;
    const QStringList &libraryPaths() const override;
    const ZvLibraryInfo::EntryList &entriesOfKind(int kind) const override;
    // The newest folder version among entriesOfKind, or the start when none
    // is newer.
    ZvVersion newestVersionOfKind(int kind, const ZvVersion &start) const override;
    void forEachFileOfKind(int kind, const QStringList &extensions,
                           const std::function<void(const QFileInfo &)> &function) const override;
    // Kinds 1, 2, 4 and 5; module folders carry no version of their own.
    ZvStatus checkOlderContent() const override;
    ZvStatus checkNewerContent() const override;

private:
    LibraryInfo m_info;
};

// The absolute paths of the license header templates that the loaded
// application's assets name for generated code. An asset whose template is
// empty, missing or unreadable adds none; each of its errors goes to the
// development log.
QSet<QString> codegenLicenseTemplateFiles();

} // namespace norda::config_toolkit
