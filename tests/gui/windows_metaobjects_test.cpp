// The meta-objects of the window shell's classes and the registered
// enumerations and value types: what a connection by name, a queued call,
// a variant or a data stream sees of them.
#include "binding/widgets/application.h"
#include "bsp/bspdatamodel.h"
#include "codegen/clicodegenerator.h"
#include "codegen/configfilemanager.h"
#include "codegen/memorymodel.h"
#include "design/filemanager.h"
#include "design/filemanageruserprompts.h"
#include "devicedb/catalog/hwrecords.h"
#include "devicedb/readers/dcenums.h"
#include "devicedb/readers/memorycapability.h"
#include "devicedb/views/resourcedisplaymode.h"
#include "devicedb/views/studioviewdata.h"
#include "expr/exprkind.h"
#include "foundation/records/customtoolview.h"
#include "foundation/records/paramview.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/shellwidgets/changelibrariesdialog.h"
#include "gui/shellwidgets/combobox.h"
#include "gui/shellwidgets/declaredwidgets.h"
#include "gui/shellwidgets/filterbox.h"
#include "gui/shellwidgets/focusouttextedit.h"
#include "gui/shellwidgets/lineeditwithbutton.h"
#include "gui/shellwidgets/undomenu.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/configurationbase.h"
#include "gui/windows/designdialog.h"
#include "gui/windows/designmainwindow.h"
#include "gui/windows/mainwindow.h"
#include "gui/windows/undostack.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "support/metaobject/metaobjectconformance.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QMetaEnum>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using lvxtest::MetaEnumKey;
using lvxtest::MetaEnumRow;
using lvxtest::MetaMethodRow;
using lvxtest::MetaObjectRow;
using norda::config_toolkit::expressions::ZvExprKind;
using varentek::lvx::lvxqueryapi::GitQuietPolicy;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::OperatingMode;
using varentek::lvx::lvxqueryapi::Program;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

// Builds the expected row of a signal. The access is fixed to public because moc records signals
// as public. The signature has to be in Qt's normalized form, without return type or parameter
// names; the names travel apart in the list, which stays empty for a signal without parameters.
MetaMethodRow shellSignal(const char* signature, QList<QByteArray> names = {})
{
    return {QMetaMethod::Signal, QMetaMethod::Public, signature, std::move(names)};
}

// Unlike a signal, a slot keeps the access of the section it was declared in, so the caller has to
// state it. Moving a slot from a protected to a private section changes its row even though its
// signature stays the same.
MetaMethodRow shellSlot(QMetaMethod::Access access, const char* signature, QList<QByteArray> names = {})
{
    return {QMetaMethod::Slot, access, signature, std::move(names)};
}

// Turns a constructor call into a factory that a table row can store, whatever the widget's type.
// The argument types are deduced, so a plain nullptr arrives as std::nullptr_t and still converts
// to a parent pointer, while a literal 0 arrives as an int and would not.
template<typename Widget, typename... Arguments>
std::function<std::unique_ptr<QObject>()> maker(Arguments... arguments)
{
    // The arguments are captured by value and each call makes a new object, owned by the returned
    // pointer. QObject's virtual destructor makes deletion through the base type correct. A
    // pointer argument is copied as a pointer, so what it points to must outlive the factory.
    return [=] { return std::unique_ptr<QObject>(new Widget(arguments...)); };
}

// Pairs the expected meta-object with what is expected of the class's meta-type. The two are
// separate because a row may have a maker that passes arguments while the class still cannot be
// made without any.
struct ShellClass
{
    MetaObjectRow row;
    // Tells whether the class can be made without arguments, not whether the row has a maker.
    // ZvMainWindow has a maker that passes nullptr and is false here; ZvComboBox is made with no
    // arguments and is true.
    bool creatable;
};

