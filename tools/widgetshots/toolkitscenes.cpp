// Scenes of the shared toolkit's widgets: status label, filter box, assets
// tool bar, the chip columns of a board tree, the SDK selection, the status
// console, the unsupported-feature notice and the board selection.
#include "queryapi/logger.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "toolkit/widgets/assetstoolbar.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/sdkselectionwidget.h"
#include "toolkit/widgets/setuplauncher.h"
#include "toolkit/widgets/spancolumnsdelegate.h"
#include "toolkit/widgets/statusconsole.h"
#include "toolkit/widgets/statuslabel.h"
#include "tools/widgetshots/scene.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lvx::widgetshots {

namespace {

using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using namespace varentek::lvx::shared_toolkit;

// The same words serve as message and as display text, so a scene states its text once.
QueryAPIError statusMessage(LoggingLevels level, const QString& text)
{
    QueryAPIError message(level, text);
    message.setDisplayText(text);
    return message;
}

// A status label at the bottom of an otherwise empty page, as in a window.
std::unique_ptr<QWidget> statusPage(const QList<QueryAPIError>& messages)
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    // The stretch comes before the label and takes all spare height, which is what pushes the
    // label to the bottom edge.
    column->addStretch(1);
    auto* status = new StatusLabel;
    column->addWidget(status);
    // List order is kept. The error scene adds a warning, an error and then an info, so its
    // picture covers an info that arrives after an error.
    for (const QueryAPIError& message : messages)
        status->addMessage(message);
    return page;
}

// Stacks an untouched box above one with its filter text preset, so one picture covers both looks.
// The stretch at the end keeps the two at their natural height.
std::unique_ptr<QWidget> filterBoxes()
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->addWidget(new KeySwitchableFilterBox);
    auto* typed = new FilterBox;
    typed->setFilterText(QStringLiteral("nRF52"));
    column->addWidget(typed);
    column->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> toolbarPage()
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    // The bar receives the page's layout through its constructor and is not added here; the label
    // and the stretch follow it in that same layout.
    auto* bar = new AssetsToolbar(page.get(), column, 0);
    // Needs the bar to have created its actions in the constructor, as first() must not be called
    // on an empty list. The label below names this action as Show/Hide, so a new order of actions
    // would make that text wrong.
    bar->actions().first()->setChecked(true);
    column->addWidget(new QLabel(QStringLiteral("Show/Hide is checked; Collapse All, Expand All")));
    column->addStretch(1);
    return page;
}

// Fills a flat tree in which two neighbouring chip columns merge where they name the same chip.
// The rows cover equal chips, different chips and a missing second chip.
std::unique_ptr<QWidget> chipTree()
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setHeaderLabels({QStringLiteral("Board"), QStringLiteral("MCU/SOC/SIP"), QStringLiteral("Connectivity"),
                           QStringLiteral("Revision")});
    tree->setRootIsDecorated(false);
    const QList<QStringList> boards{
        {"PCA10056", "nRF52840", "nRF52840", "3.0.0"},
        {"PCA10095", "nRF5340", "nRF5340", "2.0.1"},
        {"Thingy:91", "nRF9160", "nRF52840", "1.4.0"},
        {"PCA10143", "nRF7002", "nRF7002", "1.0.0"},
        {"Custom carrier", "nRF52832", "", "0.1.0"},
    };
    for (const QStringList& board : boards) {
        auto* row = new QTreeWidgetItem(tree.get(), board);
        // PCA10056 has nRF52840 in both columns and gives true; Thingy:91 has nRF9160 and nRF52840
        // and gives false. The custom carrier's empty second chip differs from nRF52832, so its
        // cells stay apart too.
        const bool sameChip = board.at(1) == board.at(2);
        // Both cells carry the flag, since the delegate is installed on both columns and each cell
        // has data of its own. Setting just one would leave the pair in disagreement.
        row->setData(1, spanColumnsStyledDelegate::SpanRole, sameChip);
        row->setData(2, spanColumnsStyledDelegate::SpanRole, sameChip);
    }
    // The tree is the parent because setItemDelegateForColumn does not take ownership; this way
    // one delegate serves two columns and is deleted once, with the tree.
    auto* delegate = new spanColumnsStyledDelegate(tree.get());
    delegate->setView(tree.get());
    tree->setItemDelegateForColumn(1, delegate);
    tree->setItemDelegateForColumn(2, delegate);
    // Covers columns 0 to 2, 330 pixels in all. Revision gets no width because a tree's last
    // column stretches over what is left of the scene's 420. The loop bound must stay equal to the
    // number of widths.
    const int widths[] = {130, 100, 100};
    for (int column = 0; column < 3; ++column)
        tree->setColumnWidth(column, widths[column]);
    // The selection shows the spanned cell as one.
    tree->setCurrentItem(tree->topLevelItem(0));
    return tree;
}

