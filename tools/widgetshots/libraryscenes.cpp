// Scenes of the library selection and the suite-settings menu.
#include "queryapi/logger.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/version.h"
#include "tools/widgetshots/scene.h"
#include "toolkit/widgets/librarywidget.h"
#include "toolkit/widgets/messageboxes.h"
#include "toolkit/widgets/settingsmenumanager.h"

#include <QMenu>
#include <QTreeWidget>

namespace lvx::widgetshots {

namespace {

using namespace varentek::lvx::shared_toolkit;

// One row of the sample table below. The texts are plain literals and are read as Latin-1, so they
// must stay within that character set.
struct SceneLibrary
{
    const char* name;
    const char* category;
    const char* description;
    QStringList tags;
    int availability;
};

std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> sceneLibraryDb()
{
    using namespace varentek::lvx::lvxqueryapi;
    // Static, so that it outlives the returned database, whose groups are built with it.
    static Logger logger;
    auto db = std::make_shared<ManifestDbMaker>(Version(u"3.0.0"));
    // The rows cover different cases: libraries with one tag and with two, two libraries sharing
    // the category "Networking", one with an empty category, and one, "ml-inference", whose
    // availability differs from the rest.
    const SceneLibrary libraries[] = {
        {"freertos", "Operating systems", "Real-time kernel for microcontrollers.",
         {"release-v10.5.0", "release-v10.4.0"}, 0},
        {"lwip", "Networking", "Lightweight TCP/IP stack.", {"release-v2.1.3"}, 0},
        {"mbedtls", "Networking", "TLS and cryptography library.", {"release-v3.4.0", "release-v2.28.0"}, 0},
        {"ml-inference", "Machine learning", "Neural network inference engine.", {"release-v1.0.0"}, 1},
        {"display-graphics", "", "Graphics library for small displays.", {"release-v8.3.0"}, 0},
    };
    for (const SceneLibrary& library : libraries) {
        const QString name = QString::fromLatin1(library.name);
        auto group = std::make_shared<LibGroup>(
            logger, name, name, QStringLiteral("https://example.com/repos/%1.git").arg(name),
            QString::fromLatin1(library.description), QString(), QString(), QString(),
            QString::fromLatin1(library.category), QString(), 0, 1, false, 0, CapabilityDefinitions());
        // The version is the tag without its prefix: "release-v10.5.0" gives "10.5.0", while the
        // full tag is passed beside it. remove() changes the string in place, hence the copy of
        // the const tag.
        for (const QString& tag : library.tags)
            group->createItem(QString(tag).remove(QStringLiteral("release-v")), tag, QString(), QString(), {2},
                              Version(), Version(), QString(), QString(), QString(),
                              QUrl(QStringLiteral("https://example.com/manifest.xml")), false, 0, 1, false, 0,
                              ManifestSource{});
        group->setAvailability(library.availability);
        db->addGroup(group, 2);
    }
    return db;
}

std::unique_ptr<QWidget> librarySelection()
{
    auto widget = std::make_unique<LibraryWidget>(nullptr, nullptr);
    // Expanding follows populate(), since the rows have to exist before they can be opened.
    widget->populate(sceneLibraryDb(), true, {});
    widget->expandAll();
    return widget;
}

// Makes the unavailable library current, so that its notice shows.
void selectUnavailableLibrary(QWidget* widget)
{
    // Looks the tree up by its object name, so this string has to match the name the tree carries
    // inside LibraryWidget.
    auto* tree = widget->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // The search is recursive because a library's row may lie below a category; without the flag
    // only top-level rows are compared. The text must equal the name in sceneLibraryDb() exactly,
    // so rename both together.
    const QList<QTreeWidgetItem*> rows =
        tree->findItems(QStringLiteral("ml-inference"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    // Without a match the current row stays as it was, and the scene shows no notice for the
    // library.
    if (!rows.isEmpty())
        tree->setCurrentItem(rows.first());
}

std::unique_ptr<QWidget> settingsMenu()
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("&Settings"));
    auto* manager = new SettingsMenuManager(menu.get());
    // The entries are added before the menu is returned, so the scene receives it complete. The
    // callback supplies a null pointer, as there is no real object behind this menu.
    manager->addToMenu(menu.get(), nullptr, [] { return nullptr; });
    return menu;
}

// The box without local content, with its link to the guide.
std::unique_ptr<QWidget> noLocalContentBox()
{
    // newMessageBox() returns a plain pointer, which the unique_ptr takes over at once, so the box
    // is deleted with the scene.
    return std::unique_ptr<QWidget>(varentek::lvx::shared_toolkit::newMessageBox(
        SettingsMenuManager::noLocalContentBox(QStringLiteral("/opt/lumivex/tools/stockroom/guide.html")), nullptr));
}

} // namespace

void registerLibraryScenes(SceneRegistry& registry)
{
    // Runs in two steps: the factory builds the filled widget, then selectUnavailableLibrary()
    // picks the row in it. The second step needs the rows that the first one made.
    registry.add({QStringLiteral("toolkit-libraryselection"), QSize(893, 310), librarySelection,
                  selectUnavailableLibrary});
    registry.add({QStringLiteral("toolkit-settingsmenu"), QSize(220, 40), settingsMenu});
    registry.add({QStringLiteral("toolkit-nolocalcontent-guidelink"), QSize(400, 112), noLocalContentBox});
}

} // namespace lvx::widgetshots