TEST(WindowShellMetaObjects, DeclaredAsTheShellListsThem)
{
    // Each method list has to name the class's own signals and slots with the access and parameter
    // names of the declaration, so adding, renaming or moving a slot in one of these classes means
    // changing its row here. Where the maker is {}, the std::function is empty and no instance can
    // come from the row.
    const ShellClass classes[] = {
        {{&ZvMainWindow::staticMetaObject,
          "norda::config_toolkit::ZvMainWindow",
          "QMainWindow",
          {shellSlot(QMetaMethod::Protected, "aboutToQuit()"), shellSlot(QMetaMethod::Protected, "viewHelp()"),
           shellSlot(QMetaMethod::Private, "about()")},
          maker<ZvMainWindow>(nullptr),
          {},
          {"QDialog"}},
         false},
        {{&ZvChangeLibrariesDialog::staticMetaObject,
          "norda::config_toolkit::ZvChangeLibrariesDialog",
          "QDialog",
          {shellSlot(QMetaMethod::Private, "updateActions()"),
           shellSlot(QMetaMethod::Private, "setHintLibraries(QStringList)", {"lib"})},
          {},
          {},
          {}},
         false},
        {{&ZvComboBox::staticMetaObject,
          "norda::config_toolkit::ZvComboBox",
          "QComboBox",
          {shellSignal("showingPopup()"), shellSignal("hidingPopup()")},
          maker<ZvComboBox>(),
          {},
          {}},
         true},
        {{&ZvLineEditWithButton::staticMetaObject, "norda::config_toolkit::ZvLineEditWithButton", "QFrame", {},
          maker<ZvLineEditWithButton>(), {}, {}},
         true},
        {{&ZvFilterBox::staticMetaObject,
          "norda::config_toolkit::ZvFilterBox",
          "norda::config_toolkit::ZvLineEditWithButton",
          {shellSignal("filterTextChanged(QString)", {"filterText"}),
           shellSlot(QMetaMethod::Public, "clearFilter()")},
          maker<ZvFilterBox>(),
          {},
          {}},
         true},
        {{&ZvFocusOutTextEdit::staticMetaObject, "norda::config_toolkit::ZvFocusOutTextEdit", "QTextEdit",
          {shellSignal("focusLost()")}, maker<ZvFocusOutTextEdit>(), {}, {}},
         true},
        {{&ZvUndoMenu::staticMetaObject, "norda::config_toolkit::ZvUndoMenu", "QMenu", {shellSignal("onLeave()")},
          maker<ZvUndoMenu>(), {}, {}},
         true},
        {{&ZvEllipsisLabel::staticMetaObject, "norda::config_toolkit::ZvEllipsisLabel", "QLabel", {},
          maker<ZvEllipsisLabel>(QString("text"), nullptr), {}, {}},
         false},
        {{&ZvGuiViewBase::staticMetaObject, "norda::config_toolkit::ZvGuiViewBase", "QWidget", {},
          maker<ZvGuiViewBase>(nullptr), {}, {}},
         false},
        // The running application is one; a second cannot be made.
        {{&ZvApplication::staticMetaObject, "norda::config_toolkit::ZvApplication", "QApplication",
          {shellSignal("openFile(QString)", {"file"})}, {}, {}, {}},
         false},
        {{&ZvFileManager::staticMetaObject,
          "norda::config_toolkit::ZvFileManager",
          "QObject",
          {shellSignal("isFileModifiedChanged()"), shellSignal("fileModified()"),
           shellSignal("filenameChanged(QString)", {"fileName"}),
           shellSlot(QMetaMethod::Public, "openFile(QString)", {"filename"})},
          {},
          {},
          {}},
         false},
        {{&ZvMainWindowWithDesignFileSupport::staticMetaObject,
          "norda::config_toolkit::ZvMainWindowWithDesignFileSupport",
          "norda::config_toolkit::ZvMainWindow",
          {shellSlot(QMetaMethod::Protected, "loadFile(QString)", {"fileName"}),
           shellSlot(QMetaMethod::Protected, "gotoLocation(const norda::config_toolkit::ZvLocation*,bool)",
                     {"location", "notifyUserOnFailure"}),
           shellSlot(QMetaMethod::Protected, "contentsModified(ZvNotices,bool)", {"notices", "isModified"}),
           shellSlot(QMetaMethod::Protected, "save()"),
           shellSlot(QMetaMethod::Protected, "linkActivated(QString)", {"link"}),
           shellSlot(QMetaMethod::Private, "resetViewToDefault()"),
           shellSlot(QMetaMethod::Private, "closeCurrentFile()"),
           shellSlot(QMetaMethod::Private, "openRecentFile()"),
           shellSlot(QMetaMethod::Private, "newFile()"),
           shellSlot(QMetaMethod::Private, "open()"),
           shellSlot(QMetaMethod::Private, "openContainingFolder()"),
           shellSlot(QMetaMethod::Private, "backendContentsModified()"),
           shellSlot(QMetaMethod::Private, "updateModifiedState()"),
           shellSlot(QMetaMethod::Private, "updateFilename(QString)", {"fileName"}),
           shellSlot(QMetaMethod::Private, "gotoNotice(norda::config_toolkit::ZvNotice)", {"notice"}),
           shellSlot(QMetaMethod::Private,
                     "saveFileAttempted(bool,std::optional<QString>,bool,std::optional<bool>,std::optional<QString>)",
                     {"saveSucceeded", "saveErrorMessage", "codeGenAttempted", "codeGenSucceeded",
                      "codeGenErrorMessage"})},
          {},
          {},
          {}},
         false},
        {{&ZvDesignDialog::staticMetaObject,
          "norda::config_toolkit::ZvDesignDialog",
          "QDialog",
          {shellSlot(QMetaMethod::Public, "accept()"), shellSlot(QMetaMethod::Private, "updateFileName()"),
           shellSlot(QMetaMethod::Private, "updateMcuMpnValidState()"),
           shellSlot(QMetaMethod::Private, "updateFileNameValidState()"),
           shellSlot(QMetaMethod::Private, "updateLibraries()"),
           shellSlot(QMetaMethod::Private, "updateLibrariesValidState()"),
           shellSlot(QMetaMethod::Private, "updateAdditionalMpnsFilter()")},
          maker<ZvDesignDialog>(QString(), QString(), QStringList(), nullptr),
          {},
          {}},
         false},
    };
    for (const ShellClass& c : classes) {
        // The checks run in shared helpers, so a failure inside them would not tell which row it
        // belongs to. The trace adds the class name to each message until the end of the loop
        // body.
        SCOPED_TRACE(c.row.className);
        lvxtest::expectMetaObjectConforms(c.row);
        lvxtest::expectClassMetaType(*c.row.metaObject, c.creatable);
    }
    // metaObject() is virtual and gives the meta-object of the object's real class. The comparison
    // of addresses therefore holds when the test program runs on a ZvApplication itself, and fails
    // for a plain QApplication or for a subclass with a meta-object of its own.
    EXPECT_EQ(QCoreApplication::instance()->metaObject(), &ZvApplication::staticMetaObject);
}