// Makes one item per version, in the order given, and each item repeats the group's id. The
// current SDK of a selection is named by that id and a version, so both have to match the texts
// used here.
std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkGroup> sceneSdk(const QString& id, const QString& name,
                                                                     const QStringList& versions)
{
    using namespace varentek::lvx::lvxqueryapi;
    QList<SdkItemPtr> items;
    for (const QString& version : versions)
        items.append(std::make_shared<SdkItem>(id, Version(version), QString(), QList<ItemKeyPtr>(), 0, SdkOrigin{}));
    return std::make_shared<SdkGroup>(id, name, QString(), items);
}

// Mode 0 with a listed SDK above, mode 1 with an SDK version the manifest
// does not know below (its placeholder current), and mode 1 with an SDK the
// manifest does not know at all.
std::unique_ptr<QWidget> sdkSelections()
{
    using varentek::lvx::lvxqueryapi::SdkIdentity;
    using varentek::lvx::lvxqueryapi::SdkOrigin;
    using varentek::lvx::lvxqueryapi::Version;
    // One list serves all the rows, so they differ only in the current SDK and the mode.
    const QList<std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkGroup>> groups{
        sceneSdk("lumivex-sdk", "Lumivex SDK", {"2.4.0", "2.5.1", "3.0.0"}),
        sceneSdk("lumivex-rtos-sdk", "Lumivex RTOS SDK", {"1.2.0"})};
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    const struct
    {
        // Optional because populate takes it that way; each row below does name an SDK.
        std::optional<SdkIdentity> current;
        int mode;
    } rows[] = {
        {SdkIdentity("lumivex-sdk", Version(u"2.5.1"), SdkOrigin{}), 0},
        {SdkIdentity("lumivex-sdk", Version(u"2.6.0"), SdkOrigin{}), 1},
        {SdkIdentity("legacy-sdk", Version(u"1.0.3"), SdkOrigin{}), 1},
    };
    for (const auto& row : rows) {
        auto* selection = new SdkSelectionWidget;
        // Against the groups above, 2.5.1 is one of the versions of lumivex-sdk, 2.6.0 is not, and
        // legacy-sdk has no group. Adding either of the last two to the groups would lose the case
        // its row is there for.
        selection->populate(row.current, groups, row.mode);
        column->addWidget(selection);
    }
    column->addStretch(1);
    return page;
}

// Shows the four message types in one console. The last line is Normal again but holds an HTML
// link, so the picture also tells whether markup is rendered or printed as text.
std::unique_ptr<QWidget> consoleLines()
{
    auto console = std::make_unique<StatusConsole>();
    // Comes before the first message, so the counts start afresh for the lines below.
    console->resetCounts(false);
    console->message(QStringLiteral("Loading the manifest database."), ConsoleMessageType::Normal);
    console->message(QStringLiteral("The SDK 2.6.0 is not in the manifest."), ConsoleMessageType::Warning);
    console->message(QStringLiteral("Cloning the library failed: the remote is not reachable."),
                     ConsoleMessageType::Error);
    console->message(QStringLiteral("Application created."), ConsoleMessageType::Success);
    console->message(QStringLiteral("Details: <a href=\"https://example.com/notes\">release notes</a>"),
                     ConsoleMessageType::Normal);
    return console;
}

