// Loading a board support folder and finding its design files.

#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/bsp/bspcopy.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"

#include <QFile>
#include <QFileInfo>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

namespace {

// nameTest demands this prefix and both loaders strip it by its length, so the check has to come
// before the name is cut.
const QString targetPrefix = QStringLiteral("TARGET_");
const QString propsFileName = QStringLiteral("props.json");

} // namespace

bool BSPDataModel::nameTest(const QString &name)
{
    if (name.startsWith(targetPrefix))
        return true;
    addError(text("BSP directory name %1 did not begin with %2").arg(name, targetPrefix));
    return false;
}

// The order of the steps carries data. The scan sets m_dependencies and props.json yields
// m_depsDir, both of which importBoardAsset hands on, and the make file has to be parsed before
// mpnList can name the devices for the design search.
bool BSPDataModel::loadBsp(const QDir &directory, const QString &assetName, const QString &assetVersion,
                           BspMakefileFixup fixup)
{
    reset();
    const QString name = directory.dirName();
    if (!nameTest(name))
        return false;
    m_bspDir = directory;
    // The prefix has seven characters, so TARGET_demo gives the board name demo.
    m_bspName = name.mid(targetPrefix.size());

    AssetRequestList requests;
    if (!scanLvxxFiles(m_bspDir, requests, *m_errors))
        return false;
    m_dependencies = requests;

    // Checked apart from the read below so that a missing props.json, or a folder of that name, is
    // reported as an old format.
    if (!QFileInfo(m_bspDir.absoluteFilePath(propsFileName)).isFile()) {
        addError(text("This BSP appears to be in an unsupported older format."));
        return false;
    }
    if (!m_bspJson.read(m_bspDir.absoluteFilePath(propsFileName)) || !m_bspJson.depsDir(m_depsDir))
        return false;
    // The import needs both a name and a version; with either one empty it is skipped and the load
    // goes on.
    if (!assetName.isEmpty() && !assetVersion.isEmpty() && !importBoardAsset(assetName, assetVersion))
        return false;
    if (!parseMakefile(true, fixup))
        return false;
    return findDesignFiles(mpnList());
}

// Brings the dependencies in props.json in line with the request files found in the board folder.
// Unlike loadBsp it accepts a make file without requiring a device.
bool BSPDataModel::syncPropsDependencies(const QString &bspPath)
{
    m_bspDir = QDir(bspPath);
    const QString name = m_bspDir.dirName();
    if (!nameTest(name))
        return false;
    m_bspName = name.mid(targetPrefix.size());
    const QString propsPath = m_bspDir.absoluteFilePath(propsFileName);
    // Gathered in one lambda so that a failure at any of these steps ends in the single reset
    // below, and no half-synced model stays behind.
    const auto synced = [&] {
        if (!parseMakefile(false))
            return false;
        AssetRequestList requests;
        if (!scanLvxxFiles(m_bspDir, requests, *m_errors))
            return false;
        m_dependencies = requests;
        if (!m_bspJson.read(propsPath)) {
            addError(text("Cannot open %1.").arg(propsPath));
            return false;
        }
        if (!m_bspJson.depsDir(m_depsDir)) {
            addError(text("%1 is malformed and cannot be edited.").arg(propsPath));
            return false;
        }
        // A failed setDependencies skips the write, so the file on disk is then left as it was.
        if (!m_bspJson.setDependencies(m_dependencies) || !m_bspJson.write()) {
            addError(text("Cannot save %1.").arg(propsPath));
            return false;
        }
        return true;
    };
    if (synced())
        return true;
    reset();
    return false;
}

bool BSPDataModel::importBoardAsset(const QString &assetName, const QString &assetVersion)
{
    return completeBoardCopy(bspManifestDatabase(), bspQueryEnvironment(), assetName, assetVersion,
                             {m_bspName, m_bspDir, m_depsDir, &m_bspJson, &m_dependencies}, *m_errors);
}

// Both lists are emptied first, so a board without a main design succeeds with no configurators
// instead of keeping those of an earlier scan.
bool BSPDataModel::findDesignFiles(const QStringList &mpns)
{
    m_designConfigurators.clear();
    m_bspConfigurators.clear();

    const BspDesignFiles found = scanBspDesignFiles(m_bspDir);
    if (!found.mainFound)
        return true;
    m_designDir = found.mainDir;
    return collectDesignConfigurators(mpns, m_configuratorNames, found.bySuffix, m_designConfigurators,
                                      m_bspConfigurators);
}

bool BSPDataModel::removeDesignFile(const QString &path)
{
    // Through the board's handle: a link on the way never has a file of the user's removed.
    const OutsideTree board = OutsideTree::open(m_bspDir.absolutePath());
    const std::optional<QByteArray> name = OutsideTree::relativeNameOf(m_bspDir.absolutePath(), path);
    // A path with no name inside the board counts as missing. That ends the condition below before
    // it dereferences the name, and folders are refused there as well.
    const TreeEntryType standing = name ? board.type(*name) : TreeEntryType::Missing;
    if (standing == TreeEntryType::Missing || standing == TreeEntryType::Folder || !board.remove(*name).ok()) {
        addError(text("File %1 did not exist.").arg(path));
        return false;
    }
    const bool found = findDesignFiles(mpnList());
    // Sent even when the new scan failed, because the file is gone by then and listeners have to
    // refresh.
    emit designFilesChanged();
    return found;
}

} // namespace norda::config_toolkit
