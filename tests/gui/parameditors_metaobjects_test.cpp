// The meta-objects of the parameter editors' classes, row by row: names,
// bases, methods by index, properties, creation through the meta-type
// system, casts by name, and the meta-calls that do not simply reach the
// method of the same name.
#include "gui/paramview/conditionalwidget.h"
#include "gui/paramview/editbutton.h"
#include "gui/paramview/embeddedscrollarea.h"
#include "gui/paramview/gotodialog.h"
#include "gui/paramview/foldheaderbar.h"
#include "gui/paramview/framedoutsetparamwidget.h"
#include "gui/paramview/outsetparamwidgets.h"
#include "gui/paramview/paramchoicedialog.h"
#include "gui/paramview/paramchoicewidget.h"
#include "gui/paramview/paramcustomwidget.h"
#include "gui/paramview/paramdelegate.h"
#include "gui/paramview/parameters.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/parammultiwidgets.h"
#include "gui/paramview/paramsingleblockwidget.h"
#include "gui/paramview/paramsinglesignalwidget.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/paramview/scrollbarwithmarkers.h"
#include "gui/paramview/zoomutils.h"
#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/propertydelegates.h"
#include "gui/propertygrid/propertygrid.h"
#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/searchabletextview.h"
#include "gui/propertygrid/spinboxbaseswitcher.h"
#include "gui/propertygrid/spinboxes.h"
#include "gui/propertygrid/tableview.h"
#include "gui/propertygrid/typedproperties.h"
#include "support/metaobject/metaobjectconformance.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QMetaProperty>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using lvxtest::MetaMethodRow;
using lvxtest::MetaObjectRow;