// The classes of a configurator that edits a configuration file: none of
// them can be made without arguments, and the window cannot be destroyed
// through its meta-type, its destructor not being public.
TEST(WindowShellMetaObjects, ConfigurationFileClasses)
{
    const auto prot = QMetaMethod::Protected;
    // This row stands outside the array below because it gets the meta-object check alone, without
    // the meta-type check that the loop adds. A trailing const is not part of a normalized
    // signature, so the const signal and slots are marked through declaredConst instead.
    const MetaObjectRow window{
        &ZvMainWindowExt::staticMetaObject,
        "norda::config_toolkit::ZvMainWindowExt",
        "norda::config_toolkit::ZvMainWindow",
        {lvxtest::declaredConst(shellSignal("onNoticesUpdated(ZvNotices&)", {"notices"})),
         shellSlot(prot, "on_actionResetViewTriggered()"),
         lvxtest::declaredConst(shellSlot(prot, "on_actionShowAppArgsTriggered()")),
         lvxtest::declaredConst(shellSlot(prot, "on_actionCopyConfigTriggered()")),
         shellSlot(prot, "on_actionPasteConfigTriggered()"),
         shellSlot(prot, "on_actionDebugFunctionTriggered()"), shellSlot(prot, "on_actionNewConfigTriggered()"),
         shellSlot(prot, "on_actionOpenConfigTriggered()"), shellSlot(prot, "on_actionCloseConfigTriggered()"),
         shellSlot(prot, "on_actionImportConfigTriggered()"), shellSlot(prot, "on_actionSaveConfigTriggered()"),
         shellSlot(prot, "on_actionSaveAsConfigTriggered()"), shellSlot(prot, "on_actionExportConfigTriggered()"),
         shellSlot(prot, "on_actionOpenContainingFolderTriggered()"), shellSlot(prot, "on_linkActivated(QString)", {"link"}),
         shellSlot(prot, "onSaveStarted()"), shellSlot(prot, "onSaveFinished()"),
         shellSlot(QMetaMethod::Private, "openRecentFile()"),
         shellSlot(QMetaMethod::Private, "gotoNotice(norda::config_toolkit::ZvNotice)", {"notice"}),
         shellSlot(prot, "onConfigModifiedChanged()"), shellSlot(prot, "commitEdits()")},
        {},
        {},
        {}};
    lvxtest::expectMetaObjectConforms(window);

    const MetaObjectRow classes[] = {
        {&ZvConfigurationBase::staticMetaObject,
         "norda::config_toolkit::ZvConfigurationBase",
         "QObject",
         {shellSignal("configurationChanged(QString,int)", {"description", "id"}), shellSignal("modifiedChanged()"),
          shellSignal("configLoading()"), shellSignal("configLoaded()"), shellSignal("widgetLayoutChanged()"),
          shellSignal("undoExecutionStart()"), shellSignal("undoExecutionEnd()"),
          shellSlot(QMetaMethod::Public, "onConfigLoaded()")},
         maker<ZvConfigurationBase>(0, 0, 0, nullptr, 0),
         {},
         {}},
        {&IZvConfigFileManager::staticMetaObject,
         "norda::config_toolkit::IZvConfigFileManager",
         "QObject",
         {shellSignal("configFileChanged(QString,int)", {"description", "id"}), shellSignal("configFilePathModified()"),
          shellSignal("commitEdits()"), shellSignal("infoMessage(QtMsgType,QString)", {"type", "message"})},
         {},
         {},
         {}},
        {&ZvConfigFileManagerBase::staticMetaObject, "norda::config_toolkit::ZvConfigFileManagerBase",
         "norda::config_toolkit::IZvConfigFileManager", {}, {}, {}, {}},
        {&ZvJsonConfigManager::staticMetaObject, "norda::config_toolkit::ZvJsonConfigManager",
         "norda::config_toolkit::ZvConfigFileManagerBase", {}, {}, {}, {}},
        {&ZvXmlConfigManager::staticMetaObject, "norda::config_toolkit::ZvXmlConfigManager",
         "norda::config_toolkit::ZvConfigFileManagerBase", {}, {}, {}, {}},
        {&ZvUndoStack::staticMetaObject,
         "norda::config_toolkit::ZvUndoStack",
         "QUndoStack",
         {shellSignal("newUndoCommandCreated(norda::config_toolkit::ZvUndoCommand*)", {"new_command"}),
          shellSignal("undoStackIndexChanging(int,int)", {"oldIdx", "newIdx"}),
          shellSlot(QMetaMethod::Private, "onIndexChanged(int)", {"idx"}),
          shellSlot(QMetaMethod::Private, "onConfigFileChanged(QString,int)", {"description", "id"}),
          shellSlot(QMetaMethod::Private, "onConfigurationChanged(QString,int)", {"description", "id"}),
          shellSlot(QMetaMethod::Private, "onConfigModifiedChanged()")},
         {},
         {},
         {}},
    };
    for (const MetaObjectRow& row : classes) {
        SCOPED_TRACE(row.className);
        // Each class has one static meta-object, so its address identifies the row.
        // ZvConfigurationBase is expected to declare one property and the others none; a property
        // added to another of these classes needs its own case here.
        const bool isConfiguration = row.metaObject == &ZvConfigurationBase::staticMetaObject;
        lvxtest::expectMetaObjectConforms(row, isConfiguration ? 1 : 0);
        // The flag is false for the whole table, also for ZvConfigurationBase, whose maker
        // succeeds because it passes five arguments.
        lvxtest::expectClassMetaType(*row.metaObject, false);
    }

    // isModified is the configuration's one property.
    const QMetaObject& config = ZvConfigurationBase::staticMetaObject;
    // propertyCount() includes inherited properties and propertyOffset() is the number of them, so
    // the difference is what the class itself declares. QObject brings objectName, which gives 2 -
    // 1 = 1 here. The assertion stops the test because the next line reads the property at that
    // offset.
    ASSERT_EQ(config.propertyCount() - config.propertyOffset(), 1);
    // property() takes an index counted from the root of the hierarchy. Index 0 would give
    // QObject's objectName; the offset gives the first property that the configuration itself
    // declares.
    const QMetaProperty modified = config.property(config.propertyOffset());
    EXPECT_STREQ(modified.name(), "isModified");
    EXPECT_EQ(modified.metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(modified.isWritable());
    EXPECT_TRUE(modified.hasNotifySignal());
    // The notify signal must be the modifiedChanged() listed in the configuration's row above, so
    // renaming it means changing both places. Without a notify signal this would be an invalid
    // method with an empty signature, which is why its presence is checked first.
    EXPECT_EQ(modified.notifySignal().methodSignature(), "modifiedChanged()");
}

// Classes of neighbouring subsystems whose meta-objects are declared with
// the shell's.
TEST(WindowShellMetaObjects, ClassesOfOtherSubsystems)
{
    using norda::config_toolkit::config_hw::codegen::IZvConfigCodeGenerator;
    using norda::config_toolkit::config_hw::codegen::ZvCliCodeGenerator;
    using norda::config_toolkit::memory::LvxMemoryModel;
    const auto priv = QMetaMethod::Private;
    // The BSPDataModel maker below keeps the address of this list, not a copy. It has to be
    // declared before the table and stay alive until the loop has made and destroyed its objects.
    QueryAPIErrorList bspErrors;
    // The generated qt_metacast compares with the class name including its namespaces. The short
    // name ZvCliCodeGenerator therefore finds nothing, while IZvConfigCodeGenerator is accepted
    // because the interface is declared under that identifier. The generator is also the case
    // where a maker passes an argument although the class can be made without one.
    const ShellClass classes[] = {
        {{&IZvFileManagerUserPrompts::staticMetaObject, "norda::config_toolkit::IZvFileManagerUserPrompts", "QObject",
          {}, {}, {}, {}},
         false},
        {{&ZvCliCodeGenerator::staticMetaObject,
          "norda::config_toolkit::config_hw::codegen::ZvCliCodeGenerator",
          "QObject",
          {},
          maker<ZvCliCodeGenerator>(QString()),
          {"IZvConfigCodeGenerator"},
          {"IZvConfigFileManager", "ZvCliCodeGenerator", "QWidget"}},
         true},
        {{&LvxMemoryModel::staticMetaObject, "norda::config_toolkit::memory::LvxMemoryModel", "QObject", {}, {}, {},
          {}},
         false},
        {{&BSPDataModel::staticMetaObject,
          "norda::config_toolkit::BSPDataModel",
          "QObject",
          {shellSignal("standardOutReady(QString)", {"text"}), shellSignal("standardErrorReady(QString)", {"text"}),
           shellSignal("runnerFinished(bool)", {"success"}), shellSignal("designFilesChanged()"),
           shellSignal("errorDetected()"),
           shellSlot(priv, "runnerFinishedSlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,bool)",
                     {"program", "success"}),
           shellSlot(priv, "standardOutReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                     {"program", "text"}),
           shellSlot(priv,
                     "standardErrorReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                     {"program", "text"})},
          maker<BSPDataModel>(&bspErrors),
          {},
          {}},
         false},
        {{&ZvNoticeSetView::staticMetaObject,
          "norda::config_toolkit::ZvNoticeSetView",
          "QWidget",
          {shellSignal("gotoNotice(norda::config_toolkit::ZvNotice)", {"notice"}), shellSlot(priv, "updateFilter()"),
           shellSlot(priv, "doubleClicked(QTreeWidgetItem*,int)", {"item", "column"}),
           shellSlot(priv, "performFixup()"), shellSlot(priv, "copy()"),
           shellSlot(priv, "updateCopyActionEnabledState()")},
          maker<ZvNoticeSetView>(),
          {},
          {}},
         true},
    };
    for (const ShellClass& c : classes) {
        SCOPED_TRACE(c.row.className);
        lvxtest::expectMetaObjectConforms(c.row);
        lvxtest::expectClassMetaType(*c.row.metaObject, c.creatable);
    }

    // The cast by the interface's name gives the interface part.
    ZvCliCodeGenerator generator;
    // QObject comes first among the bases, so the interface part generally lies at another address
    // than the object itself. A cast that handed back the object's own address would give callers
    // a wrong pointer; comparing with static_cast, which applies the offset, shows that the
    // adjustment is made.
    EXPECT_EQ(generator.qt_metacast("IZvConfigCodeGenerator"), static_cast<IZvConfigCodeGenerator*>(&generator));
}

// A derived window's override is what a meta-call on the slot reaches.
class QuitRecordingWindow : public ZvMainWindow
{
public:
    QuitRecordingWindow()
        : ZvMainWindow(nullptr)
    {}
    // The class declares no Q_OBJECT, so it shares ZvMainWindow's meta-object and the slot is
    // found there. The generated code calls the slot as a virtual function, which leads here. The
    // base version is not called, so nothing but the counter changes.
    void aboutToQuit() override { ++quitCalls; }
    int quitCalls = 0;
};

TEST(WindowShellMetaObjects, AMetaCallOnAboutToQuitRunsTheOverride)
{
    QuitRecordingWindow window;
    // With no connection type given and the window living in the calling thread, the call is
    // direct and the counter is up to date when it returns. Meta-calls do not look at C++ access,
    // so the protected slot can be reached by name. False would mean that no such slot was found.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "aboutToQuit"));
    EXPECT_EQ(window.quitCalls, 1);
    // property() gives an invalid variant for a name that was not set. The application object is
    // shared by the tests of the process, so this also relies on no earlier test having left
    // isClosing set on it.
    EXPECT_FALSE(qApp->property("isClosing").isValid());
}

// Runs one write against an empty byte array and returns exactly the bytes it produced, so a test
// can compare the whole output and notice extra bytes as well as wrong ones. The stream keeps its
// defaults, which include big-endian order.
QByteArray streamed(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    // The stream writes through to the array without holding bytes back, so the array is complete
    // when it is returned, although the stream is destroyed later.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

// Gives the text that the type's registered debug operator prints for the value behind the
// pointer. The pointer must refer to an object of exactly that type, since the meta-type reads it
// untyped.
QString debugText(QMetaType type, const void* value)
{
    QString text;
    QDebug debug(&text);
    // QDebug normally puts a space after each item. Without this the text would end in a blank and
    // the exact comparisons in the tests would fail.
    debug.nospace();
    // False means that the type has no debug operator. The text then stays empty, and this line
    // reports the cause before the caller's comparison fails.
    EXPECT_TRUE(type.debugStream(debug, value));
    return text;
}

// Examines one enumeration in full: keys, name, registration, construction, order, streaming and
// printing. The next test repeats the table-driven part of these checks for the other
// enumerations.
TEST(RegisteredEnumerations, ZvExprKind)
{
    // The last list holds values that must not map to a key: 7 is the first number after STRING, 9
    // is the value read from a stream further down, and -1 lies below the first key. A new kind
    // added as 7 has to move from that list to the keys.
    lvxtest::expectMetaEnumConforms(MetaEnumRow{QMetaEnum::fromType<ZvExprKind>(),
                                                "norda::config_toolkit::expressions",
                                                true,
                                                false,
                                                {{"BOOL", 0},
                                                 {"ENUM", 1},
                                                 {"ERROR", 2},
                                                 {"FLOAT", 3},
                                                 {"INT64", 4},
                                                 {"UINT64", 5},
                                                 {"STRING", 6}},
                                                {7, 9, -1}});
    // Fixes width and sign at compile time. The four stream bytes and the order of -1 before 0
    // checked below both depend on it.
    static_assert(std::is_same_v<std::underlying_type_t<ZvExprKind>, qint32>);

    const char* name = "norda::config_toolkit::expressions::ZvExprKind";
    const QMetaType type = QMetaType::fromType<ZvExprKind>();
    EXPECT_STREQ(type.name(), name);
    // Asked twice, one identifier and one registration.
    const int id = qRegisterMetaType<ZvExprKind>();
    EXPECT_EQ(qRegisterMetaType<ZvExprKind>(), id);
    // fromName() finds built-in types and those already registered, so this lookup has to come
    // after the registration above.
    EXPECT_EQ(QMetaType::fromName(name).id(), id);

    // The operations are set by position, and the enumeration is expected to support each of the
    // eight. The value types further down name their fields instead, because there some are
    // missing.
    const lvxtest::MetaTypeOperations everything{true, true, true, true, true, true, true, true};
    EXPECT_EQ(lvxtest::metaTypeOperations(type), everything);

    // Default value 0; signed order.
    ZvExprKind made = ZvExprKind::STRING;
    // construct() builds a value in the storage it is given. The variable starts as STRING, which
    // is 6, so a call that did nothing would be noticed; the value-initialised enumeration is 0,
    // which is BOOL.
    type.construct(&made);
    EXPECT_EQ(made, ZvExprKind::BOOL);
    const ZvExprKind negative = ZvExprKind(-1);
    // The result is Less because the underlying type is signed. With an unsigned 32-bit type the
    // bits of -1 would read as 4294967295 and the order would be reversed.
    EXPECT_EQ(type.compare(&negative, &made), QPartialOrdering::Less);

    // A 32-bit integer, big-endian, nothing else.
    const ZvExprKind text = ZvExprKind::STRING;
    EXPECT_EQ(streamed([&](QDataStream& out) { out << text; }), QByteArray::fromHex("00000006"));
    // The stream operator and the meta-type's save() are separate routes to the same format:
    // STRING is 6, hence the bytes 00 00 00 06. Values written by one can be read back through the
    // other.
    EXPECT_EQ(streamed([&](QDataStream& out) { type.save(out, &text); }), QByteArray::fromHex("00000006"));

    // Read back unchecked: 9 names no kind and prints as a number.
    const QByteArray nine = QByteArray::fromHex("00000009");
    QDataStream in(nine);
    ZvExprKind read = ZvExprKind::BOOL;
    // If loading failed, the variable would still hold BOOL and the checks after it would give
    // misleading messages, so the test stops here.
    ASSERT_TRUE(type.load(in, &read));
    EXPECT_EQ(int(read), 9);
    // No key has the value 9, so the debug operator prints the enumeration's name with the number
    // in brackets, and a known value as name, "::" and key. The next line shows the second form.
    EXPECT_EQ(debugText(type, &read), QString(name) + "(9)");
    EXPECT_EQ(debugText(type, &text), QString(name) + "::STRING");
}

// Holds what can be learned about an enumeration while its C++ type is still known. Once stored
// here, enumerations of different types fit into one array and are checked by one loop.
struct RegisteredEnum
{
    MetaEnumRow row;
    QMetaType type;
    // Scope, "::" and the enumeration's name.
    QByteArray name;
    // True when the underlying type is exactly qint32. It is worked out where the type is known,
    // since the loop over the rows no longer has it.
    bool signed32;
    // The order of -1 against 0 through the meta-type.
    QPartialOrdering minusOneAgainstZero;
};

// Fills one row from the enumeration's type and the expected scope, keys and keyless values. The
// enumeration has to be declared to the meta-object system, for example with Q_ENUM or Q_ENUM_NS,
// or QMetaEnum::fromType does not compile.
template<typename Enum>
RegisteredEnum registeredEnum(const char* scope, bool flag, QList<MetaEnumKey> keys, QList<int> valuesWithoutKey)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<Enum>();
    const QMetaType type = QMetaType::fromType<Enum>();
    const Enum minusOne = Enum(-1);
    const Enum zero = Enum(0);
    // The expected name joins the scope written in the table with the name that the meta-object
    // reports. A wrong scope in the table therefore shows up when the loop compares it with the
    // meta-type's name.
    return {MetaEnumRow{metaEnum, scope, true, flag, std::move(keys), std::move(valuesWithoutKey)},
            type,
            QByteArray(scope) + "::" + metaEnum.name(),
            std::is_same_v<std::underlying_type_t<Enum>, qint32>,
            type.compare(&minusOne, &zero)};
}

// The other eight enumerations register as ZvExprKind does: keys, name,
// every operation, signed 32-bit values.
TEST(RegisteredEnumerations, DeclaredAsTheViewsListThem)
{
    namespace devicedb = norda::config_toolkit::devicedb;
    namespace viewhobto = devicedb::viewhobto;
    namespace viewstudio = devicedb::viewstudio;
    // The last list of a row mostly holds the number just after the last key, so an added key
    // fails here until the row is updated. For the memory capabilities, which are bits, 3 is
    // Executable and Writable together (1 + 2) and so no single key, and 128 is the bit after
    // ICache.
    const RegisteredEnum enums[] = {
        registeredEnum<devicedb::ZvDcSignalType>("norda::config_toolkit::devicedb", false,
                                                 {{"ANALOG", 0}, {"DIGITAL", 1}}, {2, -1}),
        registeredEnum<devicedb::ZvDcDirection>("norda::config_toolkit::devicedb", false,
                                                {{"INPUT", 0}, {"OUTPUT", 1}, {"IN_OUT", 2}, {"ANY", 3}}, {4}),
        registeredEnum<devicedb::ZvDcRegisterType>("norda::config_toolkit::devicedb", false,
                                                   {{"UNDEFINED", 0}, {"ROUTE_ENABLE", 1}}, {2}),
        registeredEnum<viewhobto::ZvHwDsi::ConnectionType>(
            "norda::config_toolkit::devicedb::viewhobto::ZvHwDsi", false,
            {{"IN_P", 0}, {"OUT_P", 1}, {"OUT_T", 2}, {"PORT_OE", 3}, {"PORT_IF", 4}}, {5}),
        registeredEnum<viewhobto::ZvHwPinPackage::LayoutType>(
            "norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage", false,
            {{"PERIMETER_4_SIDE_OUTER", 0}, {"PERIMETER_4_SIDE_INNER", 1}, {"PERIMETER_2_SIDE_OUTER", 2},
             {"PERIMETER_2_SIDE_INNER", 3}, {"GRID", 4}, {"SPECIAL_CASE", 5}, {"COORDINATE", 6}, {"COORDINATE_SQ", 7}},
            {8}),
        registeredEnum<viewhobto::memory::ZvHwMemoryCapability>(
            "norda::config_toolkit::devicedb::viewhobto::memory", true,
            {{"None", 0}, {"Executable", 1}, {"Writable", 2}, {"Readable", 4}, {"Programmable", 8}, {"Nonvolatile", 16},
             {"Secure", 32}, {"ICache", 64}},
            {3, 128}),
        registeredEnum<viewstudio::ZvResourceDisplayMode>("norda::config_toolkit::devicedb::viewstudio", false,
                                                          {{"STATIC", 0}, {"DYNAMIC", 1}}, {2}),
        registeredEnum<viewstudio::ZvPadType::PadDisplayCategory>(
            "norda::config_toolkit::devicedb::viewstudio::ZvPadType", false,
            {{"POWER", 0}, {"DEDICATED", 1}, {"SENSEIO", 2}, {"GPIO", 3}, {"MODULE", 4}}, {5}),
    };
    const lvxtest::MetaTypeOperations everything{true, true, true, true, true, true, true, true};
    for (const RegisteredEnum& e : enums) {
        SCOPED_TRACE(e.name.toStdString());
        lvxtest::expectMetaEnumConforms(e.row);
        EXPECT_EQ(QByteArray(e.type.name()), e.name);
        // Known by name once its identifier was asked for.
        const int id = e.type.id();
        EXPECT_EQ(QMetaType::fromName(e.name).id(), id);
        EXPECT_EQ(lvxtest::metaTypeOperations(e.type), everything);
        // The struct has already reduced the type to this flag, so a failure tells that the
        // underlying type is not qint32 but not which one it is; the trace names the enumeration.
        EXPECT_TRUE(e.signed32);
        EXPECT_EQ(e.minusOneAgainstZero, QPartialOrdering::Less);
    }

    // The namespaces and gadgets carry their enumerations and nothing else.
    for (const QMetaObject* scope :
         {&devicedb::staticMetaObject, &viewhobto::memory::staticMetaObject, &viewstudio::staticMetaObject,
          &viewhobto::ZvHwDsi::staticMetaObject, &viewhobto::ZvHwPinPackage::staticMetaObject,
          &viewstudio::ZvPadType::staticMetaObject, &viewhobto::ZvHwPad::staticMetaObject,
          &viewhobto::ZvHwPadFunction::staticMetaObject}) {
        SCOPED_TRACE(scope->className());
        // A namespace or plain gadget has no parent meta-object. With a null superclass nothing is
        // inherited, so the two counts that follow cover what the scope itself declares.
        EXPECT_EQ(scope->superClass(), nullptr);
        EXPECT_EQ(scope->methodCount(), 0);
        EXPECT_EQ(scope->propertyCount(), 0);
    }
    // ZvResourceDisplayMode is the one enumeration declared at this namespace. PadDisplayCategory
    // lies inside the gadget ZvPadType and counts there.
    EXPECT_EQ(viewstudio::staticMetaObject.enumeratorCount(), 1);

    // A set of capabilities is no single key: printed as a number.
    using viewhobto::memory::ZvHwMemoryCapability;
    // Readable is 4 and Writable is 2, so the value is 6. The operands go through int and back,
    // which needs no operator for the enumeration itself.
    const auto readWrite
        = ZvHwMemoryCapability(int(ZvHwMemoryCapability::Readable) | int(ZvHwMemoryCapability::Writable));
    const QMetaType capability = QMetaType::fromType<ZvHwMemoryCapability>();
    EXPECT_EQ(debugText(capability, &readWrite),
              "norda::config_toolkit::devicedb::viewhobto::memory::ZvHwMemoryCapability(6)");
    const auto secure = ZvHwMemoryCapability::Secure;
    // Secure is 32 and has a key of its own, so a single capability prints by name, in contrast to
    // the combination above.
    EXPECT_EQ(debugText(capability, &secure),
              "norda::config_toolkit::devicedb::viewhobto::memory::ZvHwMemoryCapability::Secure");
}

// What the meta-type system offers for the value types that travel in
// signals and variants.
TEST(RegisteredValueTypes, OperationsAsRegistered)
{
    namespace viewhobto = norda::config_toolkit::devicedb::viewhobto;
    struct Case
    {
        QMetaType type;
        const char* name;
        lvxtest::MetaTypeOperations operations;
    };
    // Fields not named here are false, and the comparison covers them too. A gadget that gains an
    // equality operator or stream operators therefore fails its row until the expected set is
    // extended.
    const lvxtest::MetaTypeOperations gadget{.defaultConstruct = true, .copy = true, .move = true, .destroy = true};
    // Sets seven operations where the enumerations of the earlier tests have eight. The one left
    // out is expected to be missing.
    const lvxtest::MetaTypeOperations integer{.defaultConstruct = true,
                                              .copy = true,
                                              .move = true,
                                              .destroy = true,
                                              .equals = true,
                                              .lessThan = true,
                                              .dataStream = true};
    // LvxCustomToolView has no default construction, so a value of it has to be copied or moved
    // from an existing one; QMetaType::create() without a source gives null for such a type. The
    // shared pointer gets equality and order from the operators of std::shared_ptr, without
    // Program having to offer any.
    const Case cases[] = {
        {QMetaType::fromType<viewhobto::ZvHwDsi>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwDsi", gadget},
        {QMetaType::fromType<viewhobto::ZvHwPad>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwPad", gadget},
        {QMetaType::fromType<viewhobto::ZvHwPadFunction>(),
         "norda::config_toolkit::devicedb::viewhobto::ZvHwPadFunction", gadget},
        {QMetaType::fromType<viewhobto::ZvHwPinPackage>(),
         "norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage", gadget},
        {QMetaType::fromType<norda::config_toolkit::devicedb::viewstudio::ZvPadType>(),
         "norda::config_toolkit::devicedb::viewstudio::ZvPadType", gadget},
        {QMetaType::fromType<LvxParamView>(),
         "norda::config_toolkit::LvxParamView",
         {.defaultConstruct = true, .copy = true, .move = true, .destroy = true, .equals = true}},
        {QMetaType::fromType<LvxCustomToolView>(),
         "norda::config_toolkit::LvxCustomToolView",
         {.copy = true, .move = true, .destroy = true, .equals = true}},
        {QMetaType::fromType<std::shared_ptr<const Program>>(),
         "std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>",
         {.defaultConstruct = true, .copy = true, .move = true, .destroy = true, .equals = true, .lessThan = true}},
        {QMetaType::fromType<OperatingMode>(), "varentek::lvx::lvxqueryapi::OperatingMode", integer},
        {QMetaType::fromType<GitQuietPolicy>(), "varentek::lvx::lvxqueryapi::GitQuietPolicy", integer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.name(), c.name);
        EXPECT_EQ(lvxtest::metaTypeOperations(c.type), c.operations);
        // Asking for the identifier registers the type if that has not happened yet. The lookup by
        // name on the next line finds the type because of it, so the two lines must keep this
        // order.
        const int id = c.type.id();
        EXPECT_EQ(QMetaType::fromName(c.name).id(), id);
        // A gadget registers under its meta-object's name.
        if (const QMetaObject* meta = c.type.metaObject()) {
            // Types without a meta-object skip this check. An enumeration declared with Q_ENUM
            // would not: its meta-type gives the meta-object of the enclosing scope, whose class
            // name differs from the enumeration's, so such a type does not belong in this table.
            EXPECT_STREQ(meta->className(), c.name);
        }
    }

    // Programs compare by identity, empty ones alike.
    const QMetaType programType = QMetaType::fromType<std::shared_ptr<const Program>>();
    const std::shared_ptr<const Program> program = std::make_shared<Program>(nullptr, "p", "P", "p", "exe");
    const std::shared_ptr<const Program> sameProgram = program;
    // A copy with the same contents in a new object. It separates comparing by address from
    // comparing by value: the twin must be unequal to the original, while the second pointer to
    // the original object is equal.
    const std::shared_ptr<const Program> twin = std::make_shared<Program>(*program);
    const std::shared_ptr<const Program> empty;
    const std::shared_ptr<const Program> otherEmpty;
    // equals() takes the addresses of the shared pointers, not of the programs. It calls the
    // operator of std::shared_ptr, which compares the stored pointers and does not look at the
    // programs themselves.
    EXPECT_TRUE(programType.equals(&program, &sameProgram));
    EXPECT_FALSE(programType.equals(&program, &twin));
    EXPECT_TRUE(programType.equals(&empty, &otherEmpty));

    // The two integers stream as a 32-bit integer and read back unchecked.
    const auto mode = OperatingMode(3);
    // The value 3 is made by a cast and written as the four bytes 00 00 00 03. Nothing here relies
    // on 3 being a named mode.
    EXPECT_EQ(streamed([&](QDataStream& out) { QMetaType::fromType<OperatingMode>().save(out, &mode); }),
              QByteArray::fromHex("00000003"));
    const QByteArray nine = QByteArray::fromHex("00000009");
    QDataStream in(nine);
    GitQuietPolicy policy{};
    // Loading copies the number into the enumeration without checking it against the enumerators,
    // so code that reads a policy from a stream has to be ready for values that have no name.
    ASSERT_TRUE(QMetaType::fromType<GitQuietPolicy>().load(in, &policy));
    EXPECT_EQ(int(policy), 9);
}

TEST(RegisteredValueTypes, QueryLibraryErrors)
{
    struct Case
    {
        QMetaType type;
        const char* name;
        lvxtest::MetaTypeOperations operations;
    };
    // The error has no default construction, while the list has it and lacks equality instead. An
    // empty list can thus be made through its meta-type, but a single error has to be copied from
    // an existing one.
    const Case cases[] = {
        {QMetaType::fromType<QueryAPIError>(),
         "varentek::lvx::lvxqueryapi::QueryAPIError",
         {.copy = true, .move = true, .destroy = true, .equals = true}},
        {QMetaType::fromType<QueryAPIErrorList>(),
         "varentek::lvx::lvxqueryapi::QueryAPIErrorList",
         {.defaultConstruct = true, .copy = true, .move = true, .destroy = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.name(), c.name);
        EXPECT_EQ(lvxtest::metaTypeOperations(c.type), c.operations);
        const int id = c.type.id();
        // The second call returns the identifier given by the first; asking again does not
        // register the type anew.
        EXPECT_EQ(c.type.id(), id);
        EXPECT_EQ(QMetaType::fromName(c.name).id(), id);
    }

    // The error's own equality: level and message decide, context does not.
    const QMetaType type = QMetaType::fromType<QueryAPIError>();
    const QueryAPIError error(LoggingLevels::ERROR, "Pack not found");
    // Copied first and given its context afterwards, so the two errors agree in level and message
    // and differ in context alone.
    QueryAPIError withContext = error;
    withContext.setContext("packs");
    const QueryAPIError other(LoggingLevels::ERROR, "Tool not found");
    EXPECT_TRUE(type.equals(&error, &withContext));
    // Both errors have the level ERROR, so the difference in the message is enough to make them
    // unequal.
    EXPECT_FALSE(type.equals(&error, &other));

    // A list compares through neither Qt nor the meta-type system.
    EXPECT_FALSE(QTypeTraits::has_operator_equal_v<QueryAPIErrorList>);
    const QueryAPIErrorList errors{error};
    // The list is compared with itself, so different contents cannot be the reason for the result.
    // equals() answers false for any type without a registered equality, which means that false
    // from it does not prove that two values differ.
    EXPECT_FALSE(QMetaType::fromType<QueryAPIErrorList>().equals(&errors, &errors));
}

} // namespace
