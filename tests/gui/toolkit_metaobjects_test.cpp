// The meta-objects of the toolkit's widgets, row by row: names, bases,
// methods by index, creation through the meta-type system, casts by name,
// the translation context and a slot invoked by name.
#include "support/metaobject/metaobjectconformance.h"
#include "support/gui/urlcapture.h"
#include "toolkit/widgets/assetstoolbar.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/errorframe.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/keyswitchabletreewidget.h"
#include "toolkit/widgets/librarywidget.h"
#include "toolkit/widgets/lineeditwithbutton.h"
#include "toolkit/widgets/lvxcombobox.h"
#include "toolkit/widgets/lvximportbspapp.h"
#include "toolkit/widgets/sdkselectionwidget.h"
#include "toolkit/widgets/settingsmenumanager.h"
#include "toolkit/widgets/spancolumnsdelegate.h"
#include "toolkit/widgets/statusconsole.h"
#include "toolkit/widgets/statuslabel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLineEdit>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;
using lvxtest::MetaMethodRow;
using lvxtest::MetaObjectRow;

namespace {

// Gives a row its factory: each call makes a new T without arguments and hands it over in a
// unique_ptr, so the caller owns it. T needs a constructor that can be called with no arguments;
// classes without one write their own lambda in the table.
template<typename T>
std::function<std::unique_ptr<QObject>()> byDefault()
{
    return [] { return std::unique_ptr<QObject>(new T); };
}

// One line of the table: the row the conformance check reads, with the one fact about the class
// that the meta-type check needs besides.
struct ToolkitClassRow
{
    MetaObjectRow row;
    // True in exactly the rows that use byDefault, false in those whose factory passes arguments.
    // When a constructor gains or loses its defaults, the factory and this flag change together.
    bool createdWithoutArguments;
};

// Builds the table that EveryClassConforms walks. A row holds the meta-object, the registered
// name, the base's name, the class's own methods, a factory, further names a cast accepts and
// names it refuses. The methods stand in index order, signals before slots as moc numbers them, so
// a new signal or slot goes at its place in the declaration, not at the end.
QList<ToolkitClassRow> toolkitClassRows()
{
    // Only the method's type; its access stands beside it in each entry.
    constexpr auto publicSignal = QMetaMethod::Signal;
    // Names that the classes of the other rows must not answer to. StatusConsole cannot share this
    // list, since it holds the class's own name and the "StatusConsoleBase" it does answer to; its
    // row lists its own names, with the base's qualified spelling among those refused.
    const QList<const char*> foreign{"StatusConsoleBase", "varentek::lvx::shared_toolkit::StatusConsole",
                                     "norda::config_toolkit::ZvComboBox", "Foreign"};
    // Signatures are in moc's normalised form, in which a const reference is written as the plain
    // type: a const QString& parameter is "QString", while the const of a pointer's target stays.
    // The namespaces are as registered too, hence the shorter "lvxqueryapi::GitQuietPolicy" beside
    // the full name of SdkItem.
    return {
        {{&AssetsToolbar::staticMetaObject, "varentek::lvx::shared_toolkit::AssetsToolbar", "QToolBar",
          {{publicSignal, QMetaMethod::Public, "collapseTree()", {}},
           {publicSignal, QMetaMethod::Public, "expandTree()", {}},
           {publicSignal, QMetaMethod::Public, "filterBtnTriggered()", {}}},
          [] { return std::unique_ptr<QObject>(new AssetsToolbar(nullptr, nullptr, 0)); }, {}, foreign},
         false},
        {{&BoardSelectionWidget::staticMetaObject, "varentek::lvx::shared_toolkit::BoardSelectionWidget", "QWidget",
          {{publicSignal, QMetaMethod::Public, "treeItemChanged(QString)", {"name"}},
           {publicSignal, QMetaMethod::Public, "okButtonStateChanged(bool,QString)", {"newState", "tipText"}},
           {publicSignal, QMetaMethod::Public,
            "sdkSelectionChanged(std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem>)", {"sdkItem"}},
           {publicSignal, QMetaMethod::Public, "manifestDoneLoading()", {}},
           {QMetaMethod::Slot, QMetaMethod::Public, "addConnectedDevice(QString,QString)",
            {"deviceBulkId", "deviceName"}},
           {QMetaMethod::Slot, QMetaMethod::Public, "removeDisconnectedDevice(QString)", {"deviceBulkId"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "importPressed()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "browsePressed()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "createPressed()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private,
            "treeWidgetItemChanged(const QTreeWidgetItem*,const QTreeWidgetItem*)", {"pCurrent", "pPrevious"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "filterTextChanged(QString)", {"filterText"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "directoryEdited(QString)", {"text"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "directorySelected(QDir)", {"importDir"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "bspNameEdited(QString)", {"text"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "itemExpanded()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "versionComboBoxIndexChanged(int)", {"currentIndex"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "onHeaderClick(int)", {"logicalIndex"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "sortIndicatorChanged(int,Qt::SortOrder)",
            {"logicalIndex", "order"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "switchToBoardsTree()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "switchToFilter()", {}}},
          byDefault<BoardSelectionWidget>(), {}, foreign},
         true},
        {{&ErrorFrame::staticMetaObject, "varentek::lvx::shared_toolkit::ErrorFrame", "QFrame", {},
          [] { return std::unique_ptr<QObject>(new ErrorFrame(new QLineEdit, nullptr)); }, {}, foreign},
         false},
        {{&FilterBox::staticMetaObject, "varentek::lvx::shared_toolkit::FilterBox",
          "varentek::lvx::shared_toolkit::LineEditWithButton",
          {{publicSignal, QMetaMethod::Public, "filterTextChanged(QString)", {"filterText"}},
           {QMetaMethod::Slot, QMetaMethod::Public, "clearFilter()", {}}},
          byDefault<FilterBox>(), {}, foreign},
         true},
        {{&KeySwitchableFilterBox::staticMetaObject, "varentek::lvx::shared_toolkit::KeySwitchableFilterBox",
          "varentek::lvx::shared_toolkit::FilterBox",
          {{publicSignal, QMetaMethod::Public, "downArrowKeyPressed()", {}}}, byDefault<KeySwitchableFilterBox>(),
          {}, foreign},
         true},
        {{&KeySwitchableTreeWidget::staticMetaObject, "varentek::lvx::shared_toolkit::KeySwitchableTreeWidget",
          "QTreeWidget", {{publicSignal, QMetaMethod::Public, "upArrowKeyPressed()", {}}},
          byDefault<KeySwitchableTreeWidget>(), {}, foreign},
         true},
        {{&LineEditWithButton::staticMetaObject, "varentek::lvx::shared_toolkit::LineEditWithButton", "QFrame", {},
          byDefault<LineEditWithButton>(), {}, foreign},
         true},
        {{&LvxComboBox::staticMetaObject, "varentek::lvx::shared_toolkit::LvxComboBox", "QComboBox",
          {{publicSignal, QMetaMethod::Public, "showingPopup()", {}},
           {publicSignal, QMetaMethod::Public, "hidingPopup()", {}}},
          byDefault<LvxComboBox>(), {}, foreign},
         true},
        {{&LibraryWidget::staticMetaObject, "varentek::lvx::shared_toolkit::LibraryWidget", "QWidget",
          {{publicSignal, QMetaMethod::Public, "libraryChanged()", {}},
           {QMetaMethod::Slot, QMetaMethod::Public, "collapseAll()", {}},
           {QMetaMethod::Slot, QMetaMethod::Public, "expandAll()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "hideExcludedLibsStateChanged()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private,
            "treeWidgetItemChanged(const QTreeWidgetItem*,const QTreeWidgetItem*)", {"pCurrent", "pPrevious"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "filterTextChanged(QString)", {"filterText"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "emitLibraryChanged()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "resizeColumns()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "adjustTreeWidgetHeight()", {}}},
          [] { return std::unique_ptr<QObject>(new LibraryWidget(nullptr, nullptr)); }, {}, foreign},
         false},
        {{&LvxImportBspApp::staticMetaObject, "varentek::lvx::shared_toolkit::LvxImportBspApp", "QObject",
          {{publicSignal, QMetaMethod::Public, "directorySelected(QDir)", {"importDir"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "accept()", {}}},
          [] { return std::unique_ptr<QObject>(new LvxImportBspApp(0, nullptr)); }, {}, foreign},
         false},
        {{&SdkSelectionWidget::staticMetaObject, "varentek::lvx::shared_toolkit::SdkSelectionWidget", "QWidget",
          {{publicSignal, QMetaMethod::Public,
            "sdkSelectionChanged(std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem>)", {"sdkItem"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "sdkGroupChanged(int)", {"index"}},
           {QMetaMethod::Slot, QMetaMethod::Private, "sdkItemChanged(int)", {"index"}}},
          byDefault<SdkSelectionWidget>(), {}, foreign},
         true},
        {{&SettingsMenuManager::staticMetaObject, "varentek::lvx::shared_toolkit::SettingsMenuManager", "QObject",
          {{publicSignal, QMetaMethod::Public, "localContentClicked(bool)", {"checked"}},
           {publicSignal, QMetaMethod::Public, "preProxySettingsClicked()", {}},
           {publicSignal, QMetaMethod::Public, "postProxySettingsClicked()", {}},
           {publicSignal, QMetaMethod::Public, "changeInformationLevel(lvxqueryapi::GitQuietPolicy)",
            {"informationLevel"}},
           {publicSignal, QMetaMethod::Public, "preManifestDbSettingsClicked()", {}},
           {publicSignal, QMetaMethod::Public, "postManifestDbSettingsClicked()", {}},
           {publicSignal, QMetaMethod::Public, "statusMessage(lvxqueryapi::QueryAPIError)", {"message"}},
           {publicSignal, QMetaMethod::Public, "settingsChanged()", {}},
           {QMetaMethod::Slot, QMetaMethod::Public, "onSettingsChanged()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "onSettingsEditorClicked()", {}}},
          byDefault<SettingsMenuManager>(), {}, foreign},
         true},
        {{&StatusConsole::staticMetaObject, "varentek::lvx::shared_toolkit::StatusConsole", "QTextBrowser", {},
          byDefault<StatusConsole>(), {"StatusConsoleBase"},
          {"varentek::lvx::shared_toolkit::StatusConsoleBase", "norda::config_toolkit::ZvComboBox", "Foreign"}},
         true},
        {{&StatusLabel::staticMetaObject, "varentek::lvx::shared_toolkit::StatusLabel", "QWidget",
          {{QMetaMethod::Slot, QMetaMethod::Private, "showMessages()", {}},
           {QMetaMethod::Slot, QMetaMethod::Private, "openLinkInNewWindow(QUrl)", {"url"}}},
          byDefault<StatusLabel>(), {}, foreign},
         true},
        {{&spanColumnsStyledDelegate::staticMetaObject, "varentek::lvx::shared_toolkit::spanColumnsStyledDelegate",
          "QStyledItemDelegate", {}, byDefault<spanColumnsStyledDelegate>(), {}, foreign},
         true},
    };
}

// Runs both checks on each row, so a new toolkit widget is covered by adding a row, with no change
// here.
TEST(ToolkitWidgetMetaObjects, EveryClassConforms)
{
    for (const ToolkitClassRow& entry : toolkitClassRows()) {
        lvxtest::expectMetaObjectConforms(entry.row);
        // The trace lasts until the end of this pass of the loop and names the class in failures
        // of the meta-type check that follows.
        SCOPED_TRACE(entry.row.className);
        lvxtest::expectClassMetaType(*entry.row.metaObject, entry.createdWithoutArguments);
    }
}

// Answers every text with its context, so that a test sees where a class
// looked its texts up.
class ContextTranslator : public QTranslator
{
public:
    // Puts the context before the text: "x" looked up by StatusLabel comes back as
    // "varentek::lvx::shared_toolkit::StatusLabel|x". The result is never null, so Qt does not
    // fall back to the source text. Disambiguation and plural count play no part.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
    // The base class judges by the catalogue loaded, and none is loaded here. Qt asks this while
    // installing a translator and sends no language change for an empty one.
    bool isEmpty() const override { return false; }
};

// Checks the context twice over: through the static tr() of a class, and through texts that
// widgets have set on their own children and actions.
TEST(ToolkitWidgetMetaObjects, TextsTranslateInTheRegisteredNamesContext)
{
    ContextTranslator translator;
    // Installed before the widgets below are built, because their texts are read straight after
    // construction and must have been looked up through this translator.
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(StatusLabel::tr("x"), "varentek::lvx::shared_toolkit::StatusLabel|x");
    EXPECT_EQ(KeySwitchableFilterBox::tr("x"), "varentek::lvx::shared_toolkit::KeySwitchableFilterBox|x");
    // The filter box's own texts, also inside a derived class.
    KeySwitchableFilterBox box;
    // The object is a KeySwitchableFilterBox, yet the context is FilterBox: tr() belongs to the
    // class whose code calls it, not to the object's most derived class.
    EXPECT_EQ(box.lineEdit()->placeholderText(), "varentek::lvx::shared_toolkit::FilterBox|Enter filter text...");
    AssetsToolbar bar(nullptr, nullptr, 1);
    // The toolbar needs at least one action here, as first() may not be called on an empty list.
    // The ampersand is the shortcut marker and stays in the action's text.
    EXPECT_EQ(bar.actions().first()->text(), "varentek::lvx::shared_toolkit::AssetsToolbar|&Show/Hide");
    // The translator is taken out so that later tests see plain texts. The checks above are all
    // EXPECT, which go on after a failure, so this line is still reached.
    QCoreApplication::removeTranslator(&translator);
}

// Covers the slot's whole way from its name to the URL being opened; the table checks only that
// the slot is registered.
TEST(ToolkitWidgetMetaObjects, LinkSlotInvokedByNameOpensTheUrl)
{
    // Has to be in place before the slot runs, so that the https URL ends up here.
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    StatusLabel label;
    const QUrl url("https://example.com/notes");
    // The slot is private, but a call by name goes through the meta-object and is not held to C++
    // access. The label lives in this thread, so the slot has run by the time invokeMethod returns
    // and the URL can be checked at once.
    ASSERT_TRUE(QMetaObject::invokeMethod(&label, "openLinkInNewWindow", Q_ARG(QUrl, url)));
    EXPECT_EQ(capture.urls(), (QList<QUrl>{url}));
}

TEST(ToolkitWidgetMetaObjects, ConsoleCastByNameGivesItsBase)
{
    StatusConsole console;
    // The meta-object's superclass is QTextBrowser, so StatusConsoleBase is a further base and may
    // lie at another address than the console itself. Comparing with the static_cast shows that
    // the cast by name adjusts the pointer, not merely that it is not null.
    EXPECT_EQ(console.qt_metacast("StatusConsoleBase"), static_cast<StatusConsoleBase*>(&console));
}

// A queued connection stores the argument in an event, which works only if the meta-type system
// can copy a QDir.
TEST(ToolkitWidgetMetaObjects, QueuedDirectoryReachesTheReceiver)
{
    LvxImportBspApp chooser(0, nullptr);
    QList<QDir> delivered;
    // The context of the connection. It is declared after the list the lambda writes to, so it is
    // destroyed first and the connection ends while the list still exists.
    QObject receiver;
    QObject::connect(&chooser, &LvxImportBspApp::directorySelected, &receiver,
                     [&](const QDir& dir) { delivered.append(dir); }, Qt::QueuedConnection);
    emit chooser.directorySelected(QDir("/tmp/TARGET_KIT1"));
    // Nothing is delivered until the event loop turns; without this call the list would stay
    // empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (QList<QDir>{QDir("/tmp/TARGET_KIT1")}));
}

// Like the directory test, but the argument is gone before delivery, so what arrives can only be a
// copy.
TEST(ToolkitWidgetMetaObjects, QueuedStatusMessageDeliversACopy)
{
    using varentek::lvx::lvxqueryapi::LoggingLevels;
    using varentek::lvx::lvxqueryapi::QueryAPIError;
    SettingsMenuManager manager;
    QList<QueryAPIError> delivered;
    QObject receiver;
    QObject::connect(&manager, &SettingsMenuManager::statusMessage, &receiver,
                     [&](const QueryAPIError& message) { delivered.append(message); }, Qt::QueuedConnection);
    {
        // The message lives only in this block. It is destroyed before processEvents runs, so a
        // connection that kept a reference would be left with a dead object.
        QueryAPIError message(LoggingLevels::WARNING, "changed");
        message.setDisplayText("changed");
        emit manager.statusMessage(message);
    }
    // Shows that the connection is really queued: a direct one would have filled the list during
    // the emit.
    EXPECT_TRUE(delivered.isEmpty());
    QCoreApplication::processEvents();
    // ASSERT, because the lines below index the list.
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0], QueryAPIError(LoggingLevels::WARNING, "changed"));
    // Checked by itself, since the object compared with above had no display text set on it.
    EXPECT_EQ(delivered[0].displayText(), "changed");
}

// Takes the meta-type from the signal's parameter rather than from the C++ type, so it tests what
// the registered signature leads to.
TEST(ToolkitWidgetMetaObjects, InformationLevelIsComparedAndStreamedAsAnInteger)
{
    const QMetaObject& meta = SettingsMenuManager::staticMetaObject;
    // indexOfSignal compares whole normalised signatures and gives -1 when none matches;
    // method(-1) is then an invalid method, which the assertion below catches.
    const QMetaMethod method = meta.method(meta.indexOfSignal("changeInformationLevel(lvxqueryapi::GitQuietPolicy)"));
    ASSERT_TRUE(method.isValid());
    const QMetaType type = method.parameterMetaType(0);
    ASSERT_TRUE(type.isValid());
    // The meta-type works on untyped pointers, so plain integers can take the place of enum
    // values. This holds only while the enum is stored as an int.
    const int low = 1;
    const int high = 2;
    EXPECT_TRUE(type.equals(&low, &low));
    EXPECT_EQ(type.compare(&low, &high), QPartialOrdering::Less);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ASSERT_TRUE(type.save(out, &high));
    }
    // Starts at a value other than the one saved, so that the 2 found at the end must come from
    // the stream.
    int read = 0;
    QDataStream in(bytes);
    ASSERT_TRUE(type.load(in, &read));
    EXPECT_EQ(read, high);
}

TEST(ToolkitWidgetMetaObjects, BoardSelectionArgumentTypes)
{
    // Every argument type of the board selection's methods is known by the
    // name its signature gives.
    const QMetaObject& meta = BoardSelectionWidget::staticMetaObject;
    QSet<QByteArray> names;
    // Starting at methodOffset leaves out the methods inherited from QWidget and QObject, so only
    // the class's own signals and slots are visited.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        for (int p = 0; p < method.parameterCount(); ++p) {
            SCOPED_TRACE(method.methodSignature().constData());
            EXPECT_TRUE(method.parameterMetaType(p).isValid());
            names.insert(method.parameterMetaType(p).name());
        }
    }
    // The loop above would also pass if it met no parameters at all. These names make sure that
    // the less common types, an enum, a value class, a pointer to const and a shared pointer, were
    // among those seen.
    for (const char* name : {"Qt::SortOrder", "QDir", "const QTreeWidgetItem*",
                             "std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem>"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.contains(name));
    }
}

// Emits on the inner widget and listens on the outer one, so it passes only if the board selection
// connects the two itself.
TEST(ToolkitWidgetMetaObjects, QueuedSdkChoiceIsForwardedByTheBoardSelection)
{
    BoardSelectionWidget widget;
    // Found by object name as well as type; renaming the child makes this null, and the assertion
    // stops the test before it is used.
    auto* sdkWidget = widget.findChild<SdkSelectionWidget*>("sdkWidget");
    ASSERT_NE(sdkWidget, nullptr);
    QList<std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem>> delivered;
    QObject receiver;
    QObject::connect(&widget, &BoardSelectionWidget::sdkSelectionChanged, &receiver,
                     [&](std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem> item) { delivered.append(item); },
                     Qt::QueuedConnection);
    const auto item = std::make_shared<const varentek::lvx::lvxqueryapi::SdkItem>(
        "sdk", varentek::lvx::lvxqueryapi::Version(u"1.0.0"), QString(),
        QList<varentek::lvx::lvxqueryapi::ItemKeyPtr>(), 0, varentek::lvx::lvxqueryapi::SdkOrigin{});
    // The child's signal is emitted directly, with no choice made in its boxes. The board
    // selection sends it on, and its own signal then waits in the queue for the receiver.
    emit sdkWidget->sdkSelectionChanged(item);
    EXPECT_TRUE(delivered.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 1);
    // Shared pointers compare by address, so this asks for the very same item, not an equal one.
    EXPECT_EQ(delivered[0], item);
}

} // namespace