namespace {

// Builds the row of a signal. Access is fixed because moc records signals as public. `names` holds
// the parameter names in order and stays empty for a signal without parameters.
MetaMethodRow editorSignal(const char* signature, QList<QByteArray> names = {})
{
    return {QMetaMethod::Signal, QMetaMethod::Public, signature, std::move(names)};
}

// Unlike a signal, a slot keeps the access it was declared with in the meta-object, so each row
// has to state it: making a private slot public changes its row.
MetaMethodRow editorSlot(QMetaMethod::Access access, const char* signature, QList<QByteArray> names = {})
{
    return {QMetaMethod::Slot, access, signature, std::move(names)};
}

// Every field given, so that a row states only what differs.
MetaObjectRow editorRow(const QMetaObject* metaObject, const char* className, const char* superClassName,
                        QList<MetaMethodRow> methods, std::function<std::unique_ptr<QObject>()> create = {},
                        QList<const char*> castsTo = {}, QList<const char*> refusesCastsTo = {})
{
    // The values are matched to MetaObjectRow's fields by position, so their order here has to
    // follow the order of the fields there.
    return {metaObject,        className,          superClassName,           std::move(methods),
            std::move(create), std::move(castsTo), std::move(refusesCastsTo)};
}

// What is expected of one class: the row with its names, methods and casts, and beside it two
// facts that are checked through separate arguments in EveryClassConforms.
struct EditorClassRow
{
    MetaObjectRow row;
    // Whether the meta-type system can create the class with no arguments. It is independent of
    // the row's own `create` function: ZvPropertyUInt has one, which passes an id, a name and a
    // value, and is still false here.
    bool createdWithoutArguments;
    // Properties of the class's own.
    int ownProperties = 0;
};

// Lists the expected meta-objects by hand, so that a renamed method, a changed access or a new
// order in a class shows up as a difference. A class that gains or loses a signal, a slot or a
// property needs its row changed with it.
QList<EditorClassRow> editorClassRows()
{
    constexpr auto pub = QMetaMethod::Public;
    // Access is taken from the class as declared, even where names agree: editValue() is protected
    // in ZvParamMultiChoiceWidget but private in ZvParamMultiSignalWidget.
    constexpr auto prot = QMetaMethod::Protected;
    constexpr auto priv = QMetaMethod::Private;
    // The signals of ZvParamChoiceWidget. Its two derived classes, for a single block and a single
    // signal, have empty method lists, because a meta-object holds only what its own class
    // declares and the rest is inherited.
    const QList<MetaMethodRow> choiceSignals{editorSignal("valueChanged(QString)", {"value"}),
                                             editorSignal("editingFinished()"),
                                             editorSignal("userInteractionDetected()")};
    // The same three signals for the two multi-value widgets, which share no base class of their
    // own. The value is a QStringList here, and that makes valueChanged a different signature from
    // the one above.
    const QList<MetaMethodRow> listSignals{editorSignal("valueChanged(QStringList)", {"value"}),
                                           editorSignal("editingFinished()"),
                                           editorSignal("userInteractionDetected()")};
    // Base class names are compared as full names with their namespaces, so the ones used by
    // several rows are spelled out once. The rows take the bare pointer, which string literals
    // keep valid after this function has returned.
    const char* property = "norda::config_toolkit::ZvProperty";
    const char* param = "norda::config_toolkit::parameters::ZvParam";
    // Used in two roles: as the class name in the row of ZvParamChoiceWidget, and as the base
    // class name in the rows of the two widgets derived from it.
    const char* choiceWidget = "norda::config_toolkit::paramview::ZvParamChoiceWidget";
    // The order inside a method list counts, because methods are compared by index: signals come
    // first, then slots, as moc writes them. For ZvPropertyGrid, index 0 after the inherited
    // methods is propertyValueChanged(), 1 is collapseAll() and 2 is expandAll(). A method with a
    // default argument takes two entries, the full form and right after it the shortened one, as
    // with collapseAll(bool) and collapseAll(). A trailing 1 in a row stands for one property of
    // the class's own; rows without it expect none.
    return {
        {editorRow(
             &ZvProperty::staticMetaObject, "norda::config_toolkit::ZvProperty", "QObject",
             {lvxtest::declaredConst(editorSignal("valueChanged(QString,QString,QString)",
                                                  {"propertyName", "oldStrValue", "newStrValue"})),
              lvxtest::declaredConst(
                  editorSignal("senderValueChanged(QString,QString,QString,QString,QString)",
                               {"sender", "propertyName", "oldStrValue", "senderStrValue", "newStrValue"}))}),
         false},
        {editorRow(&ZvPropertyBool::staticMetaObject, "norda::config_toolkit::ZvPropertyBool", property, {}), false},
        {editorRow(&ZvPropertyDouble::staticMetaObject, "norda::config_toolkit::ZvPropertyDouble", property, {}),
         false},
        {editorRow(&ZvPropertyString::staticMetaObject, "norda::config_toolkit::ZvPropertyString", property, {}),
         false},
        {editorRow(&ZvPropertyStringList::staticMetaObject, "norda::config_toolkit::ZvPropertyStringList", property,
                   {}),
         false},
        {editorRow(&ZvPropertyUInt::staticMetaObject, "norda::config_toolkit::ZvPropertyUInt", property, {},
                   [] { return std::unique_ptr<QObject>(new ZvPropertyUInt("id", "Count", 3)); },
                   {"ZvRangePropOptions"}),
         false},
        {editorRow(&ZvProperties::staticMetaObject, "norda::config_toolkit::ZvProperties", "QObject",
                   {editorSignal("propertyValueChanged(QString,QString,QString,QString)",
                                 {"propertiesName", "propertyName", "oldStrValue", "newStrValue"}),
                    editorSignal("senderPropertyValueChanged(QString,QString,QString,QString,QString,QString)",
                                 {"propertiesName", "senderName", "propertyName", "senderStrValue", "oldStrValue",
                                  "newStrValue"}),
                    editorSlot(pub, "onConfigLoaded()"),
                    editorSlot(pub, "onPropertyValueChanged(QString,QString,QString)",
                               {"propertyName", "oldStrValue", "newStrValue"}),
                    editorSlot(pub, "onSenderPropertyValueChanged(QString,QString,QString,QString,QString)",
                               {"senderName", "propertyName", "senderStrValue", "oldStrValue", "newStrValue"})}),
         false},
        {editorRow(&ZvPropertyGroup::staticMetaObject, "norda::config_toolkit::ZvPropertyGroup",
                   "norda::config_toolkit::ZvProperties", {}),
         false},
        {editorRow(&ZvPropertyGrid::staticMetaObject, "norda::config_toolkit::ZvPropertyGrid", "QWidget",
                   {editorSignal("propertyValueChanged()"), editorSlot(priv, "collapseAll()"),
                    editorSlot(priv, "expandAll()")}),
         true},
        {editorRow(&ZvPropertyModel::staticMetaObject, "norda::config_toolkit::ZvPropertyModel", "QAbstractItemModel",
                   {}),
         true},
        {editorRow(&ZvBaseDelegate::staticMetaObject, "norda::config_toolkit::ZvBaseDelegate", "QStyledItemDelegate",
                   {}),
         true},
        {editorRow(&ZvPropertyDelegate::staticMetaObject, "norda::config_toolkit::ZvPropertyDelegate",
                   "norda::config_toolkit::ZvBaseDelegate", {editorSlot(priv, "commitAndClose()")}),
         true},
        {editorRow(&ZvEnumDelegate::staticMetaObject, "norda::config_toolkit::ZvEnumDelegate", "QStyledItemDelegate",
                   {editorSignal("editingFinished()"), editorSlot(priv, "commitAndClose()")}),
         true},
        {editorRow(&ZvRangeDelegate::staticMetaObject, "norda::config_toolkit::ZvRangeDelegate", "QStyledItemDelegate",
                   {}, [] { return std::unique_ptr<QObject>(new ZvRangeDelegate(nullptr)); }, {"ZvRangePropOptions"}),
         false},
        {editorRow(&ZvSpinBox::staticMetaObject, "norda::config_toolkit::ZvSpinBox", "QSpinBox", {}), true},
        {editorRow(&LvxSpinBoxUpper::staticMetaObject, "norda::config_toolkit::LvxSpinBoxUpper", "QSpinBox", {}), true},
        {editorRow(&LvxSpinBoxBaseSwitcher::staticMetaObject, "norda::config_toolkit::LvxSpinBoxBaseSwitcher",
                   "QObject", {}),
         false},
        {editorRow(&ZvSearchableTextView::staticMetaObject, "norda::config_toolkit::ZvSearchableTextView", "QWidget",
                   {editorSlot(pub, "findNext()"), editorSlot(pub, "findPrevious()"),
                    editorSlot(priv, "updateHighlight(QString)", {"searchText"}),
                    editorSlot(priv, "showContextMenu(QPoint)", {"pos"}), editorSlot(priv, "focusFind()")}),
         true},
        {editorRow(&ZvTableView::staticMetaObject, "norda::config_toolkit::ZvTableView", "QTableView", {}), true},
        {editorRow(&ZvConditionalWidgetBase::staticMetaObject, "norda::config_toolkit::ZvConditionalWidgetBase",
                   "QWidget", {editorSignal("linkActivated(QString)", {"link"})}),
         true},
        {editorRow(&LvxEmbeddedScrollArea::staticMetaObject, "norda::config_toolkit::LvxEmbeddedScrollArea",
                   "QScrollArea", {}),
         true},
        {editorRow(&LvxScrollBarWithMarkers::staticMetaObject, "norda::config_toolkit::LvxScrollBarWithMarkers",
                   "QScrollBar", {}),
         false},
        {editorRow(&LvxFoldUnfoldHeaderBar::staticMetaObject, "norda::config_toolkit::LvxFoldUnfoldHeaderBar",
                   "QWidget",
                   {editorSignal("toggleFold(bool)", {"folded"}), editorSlot(pub, "onFoldRequested()"),
                    editorSlot(pub, "onExpandRequested()")}),
         false},
        {editorRow(&norda::base_configurator::LvxFramedOutsetParamWidget::staticMetaObject,
                   "norda::base_configurator::LvxFramedOutsetParamWidget", "QFrame",
                   {editorSlot(pub, "onFoldUnfoldToggled(bool)", {"fold"}), editorSlot(pub, "onFoldRequested()"),
                    editorSlot(pub, "onExpandRequested()")},
                   [] {
                       // Casts by name are tried on a living object, so the row has to build one,
                       // here a frame around a label widget. The cast must succeed for the two
                       // interface names that follow and be refused for the four after them, so an
                       // interface added to the class by accident is noticed as well.
                       return std::unique_ptr<QObject>(new norda::base_configurator::LvxFramedOutsetParamWidget(
                           "Clock tree", new LvxOutsetParamLabelWidget("Clock tree")));
                   },
                   {"ILvxVerticalContainerMemberWidget", "LvxResizeRequestedObservable"},
                   {"ILvxFoldableWidget", "ILvxFilterable", "ILvxWidthControlledWidget", "ILvxZoomableWidget"}),
         false},
        {editorRow(&zoomutils::LvxInitialZoomToFitFilter::staticMetaObject,
                   "norda::config_toolkit::zoomutils::LvxInitialZoomToFitFilter", "QObject", {}),
         false},
        {editorRow(&parameters::ZvParam::staticMetaObject, param, "QObject", {editorSignal("isModified()")},
                   [] { return std::unique_ptr<QObject>(new parameters::ZvParam(nullptr)); }),
         false},
        {editorRow(&parameters::ZvParamBool::staticMetaObject, "norda::config_toolkit::parameters::ZvParamBool", param,
                   {}),
         false},
        {editorRow(&parameters::ZvParamChoice::staticMetaObject, "norda::config_toolkit::parameters::ZvParamChoice",
                   param, {}),
         false},
        {editorRow(&parameters::ZvParamCustom::staticMetaObject, "norda::config_toolkit::parameters::ZvParamCustom",
                   param, {}),
         false},
        {editorRow(&parameters::ZvParamDoc::staticMetaObject, "norda::config_toolkit::parameters::ZvParamDoc", param,
                   {}),
         false},
        {editorRow(&parameters::ZvParamImage::staticMetaObject, "norda::config_toolkit::parameters::ZvParamImage",
                   param, {}),
         false},
        {editorRow(&parameters::ZvParamRange::staticMetaObject, "norda::config_toolkit::parameters::ZvParamRange",
                   param, {}),
         false},
        {editorRow(&parameters::ZvParamString::staticMetaObject, "norda::config_toolkit::parameters::ZvParamString",
                   param, {}),
         false},
        {editorRow(&ZvEditButton::staticMetaObject, "norda::config_toolkit::paramview::ZvEditButton", "QPushButton",
                   {}),
         true},
        {editorRow(&ZvItemDelegate::staticMetaObject, "norda::config_toolkit::paramview::ZvItemDelegate",
                   "QStyledItemDelegate", {}),
         true},
        {editorRow(&ZvParamChoiceDialog::staticMetaObject, "norda::config_toolkit::paramview::ZvParamChoiceDialog",
                   "QDialog", {editorSlot(priv, "setFilter(QString)", {"text"})}),
         true},
        {editorRow(&ZvParamChoiceWidget::staticMetaObject, choiceWidget, "QWidget",
                   choiceSignals + QList<MetaMethodRow>{editorSlot(priv, "updateValue()")}),
         false, 1},
        {editorRow(&ZvParamSingleBlockWidget::staticMetaObject,
                   "norda::config_toolkit::paramview::ZvParamSingleBlockWidget", choiceWidget, {}),
         false},
        {editorRow(&ZvParamSingleSignalWidget::staticMetaObject,
                   "norda::config_toolkit::paramview::ZvParamSingleSignalWidget", choiceWidget, {}),
         false},
        {editorRow(&ZvParamMultiChoiceWidget::staticMetaObject,
                   "norda::config_toolkit::paramview::ZvParamMultiChoiceWidget", "QWidget",
                   listSignals + QList<MetaMethodRow>{editorSlot(prot, "editValue()")}),
         false, 1},
        {editorRow(&ZvParamMultiSignalWidget::staticMetaObject,
                   "norda::config_toolkit::paramview::ZvParamMultiSignalWidget", "QWidget",
                   listSignals + QList<MetaMethodRow>{editorSlot(priv, "editValue()")}),
         false, 1},
        {editorRow(&ZvParamCustomWidget::staticMetaObject, "norda::config_toolkit::paramview::ZvParamCustomWidget",
                   "QWidget",
                   {editorSignal("editingFinished()"), editorSignal("userInteractionDetected()"),
                    editorSlot(priv, "raiseLaunchCustomTool()")}),
         false, 1},
        {editorRow(&ZvParamDelegate::staticMetaObject, "norda::config_toolkit::paramview::ZvParamDelegate",
                   "QStyledItemDelegate", {}),
         true},
        {editorRow(
             &ZvParamViewWidget::staticMetaObject, "norda::config_toolkit::paramview::ZvParamViewWidget", "QWidget",
             {editorSlot(priv, "resetToDefaultsActionHandler()"),
              editorSlot(priv, "toggleNonEditableParamVisibility()"),
              editorSlot(priv, "collapseAll(bool)", {"saveState"}),
              editorSlot(priv, "collapseAll()"),
              editorSlot(priv, "expandAll(bool)", {"saveState"}),
              editorSlot(priv, "expandAll()"),
              editorSlot(priv, "setFilter(QString)", {"text"}),
              editorSlot(priv, "updateSelection(QTreeWidgetItem*)", {"item"}),
              editorSlot(priv, "handleParamEditorValueChanged()"),
              editorSlot(priv, "updateSelectionFromWidget()"),
              editorSlot(priv, "currentItemChanged()"),
              editorSlot(priv, "handleItemCollapsedStateChange()"),
              editorSlot(priv, "handleCommitUserEditHandler(config_toolkit::LvxParamView,QString)",
                         {"param", "paramValue"}),
              editorSlot(priv, "handleGotoSignal(QString,QString)", {"deviceId", "signalId"}),
              editorSlot(priv, "handleGotoLocation(QString,QString,QString)", {"deviceId", "locationId", "paramId"}),
              editorSlot(priv, "handleGotoLocation(QString,QString)", {"deviceId", "locationId"}),
              editorSlot(priv, "handleGotoResource(QString)", {"identifierName"}),
              editorSlot(priv, "handleLaunchCustomTool(config_toolkit::LvxCustomToolView)", {"info"}),
              editorSlot(priv, "handleResetToDefaults(QString,QString,QString)",
                         {"infoDeviceId", "infoId", "infoDisplayName"}),
              editorSlot(priv, "handleSelectionChanged(config_toolkit::LvxParamView)", {"param"}),
              editorSlot(priv, "handleParamVisibilityChanged()")}),
         true},
        {editorRow(&LvxParamImageWidget::staticMetaObject, "norda::config_toolkit::paramview::LvxParamImageWidget",
                   "QLabel", {}),
         false},
        {editorRow(&LvxParamLabelWidget::staticMetaObject, "norda::config_toolkit::paramview::LvxParamLabelWidget",
                   "QLabel", {}),
         false},
        {editorRow(&impl::ZvListWidget::staticMetaObject, "norda::config_toolkit::paramview::impl::ZvListWidget",
                   "QListWidget", {}),
         true},
        {editorRow(&ZvGotoDialog::staticMetaObject, "norda::config_toolkit::paramview::ZvGotoDialog", "QDialog",
                   {editorSlot(priv, "setFilter(QString)", {"text"})}),
         true},
    };
}

TEST(ParamEditorMetaObjects, EveryClassConforms)
{
    // The table is built once and kept for the whole loop, since the rows below are used by
    // reference.
    const QList<EditorClassRow> rows = editorClassRows();
    for (const EditorClassRow& row : rows) {
        // The property count travels beside the row because MetaObjectRow is filled here without
        // it.
        lvxtest::expectMetaObjectConforms(row.row, row.ownProperties);
        // A second, separate check: it starts from the meta-object and looks at how the class is
        // known to the meta-type system, including whether that system can create an object
        // without arguments.
        lvxtest::expectClassMetaType(*row.row.metaObject, row.createdWithoutArguments);
    }
}

// Takes the four classes that the table above credits with one property of their own, and looks at
// the details which the plain count there leaves out.
TEST(ParamEditorMetaObjects, ValuePropertiesAreReadOnlyUserProperties)
{
    struct Case
    {
        const QMetaObject* metaObject;
        const char* name;
        const char* typeName;
        // True where the property names a signal that reports its changes. "launch" has none,
        // although its class does have signals.
        bool notifies;
    };
    const Case cases[] = {
        {&ZvParamChoiceWidget::staticMetaObject, "value", "QString", true},
        {&ZvParamMultiChoiceWidget::staticMetaObject, "value", "QStringList", true},
        {&ZvParamMultiSignalWidget::staticMetaObject, "value", "QStringList", true},
        {&ZvParamCustomWidget::staticMetaObject, "launch", "bool", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metaObject->className());
        // propertyOffset() is the number of inherited properties and so the index of the first one
        // the class declares itself. As each of these classes declares exactly one, that is the
        // property meant; an index of 0 would give QObject's "objectName" instead.
        const QMetaProperty property = c.metaObject->property(c.metaObject->propertyOffset());
        EXPECT_STREQ(property.name(), c.name);
        EXPECT_STREQ(property.typeName(), c.typeName);
        EXPECT_TRUE(property.isReadable());
        EXPECT_FALSE(property.isWritable());
        // Qt takes the user property as the one that holds an editor's value, and item delegates
        // look it up that way, so a widget loses that role when the flag goes.
        EXPECT_TRUE(property.isUser());
        EXPECT_TRUE(property.isDesignable());
        EXPECT_TRUE(property.isScriptable());
        EXPECT_TRUE(property.isStored());
        EXPECT_EQ(property.hasNotifySignal(), c.notifies);
        // Without a notify signal, notifySignal() returns an invalid method with no signature to
        // compare, so "launch" is left out here.
        if (c.notifies) {
            // The signal has to carry the property's own type: for "QStringList" the expected text
            // is "valueChanged(QStringList)". The QByteArray at the start is needed, since two
            // plain character pointers cannot be added.
            EXPECT_EQ(property.notifySignal().methodSignature(), QByteArray("valueChanged(") + c.typeName + ")");
        }
    }

    // Reading goes through the meta-object; writing has no writer and fails.
    ZvParamSingleSignalWidget widget("mcu", "PA4");
    // The list of choices is empty, yet the value is taken as given: it need not be one of the
    // choices.
    widget.setValueAndChoices("SPI1_SCK", {});
    // ZvParamSingleSignalWidget declares no property itself, so this also shows that the property
    // of its base, ZvParamChoiceWidget, is reached through the derived class.
    EXPECT_EQ(widget.property("value").toString(), "SPI1_SCK");
    // For a declared property without a writer, setProperty() returns false and changes nothing.
    // It also returns false for an unknown name, but then it adds a dynamic property; the value is
    // therefore compared once more afterwards.
    EXPECT_FALSE(widget.setProperty("value", QStringLiteral("UART2_TX")));
    EXPECT_EQ(widget.value(), "SPI1_SCK");
}

// A slot with a default argument is listed twice in the meta-object, and a caller by name may pick
// the shorter entry. Both entries have to end in the same method, with the default filled in.
TEST(ParamEditorMetaObjects, DefaultedArgumentsReachTheFullForm)
{
    ZvParamViewWidget view;
    QStringList locations;
    view.setGotoLocationHandler([&](const QString& deviceId, const QString& locationId, const QString& paramId) {
        // The three parts are joined with "|" so that an empty last part stays visible: without a
        // paramId the entry reads "mcu|PA4|".
        locations << deviceId + "|" + locationId + "|" + paramId;
    });
    // With two arguments, invokeMethod() looks for handleGotoLocation(QString,QString), the
    // shortened entry, and the missing paramId must arrive as an empty string. The slot is
    // private, so a direct call from here would not compile, while a call by name ignores access.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "handleGotoLocation", Q_ARG(QString, "mcu"), Q_ARG(QString, "PA4")));
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "handleGotoLocation", Q_ARG(QString, "mcu"), Q_ARG(QString, "PA4"),
                                          Q_ARG(QString, "mode")));
    // Compares the whole list, so each of the two calls must have reached the handler exactly once
    // and in order.
    EXPECT_EQ(locations, QStringList({"mcu|PA4|", "mcu|PA4|mode"}));
    // Finds the entry without arguments, though the full form takes a bool. Only that the call is
    // found and made is checked here, as the view holds no parameters whose state could be
    // compared.
    EXPECT_TRUE(QMetaObject::invokeMethod(&view, "collapseAll"));
    EXPECT_TRUE(QMetaObject::invokeMethod(&view, "expandAll"));
}