std::unique_ptr<QWidget> noticePage()
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    auto* notice = new QLabel;
    // Without word wrap a label asks for its whole text on one line, which the scene's fixed width
    // of 420 could cut off.
    notice->setWordWrap(true);
    column->addWidget(notice);
    // The label is already in the page's layout when its notice is filled in. The second call
    // below differs in the noun and in the last argument, so the page shows two variants.
    showNotice(page.get(), notice, QStringLiteral("BSP"), 1);
    auto* enable = new QLabel;
    enable->setWordWrap(true);
    column->addWidget(enable);
    showNotice(page.get(), enable, QStringLiteral("library"), 2);
    column->addStretch(1);
    return page;
}

// A board of the selection's scene with one generation-4 version per tag.
struct SceneBoard
{
    // The text fields point at string literals and are later read as Latin-1, so a new entry must
    // keep to that character set.
    const char* name;
    const char* category;
    const char* mcu;
    const char* radio;
    const char* summary;
    const char* documentationUrl;
    QStringList tags;
    // Handed to setAvailability unchanged. XMC4700 has 1, the custom carrier 2 and the other
    // boards 0; the "unavailable" scene relies on the 1.
    int availability;
};

// Builds a new database on each call, so a board imported in one scene cannot turn up in another.
// The content is fixed, which keeps the pictures comparable between runs.
std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> sceneBoardDb()
{
    using namespace varentek::lvx::lvxqueryapi;
    // Static, so that it is still there after the return, while the groups created with it live on
    // in the database.
    static Logger logger;
    const Version tools(u"3.0.0");
    auto db = std::make_shared<ManifestDbMaker>(tools);
    // The entries vary on purpose: equal and different chips, a missing MCU or radio, an empty
    // category, and one to three tags. The scenes below select boards by these names, so a renamed
    // board must be renamed there too.
    const SceneBoard boards[] = {
        {"KIT_NRF52840_DK", "Evaluation Kits", "nRF52840", "nRF52840", "Bluetooth LE and 802.15.4 development kit",
         "https://example.com/docs/nrf52840-dk", {"release-v1.0.0", "release-v1.2.0", "latest-v1.X"}, 0},
        {"KIT_STM32WB55_NUCLEO", "Evaluation Kits", "STM32WB55", "STM32WB55", "Dual-core wireless board", "",
         {"release-v2.0.0"}, 0},
        {"KIT_XMC4700_RELAX", "Evaluation Kits", "XMC4700", "", "Industrial control kit", "", {"release-v1.1.0"}, 1},
        {"PROTO_SENSOR_NODE", "Prototyping Kits", "MCU-G", "RADIO-G", "Low-power sensing node", "",
         {"main", "release-v0.9.0"}, 0},
        {"CUSTOM_CARRIER", "", "", "RADIO-C", "Carrier board", "", {"release-v1.0.0"}, 2},
    };
    for (const SceneBoard& board : boards) {
        const QString name = QString::fromLatin1(board.name);
        auto group = std::make_shared<BspGroup>(
            logger, name.toLower(), name, QStringLiteral("https://example.com/repos/%1.git").arg(name),
            QStringLiteral("Board support for %1.").arg(name), QString(),
            BoardChips{QString::fromLatin1(board.mcu), QString::fromLatin1(board.radio)},
            QString::fromLatin1(board.category), QString::fromLatin1(board.documentationUrl),
            QString::fromLatin1(board.summary), 1, 0, CapabilityDefinitions());
        // Each tag becomes one item of the group and is passed twice, as the first two arguments.
        // KIT_NRF52840_DK therefore gets three items and CUSTOM_CARRIER one.
        for (const QString& tag : board.tags)
            group->createItem(tag, tag, QString(), QString(), {2}, Version(), Version(), QStringLiteral("bsp_gen4"),
                              QUrl(QStringLiteral("https://example.com/manifest.xml")), false, 1, 0, 0,
                              ManifestSource{});
        group->setAvailability(board.availability);
        db->addGroup(group, 2);
    }
    QueryAPIErrorList errors;
    // A single SDK with a single version, enough to give the SDK selection that boardSelection
    // switches on something to list.
    QList<SdkItemPtr> items{std::make_shared<SdkItem>(QStringLiteral("sdk-one"), Version(u"1.1.0"), QString(),
                                                      QList<ItemKeyPtr>(), 0, SdkOrigin{})};
    db->addSdkGroups({std::make_shared<SdkGroup>(QStringLiteral("sdk-one"), QStringLiteral("SDK One"), QString(),
                                                 items)},
                     errors);
    return db;
}

