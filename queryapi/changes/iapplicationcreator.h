#pragma once

#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class AppItem;
class BspItem;

// How an application's make data describe it: 0 not determined, 1 without
// LVX_TYPE, 2 with LVX_TYPE.
enum AppStructure : qint32 { AppStructureUnknown = 0, AppStructureUntyped = 1, AppStructureTyped = 2 };

// Makes a new application from a template and a board; one creation at a
// time. Made by the environment (createApplicationCreator).
class IApplicationCreator : public QObject
{
    Q_OBJECT

public:
    IApplicationCreator() = default;

    // The application goes to `parentDir`/`appName`; every project gets the
    // board (under `bspName` when given) and `sdkIdentity`. False when the
    // creation is refused or its template cannot be had; otherwise true
    // (asynchronous, the end comes as applicationCreated) or the result.
    virtual bool createApplication(const QDir &templateDir, const QDir &bspDir, const QDir &parentDir,
                                   const QString &appName, const QString &bspName,
                                   const std::optional<SdkIdentity> &sdkIdentity) = 0;
    virtual bool createApplication(const std::shared_ptr<const AppItem> &appItem, const QDir &bspDir,
                                   const QDir &parentDir, const QString &appName, const QString &bspName,
                                   const std::optional<SdkIdentity> &sdkIdentity) = 0;
    virtual bool createApplication(const QDir &templateDir, const std::shared_ptr<const BspItem> &bspItem,
                                   const QDir &parentDir, const QString &appName, const QString &bspName,
                                   const std::optional<SdkIdentity> &sdkIdentity) = 0;
    virtual bool createApplication(const std::shared_ptr<const AppItem> &appItem,
                                   const std::shared_ptr<const BspItem> &bspItem, const QDir &parentDir,
                                   const QString &appName, const QString &bspName,
                                   const std::optional<SdkIdentity> &sdkIdentity) = 0;
    // Reads the structure of the application in `dir`; the answer comes as
    // appStructureReady unless this returns false.
    virtual bool requestAppStructure(const QDir &dir) = 0;

signals:
    void applicationCreated(bool success);
    void streamStdout(const QString &msg);
    void streamStderr(const QString &msg);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    void appStructureReady(bool success, varentek::lvx::lvxqueryapi::AppStructure appStructure);
};

} // namespace varentek::lvx::lvxqueryapi