// Records that its own override ran.
class LoadedGroup : public ZvPropertyGroup
{
public:
    using ZvPropertyGroup::ZvPropertyGroup;
    // Counts instead of calling the base class, so the count rises only if this very override was
    // reached.
    void onConfigLoaded() override { ++loadedCalls; }
    int loadedCalls = 0;
};

// The table lists onConfigLoaded() under ZvProperties, two levels above the class used here. The
// meta-call must still go through the virtual function, not straight to the implementation in that
// base.
TEST(ParamEditorMetaObjects, MetaCallsRunTheMostDerivedOverride)
{
    // LoadedGroup has no Q_OBJECT, so it brings no meta-object of its own and the slot is found
    // through the one it inherits. An override needs no entry there to be called.
    LoadedGroup group("group", "Group");
    ASSERT_TRUE(QMetaObject::invokeMethod(&group, "onConfigLoaded"));
    // Exactly 1: a count of 0 would mean that a base version ran instead, and 2 that the slot was
    // called twice for one request.
    EXPECT_EQ(group.loadedCalls, 1);
}

TEST(ParamEditorMetaObjects, ListWidgetAsksForItsWidestItem)
{
    impl::ZvListWidget list;
    // With this policy the size hint is the least the list accepts, and it takes more room when
    // there is some. That is why the width of the hint, checked at the end, matters to a layout.
    EXPECT_EQ(list.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(list.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    // Frame and scroll bar are part of the width a list asks for and normally depend on the style.
    // A plain box is as wide as its line, here 2, and the scroll bar is off, so the expected width
    // can be worked out on each platform.
    list.setFrameStyle(QFrame::Box | QFrame::Plain);
    list.setLineWidth(2);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An item that is given the list as its parent is added to it at once and deleted with it, so
    // neither pointer needs a delete.
    auto* wide = new QListWidgetItem("PA4", &list);
    // A fixed hint replaces the width of the text, which would change with the font.
    wide->setSizeHint(QSize(200, 18));
    auto* narrow = new QListWidgetItem("PB2", &list);
    narrow->setSizeHint(QSize(80, 18));
    // Wider than the hint expected below, so that a size hint which merely repeated the current
    // width would give 300 and fail.
    list.resize(300, 200);
    list.show();
    // Lets the pending show and layout events run, so that the items are laid out before the list
    // is asked for its size.
    QApplication::processEvents();
    // The sum below rests on this frame width, so the test stops here if the style has given the
    // list another one.
    ASSERT_EQ(list.frameWidth(), 2);
    // The widest item sets the width and the frame adds 2 on either side: 200 + 2 * 2 = 204. The
    // item of 80 makes no difference.
    EXPECT_EQ(list.sizeHint().width(), 204);
}

} // namespace