// Shared by three scenes: they start from the same widget and differ only in what their afterShown
// step does to it.
std::unique_ptr<QWidget> boardSelection()
{
    auto widget = std::make_unique<BoardSelectionWidget>();
    BoardSelectionConfig config;
    config.manifestDb = sceneBoardDb();
    config.spanChipColumns = true;
    config.showSdkSelection = true;
    config.autoParentDirectory = true;
    config.autoBspName = true;
    // Ignores the item and answers a fixed path, so the picture does not depend on the machine or
    // on who runs it.
    config.parentDirectoryFor = [](std::shared_ptr<const varentek::lvx::lvxqueryapi::ManifestItem>) {
        return QStringLiteral("/home/user/boards");
    };
    // The board's name is used as it stands: selecting KIT_NRF52840_DK proposes KIT_NRF52840_DK.
    config.bspNameFor = [](const QString& board, const QString&, int) { return board; };
    widget->configure(config);
    return widget;
}

// Opens every category through the selection's own Expand All button.
void pressExpandAll(QWidget* widget)
{
    for (QAction* action : widget->findChildren<QAction*>()) {
        // The ampersand marks the shortcut key and is part of what text() returns, so the
        // comparison needs it. If the button's text changes, nothing matches and the categories
        // stay as they were, without an error.
        if (action->text() == QLatin1String("&Expand All"))
            action->trigger();
    }
}

// Selects a board, then shows the notice of an unavailable one beside it.
void selectBoard(QWidget* widget, const QString& name)
{
    // The widget must contain a tree with this object name, since the result is used without a
    // check.
    auto* tree = widget->findChild<QTreeWidget*>(QStringLiteral("treeBoards"));
    pressExpandAll(widget);
    // Boards sit beneath their categories, and without MatchRecursive only top-level rows would be
    // searched. The name must equal the text of column 0 in full; an unknown one leaves the
    // selection as it is.
    const QList<QTreeWidgetItem*> rows = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (!rows.isEmpty())
        tree->setCurrentItem(rows.first());
}

// Keeps the imported board's folder for as long as the scene's widget lives.
class SceneFolder : public QObject
{
public:
    using QObject::QObject;
    QTemporaryDir folder;
};

// A probe of a known board, an unknown probe and an imported board.
void addDevicesAndImport(QWidget* widget)
{
    // Valid only because the scene that uses this step is registered with boardSelection, which
    // builds exactly this type.
    auto* selection = static_cast<BoardSelectionWidget*>(widget);
    // A child of the widget, so the temporary folder is removed together with it. A local
    // QTemporaryDir would delete the folder at the end of this function, before the picture is
    // taken.
    auto* keep = new SceneFolder(widget);
    const QString board = keep->folder.filePath(QStringLiteral("TARGET_MY_CUSTOM_BOARD"));
    QDir().mkpath(board);
    // Both files get the same short text. Each QFile closes at the end of its turn, so the
    // contents are written out before the selection hears of the folder.
    for (const char* file : {"props.json", "bsp.mk"}) {
        QFile out(board + QLatin1Char('/') + QLatin1String(file));
        if (out.open(QIODevice::WriteOnly))
            out.write(R"({"name": "custom"})");
    }
    // Calls the method by name, which works whatever its access level. Caller and widget share a
    // thread, so it runs at once and the import precedes the devices. A wrong name or argument
    // type shows up only at run time, not when compiling.
    QMetaObject::invokeMethod(selection, "directorySelected", Q_ARG(QDir, QDir(board)));
    // "Unknown Device" is no board of sceneBoardDb, while the name in the next call is one, which
    // gives the two kinds of probe.
    selection->addConnectedDevice(QStringLiteral("CMSIS-DAP-0A1B2C3D4E5F"), QStringLiteral("Unknown Device"));
    selection->addConnectedDevice(QStringLiteral("KitProg3 CMSIS-DAP-1F0E4C2B7A"), QStringLiteral("KIT_NRF52840_DK"));
    // Comes last so that rows added by the import and the probes are opened as well.
    pressExpandAll(widget);
}

} // namespace

// Each name also becomes the name of the PNG file, so it has to be unique: a second scene of the
// same name would overwrite the first one's picture.
void registerToolkitScenes(SceneRegistry& registry)
{
    using L = LoggingLevels;
    registry.add({QStringLiteral("toolkit-statuslabel"), QSize(420, 60), [] {
                      return statusPage({statusMessage(L::INFO, "Manifest database loaded.")});
                  }});
    registry.add({QStringLiteral("toolkit-statuslabel-error"), QSize(420, 60), [] {
                      return statusPage({statusMessage(L::WARNING, "Local content is used."),
                                         statusMessage(L::ERROR, "Cloning the SDK failed: the remote is not reachable."),
                                         statusMessage(L::INFO, "Checking for updates.")});
                  }});
    // Narrower than the other two label scenes and with a much longer text, so the picture shows
    // how the label copes when space runs out.
    registry.add({QStringLiteral("toolkit-statuslabel-link"), QSize(300, 60), [] {
                      return statusPage({statusMessage(
                          L::INFO, "A newer toolchain is available for this SDK: <a href =\"https://example.com/notes\">"
                                   "release notes</a> and the steps to install it from the tools window")});
                  }});
    registry.add({QStringLiteral("toolkit-filterbox"), QSize(260, 80), filterBoxes});
    registry.add({QStringLiteral("toolkit-assetstoolbar"), QSize(300, 70), toolbarPage});
    registry.add({QStringLiteral("toolkit-chipcolumns"), QSize(420, 150), chipTree});
    registry.add({QStringLiteral("toolkit-sdkselection"), QSize(640, 130), sdkSelections});
    registry.add({QStringLiteral("toolkit-statusconsole"), QSize(460, 160), consoleLines});
    registry.add({QStringLiteral("toolkit-notice"), QSize(420, 160), noticePage});
    registry.add({QStringLiteral("toolkit-boardselection"), QSize(1093, 548), boardSelection,
                  [](QWidget* widget) { selectBoard(widget, QStringLiteral("KIT_NRF52840_DK")); }});
    registry.add({QStringLiteral("toolkit-boardselection-unavailable"), QSize(1093, 548), boardSelection,
                  [](QWidget* widget) { selectBoard(widget, QStringLiteral("KIT_XMC4700_RELAX")); }});
    registry.add({QStringLiteral("toolkit-boardselection-devices"), QSize(1093, 548), boardSelection,
                  addDevicesAndImport});
    // The dialog gets no parent, so the unique_ptr is its only owner.
    registry.add({QStringLiteral("toolkit-creatorwaiting"), QSize(380, 70),
                  [] { return std::unique_ptr<QWidget>(makeCreatorWaitingDialog(nullptr)); }});
}

} // namespace lvx::widgetshots
