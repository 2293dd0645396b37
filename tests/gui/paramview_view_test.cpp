// The parameter view: its tree and rows, the editor of every type, the
// population of the tree and the commit of edits.
#include "gui/paramview/conditionalwidget.h"
#include "gui/paramview/embeddedscrollarea.h"
#include "gui/paramview/framedoutsetparamwidget.h"
#include "gui/paramview/outsetparamwidgets.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/shellwidgets/filterbox.h"
#include "support/gui/windowwait.h"
#include "support/timing/costmeasure.h"
#include "tests/gui/paramview_choicelists.h"
#include "tests/gui/paramview_fakeeditor.h"
#include "tests/support/gui/modalresponder.h"
#include "tests/support/gui/paramviewfixtures.h"
#include "tests/support/gui/urlcapture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using namespace lvxtest::paramview;

namespace {

// Builds one view object per spec, in order, and leaves the specs as they are. A test can
// therefore show the same specs several times, or change one and show them again as an owner would
// after a commit.
std::vector<LvxParamView> build(const std::vector<ParamSpec>& specs)
{
    std::vector<LvxParamView> params;
    for (const ParamSpec& spec : specs)
        params.push_back(spec.build());
    return params;
}

// Takes the spec by value, so the caller's copy keeps its groups and the helpers can be nested, as
// in grouped(withEditable(spec, false), {"H"}). The names run from the outermost group inwards:
// {"G1", "Sub"} puts the row into Sub, which lies in G1.
ParamSpec grouped(ParamSpec spec, QStringList groups)
{
    spec.groups = std::move(groups);
    return spec;
}

// A parameter made non-editable here is what the tests call locked: its row normally holds text
// and a lock icon in place of an editor. That differs from a read-only view, which keeps the
// editor but disables it.
ParamSpec withEditable(ParamSpec spec, bool editable)
{
    spec.editable = editable;
    return spec;
}

// Invisible parameters get a row only in development mode. The referenced flag has three states
// there: false strikes the row's text out, while true and no value leave it plain.
ParamSpec hidden(ParamSpec spec, QString displayName, std::optional<bool> referenced)
{
    spec.visible = false;
    spec.displayName = std::move(displayName);
    spec.referenced = referenced;
    return spec;
}

// Reads column 0 in row order. A row that spans both columns keeps that text empty, so it would
// appear here as an empty string and not as its label.
QStringList topLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// Lists direct children only; rows nested deeper need a further call on the child, as the group
// test does for Sub within G1.
QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Turns the "development" category's debug output on for one test.
class DevModeLogging
{
public:
    // The filter rules are global to the process and each call replaces the whole set. An instance
    // therefore has to exist before the show() that is to see development mode, and its destructor
    // clears the rules so that later tests start without it.
    DevModeLogging() { QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true")); }
    ~DevModeLogging() { QLoggingCategory::setFilterRules(QString()); }
};

// Declared ahead because the fixture's expectRows() takes a list of it by reference, which needs
// no complete type; the definition follows the fixture.
struct RowCase;

// Joins a real view to an owner that records what the view reports. Tests fill the view with
// show(), optionally put it on screen with showWindow(), act on a row's editor, and then read the
// owner's commits, launches, selections or log.
class ParamViewTest : public ::testing::Test
{
protected:
    void expectRows(const QList<RowCase>& cases);
    // Uses fixed arguments for the device id, the item's name and the flag after it. Expected log
    // entries such as "reset dev|item|Item" are put together from these, so a change here changes
    // them too. Passing another id makes the view treat the parameters as those of another item.
    void show(const std::vector<ParamSpec>& specs, bool readOnly = false, const QString& id = "item",
              const ZvParamViewWidget::LocationTextFunction& personalityNames = {})
    {
        view.showParameters("dev", id, "Item", true, build(specs), readOnly, personalityNames);
    }

    // Runs the view's deferred steps and deletions.
    static void settle()
    {
        // Processing events does not by itself deliver deletions deferred at the current event
        // loop level, so they are sent explicitly. The second call catches objects that the
        // processed events have only just marked for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showWindow()
    {
        // The small fixed size matters to the scrolling tests: their 40 to 120 rows have to
        // overflow the viewport, or there would be nothing to scroll.
        view.resize(500, 300);
        view.show();
        QApplication::setActiveWindow(&view);
        // Key clicks and focus changes act as they do for a user only in an active window. If
        // activation fails, this records a fatal failure and returns before settle().
        ASSERT_TRUE(lvxtest::waitForWindowActive(&view));
        settle();
    }

    // Finds a row by parameter id at any depth and gives null when there is none, which is how a
    // test checks that a parameter got no row.
    QTreeWidgetItem* row(const QString& id) const { return view.findItem(id); }

    // Gives null both when the row does not exist and when the cell holds no widget of type T, so
    // tests check the result before use. Call it again after each show(), since a rebuild replaces
    // the editors. Column 0 is for rows whose widget spans both columns.
    template<typename T = QWidget>
    T* editorOf(const QString& id, int column = 1) const
    {
        QTreeWidgetItem* item = row(id);
        return item ? qobject_cast<T*>(view.tree()->itemWidget(item, column)) : nullptr;
    }

    // Has to be declared before the owner: members are built in this order, and the owner is given
    // a reference to the view. Destruction runs the other way, so the owner goes first.
    ZvParamViewWidget view;
    RecordingOwner owner{view};
};

// What a row shows, by type, editability, selection kind and read-only.

struct RowCase
{
    // Doubles as a key: expectRows() looks the name up in its list of cases that have a go-to
    // button.
    const char* name;
    ParamSpec spec;
    bool readOnly;
    QString holds; // column 1's widget: object name, else class name; "" for none
    // When true, the widget sits in column 0 and the row's name text is empty; the label is then
    // found only in the item's data.
    bool spansBothColumns;
    // Compared only when the row has a widget. Rows without one list true here, and that value is
    // not checked.
    bool enabled;
    // Whether column 1 has an icon. The cases expect it for non-editable parameters, not for
    // editable ones in a read-only view.
    bool lock;
    // Empty in every case whose cell holds a widget, since the widget shows the value itself;
    // locked rows carry the value here.
    QString display; // column 1's display text
    // Can be filled where the display text is empty: an editable range of 12 displays nothing of
    // its own but is found by "12".
    QString search;  // column 1's search text
};

// Object names win because several editors are told apart by them. The class name is the fallback
// and includes its namespaces, so expected values have to be fully qualified. A null widget gives
// an empty string, which stands for a row without an editor.
QString holdsOf(const QWidget* widget)
{
    if (!widget)
        return {};
    return widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) : widget->objectName();
}

// Shows each case's parameter alone and checks its row.
void ParamViewTest::expectRows(const QList<RowCase>& cases)
{
    // A value that leads somewhere gets a go-to button beside its editor.
    const QStringList withGoto{"signal multi", "block", "personality", "personality multi read-only", "placement"};
    // Every spec has to use the id "p", because the row is looked up by it. Each show() replaces
    // the row of the case before, so the cases do not influence each other through leftover rows.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        show({c.spec}, c.readOnly);
        QTreeWidgetItem* item = row("p");
        ASSERT_NE(item, nullptr);
        // The item's data layout, which the view and these tests share: column 0 holds the id
        // under UserRole and the label under UserRole + 2; column 1 holds the parameter under
        // UserRole + 1 and the search text under UserRole + 2.
        EXPECT_EQ(item->data(0, Qt::UserRole).toString(), "p");
        EXPECT_EQ(item->data(1, Qt::UserRole + 1).value<LvxParamView>().id(), "p");
        const QString label = c.spec.displayName;
        EXPECT_EQ(item->data(0, Qt::UserRole + 2).toString(), label);
        EXPECT_EQ(item->isFirstColumnSpanned(), c.spansBothColumns);
        EXPECT_EQ(item->text(0), c.spansBothColumns ? QString() : label);
        // A spanned row shows only its first column, so its widget has to be looked for there.
        QWidget* widget = view.tree()->itemWidget(item, c.spansBothColumns ? 0 : 1);
        const bool gotoButton = widget && widget->findChild<QPushButton*>("TEST_GOTO");
        EXPECT_EQ(gotoButton, withGoto.contains(c.name));
        // With a go-to button the cell holds a wrapper around both widgets, and its second child
        // object is the editor. Stepping into it lets the checks below apply to the editor.
        // value(1) gives null if there are fewer children, and the case then fails on the name and
        // does not crash.
        if (gotoButton)
            widget = qobject_cast<QWidget*>(widget->children().value(1));
        EXPECT_EQ(holdsOf(widget), c.holds);
        if (widget) {
            EXPECT_EQ(widget->isEnabled(), c.enabled);
            // The parameter also travels on the editor itself, as a dynamic property; the view's
            // value-changed slot works from the editor that sent the signal, so the property has
            // to be there.
            EXPECT_EQ(widget->property("param").value<LvxParamView>().id(), "p");
        }
        EXPECT_EQ(!item->icon(1).isNull(), c.lock);
        EXPECT_EQ(item->data(1, Qt::DisplayRole).toString(), c.display);
        EXPECT_EQ(item->data(1, Qt::UserRole + 2).toString(), c.search);
    }
}

// Sets the two ways of blocking an edit side by side. A read-only view keeps the editor and
// disables it; a non-editable parameter loses the editor and gets text and a lock. When both
// apply, as for the locked range in a read-only view, the lock form wins.
TEST_F(ParamViewTest, RowOfEveryScalarTypeAndState)
{
    expectRows({
        {"bool", boolParam("p", "1"), false, "TEST_BOOL_EDITOR", false, true, false, "", ""},
        {"bool read-only", boolParam("p", "1"), true, "TEST_BOOL_EDITOR", false, false, false, "", ""},
        {"bool locked", withEditable(boolParam("p", "true"), false), false, "", false, true, true, "true", "true"},
        {"range", rangeParam("p", "12"), false, "TEST_NUMBER_EDITOR", false, true, false, "", "12"},
        {"range locked, read-only", withEditable(rangeParam("p", "12"), false), true, "", false, true, true, "12",
         "12"},
        {"string", stringParam("p", "abc"), false, "TEST_STRING_EDITOR", false, true, false, "", "abc"},
        {"string read-only", stringParam("p", "abc"), true, "TEST_STRING_EDITOR", false, false, false, "", "abc"},
    });
}

// The choices map a, b, c and d to Alpha, Beta, Gamma and Delta. The separator is a single
// semicolon, so "a;;b" is a list with an empty part, and the multi choice skips that part: its
// search text is "Alpha\nBeta". A multi block keeps its raw value "a;;b", while a multi
// personality uses only its first entry, giving "Gamma" for "c;a".
TEST_F(ParamViewTest, RowOfEverySelectionTypeAndState)
{
    const QString choiceWidget = "norda::config_toolkit::paramview::ZvParamChoiceWidget";
    const QString blockWidget = "norda::config_toolkit::paramview::ZvParamSingleBlockWidget";
    const QString signalWidget = "norda::config_toolkit::paramview::ZvParamSingleSignalWidget";
    const QString multiChoice = "norda::config_toolkit::paramview::ZvParamMultiChoiceWidget";
    const QString multiSignal = "norda::config_toolkit::paramview::ZvParamMultiSignalWidget";
    expectRows({
        {"choice", choiceParam("p", LvxParamView::Choice, "b"), false, choiceWidget, false, true, false, "",
         "Beta"},
        {"choice multi", choiceParam("p", LvxParamView::Choice, "a;;b", true), false, multiChoice, false, true,
         false, "", "Alpha\nBeta"},
        {"choice multi read-only", choiceParam("p", LvxParamView::Choice, "a", true), true, multiChoice, false,
         false, false, "", "Alpha"},
        {"choice locked", withEditable(choiceParam("p", LvxParamView::Choice, "a;c"), false), false, "", false,
         true, true, "Alpha;Gamma", "Alpha;Gamma"},
        {"signal, empty value", choiceParam("p", LvxParamView::Signal, ""), false, signalWidget, false, true, false,
         "", "<unassigned>"},
        {"signal multi", choiceParam("p", LvxParamView::Signal, "a;b", true), false, multiSignal, false, true,
         false, "", "Alpha\nBeta"},
        {"block", choiceParam("p", LvxParamView::Block, "b"), false, blockWidget, false, true, false, "", "Beta"},
        {"block multi", choiceParam("p", LvxParamView::Block, "a;;b", true), false, multiChoice, false, true,
         false, "", "a;;b"},
        {"personality", choiceParam("p", LvxParamView::Personality, "c"), false, blockWidget, false, true, false,
         "", "Gamma"},
        {"personality multi read-only", choiceParam("p", LvxParamView::Personality, "c;a", true), true,
         multiChoice, false, false, false, "", "Gamma"},
        {"placement", choiceParam("p", LvxParamView::Placement, "d"), false, choiceWidget, false, true, false, "",
         "Delta"},
        {"mux editable", choiceParam("p", LvxParamView::Mux, "a"), false, "", false, true, false, "", "Alpha"},
        {"mux locked without choices", withEditable(paramSpec("p", LvxParamView::Mux, "x"), false), false, "",
         false, true, true, "", ""},
        {"mux arm", paramSpec("p", 5, "arm"), false, "", false, true, false, "", "arm"},
    });
}

// Read-only affects these rows unevenly: the tool button is disabled, while the document and the
// outset link stay enabled, since following them changes no value. The full-width image is the one
// case that spans both columns. The temporary folder has to outlive the rows, because they load
// the picture from it.
TEST_F(ParamViewTest, RowOfEveryToolAndPictureTypeAndState)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("picture.png");
    ASSERT_TRUE(writeTestPng(png));
    const QString customWidget = "norda::config_toolkit::paramview::ZvParamCustomWidget";
    expectRows({
        {"custom tool", customToolParam("p", "Tool"), false, customWidget, false, true, false, "", "Launch Tool"},
        {"custom tool read-only", customToolParam("p", "Tool"), true, customWidget, false, false, false, "",
         "Launch Tool"},
        {"doc, read-only", docParam("p", "https://example.com/x", "Manual"), true, "TEST_DOC_EDITOR", false, true,
         false, "", "Manual"},
        {"inline image", imageParam("p", png, LvxParamImageView::InlineIndented), false, "TEST_IMAGE_EDITOR",
         false, true, false, "", png},
        {"full-width image", imageParam("p", png, LvxParamImageView::InlineFullWidth), false, "TEST_IMAGE_EDITOR",
         true, true, false, "", png},
        {"outset link", imageParam("p", png, LvxParamImageView::Outset, "Clock diagram"), true, "QLabel", false,
         true, false, "", png},
    });
    // The same outset image with its last argument set to true gets no row at all, so the lookup
    // gives null.
    show({imageParam("p", png, LvxParamImageView::Outset, "Clock diagram", true)});
    EXPECT_EQ(row("p"), nullptr);
}

TEST_F(ParamViewTest, CheckBoxState)
{
    // Case does not matter for "TRUE", and digits count by value: "007" is not zero and checks the
    // box, "000" is zero and does not. Other words and the empty string leave it unchecked.
    const std::pair<QString, bool> cases[] = {
        {"1", true}, {"TRUE", true}, {"0", false}, {"no", false}, {"007", true}, {"000", false}, {"", false}};
    for (const auto& [value, checked] : cases) {
        SCOPED_TRACE(value.toStdString());
        show({boolParam("p", value)});
        QCheckBox* box = editorOf<QCheckBox>("p");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), checked);
    }
}

TEST_F(ParamViewTest, NumberEditorStatusTipAndNoFrame)
{
    // The status tip is composed from the parameter's range and step, which come from the fixture.
    // The frame is left out because the editor sits inside a tree cell.
    show({rangeParam("p", "1.5"), withEditable(rangeParam("q", "2"), false)});
    QLineEdit* edit = editorOf<QLineEdit>("p");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->statusTip(), "Enter a number between 0 and 255 with a step of 0.5.");
    EXPECT_FALSE(edit->hasFrame());
    // A minimum width no smaller than the size hint keeps a narrow value column from squeezing the
    // editor below the width it asks for.
    EXPECT_GE(edit->minimumWidth(), edit->sizeHint().width());
}

// Compares the view's two renderings of a value: a list of entries and a single text. They differ
// on purpose in places: a personality lists every name as an entry but only the first as its text,
// and a choice without a choice list has an entry but an empty text.
TEST_F(ParamViewTest, DisplayEntriesAndValueText)
{
    // Joins all its arguments, so the result shows which ids the view passed on. The value zz of
    // parameter c becomes "dev/item/c:zz", which can only come from this function.
    view.setValueTextFunction([](const QString& deviceId, const QString& infoId, const QString& paramId,
                                 const QString& value) { return deviceId + "/" + infoId + "/" + paramId + ":" + value; });
    show({stringParam("x", "")}); // sets the device and item ids
    ParamSpec personality = paramSpec("p", LvxParamView::Personality, "p1;p2");
    personality.choiceInfo = choiceInfo({lvxtest::paramview::offered("p1", "First"),
                                         lvxtest::paramview::offered("p2", "Second")},
                                        true, false);
    ParamSpec unknownChoice = choiceParam("c", LvxParamView::Choice, "zz");
    ParamSpec placement = choiceParam("pl", LvxParamView::Placement, "nope");
    ParamSpec customTool = customToolParam("t", "X");
    struct Case
    {
        const char* name;
        LvxParamView param;
        QStringList entries;
        QString valueText;
    };
    // Known ids become choice names, joined with a line break for multi choices and with a
    // semicolon for single ones. An unknown choice id falls back to the value text function, but
    // an unknown placement keeps its raw value. An editable bool gives empty text, as its check
    // box shows the state.
    const Case cases[] = {
        {"personality", personality.build(), {"First", "Second"}, "First"},
        {"multi choice", choiceParam("c", LvxParamView::Choice, "a;;b", true).build(), {"Alpha", "Beta"},
         "Alpha\nBeta"},
        {"single choice", choiceParam("c", LvxParamView::Choice, "a;b").build(), {"Alpha", "Beta"}, "Alpha;Beta"},
        {"unknown id", unknownChoice.build(), {"dev/item/c:zz"}, "dev/item/c:zz"},
        {"choice without choices", paramSpec("c", LvxParamView::Choice, "a").build(), {"dev/item/c:a"}, ""},
        {"placement without match", placement.build(), {"nope"}, "nope"},
        {"custom tool", customTool.build(), {"Launch X"}, "Launch X"},
        {"editable bool", boolParam("b", "true").build(), {""}, ""},
        {"locked bool", withEditable(boolParam("b", "true"), false).build(), {"true"}, "true"},
        {"doc", docParam("d", "https://x", "Manual").build(), {"Manual"}, "Manual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList texts;
        // Only the text half of each entry is compared.
        for (const auto& entry : view.paramDisplayEntries(c.param))
            texts << entry.first;
        EXPECT_EQ(texts, c.entries);
        EXPECT_EQ(view.paramValueText(c.param), c.valueText);
    }
}

// Population.

TEST_F(ParamViewTest, ChoiceListsGetTheirHeadEntry)
{
    struct Case
    {
        const char* name;
        ParamSpec spec;
        ZvSelectableItem head;
    };
    // The entry put before the choices depends on the kind of parameter. Both signal cases get an
    // "<unassigned>" entry and differ in the third argument, which is true for the single signal
    // that may be empty and false for the multi signal. A plain choice gets an entry with empty
    // text.
    const Case cases[] = {
        {"signal single, empty allowed", choiceParam("p", LvxParamView::Signal, "a", false, true),
         ZvSelectableItem("", "<unassigned>", true, 0, "", "")},
        {"signal multi", choiceParam("p", LvxParamView::Signal, "a", true, true),
         ZvSelectableItem("", "<unassigned>", false, 0, "", "")},
        {"choice, empty not allowed", choiceParam("p", LvxParamView::Choice, "a", false, false),
         ZvSelectableItem("", "", false, 3, "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({c.spec});
        const auto& choices = view.params().at(0).choiceInfo()->choices;
        // A fatal check, because the lines below read the front entry and the rest. The one extra
        // element is the head entry; the others have to follow it unchanged and in their order.
        ASSERT_EQ(choices.size(), guidanceChoices().size() + 1);
        EXPECT_EQ(choices.front(), c.head);
        EXPECT_EQ(choices.mid(1), guidanceChoices());
    }
}

TEST_F(ParamViewTest, PersonalityChoiceTexts)
{
    const ParamSpec personality = choiceParam("p", LvxParamView::Personality, "a");
    // The function's result replaces the choice's text even when it is empty. This one answers
    // only for choices with a location id, and Beta is the only one to get a text back. The list
    // has five texts because the head entry comes before the four choices.
    show({personality}, false, "item",
         [](const QString& deviceId, const QString& locationId, const QString& text) {
             return locationId.isEmpty() ? QString() : deviceId + ":" + text;
         });
    QStringList texts;
    for (const auto& choice : view.params().at(0).choiceInfo()->choices)
        texts << choice.text();
    EXPECT_EQ(texts, (QStringList{"", "", "dev:Beta", "", ""}));

    // No function: the texts stay.
    show({personality});
    texts.clear();
    for (const auto& choice : view.params().at(0).choiceInfo()->choices)
        texts << choice.text();
    EXPECT_EQ(texts, (QStringList{"", "Alpha", "Beta", "Gamma", "Delta"}));
}

TEST_F(ParamViewTest, GroupsArePlacedAtTheirFirstParameter)
{
    // A group row is created where its first member occurs, and later members join it there. G1
    // thus comes between p1 and p3 because of p2, and p4 joins it after p3 without making a second
    // row. Within G1 the same rule puts Sub before p4, and p6 ends up beside p2.
    show({stringParam("p1", ""), grouped(stringParam("p2", ""), {"G1", "Sub"}), stringParam("p3", ""),
          grouped(stringParam("p4", ""), {"G1"}), grouped(stringParam("p5", ""), {"G2"}),
          grouped(stringParam("p6", ""), {"G1", "Sub"})});
    const QTreeWidget* tree = view.tree();
    EXPECT_EQ(topLevelTexts(tree), (QStringList{"p1", "G1", "p3", "G2"}));
    QTreeWidgetItem* g1 = tree->topLevelItem(1);
    EXPECT_TRUE(isGroupItem(g1));
    // A group row fills the same data slots as a parameter row, with a visible, non-editable
    // parameter of its own. Its id carries the "GROUP: " prefix, while the display name and search
    // text are the bare group name.
    EXPECT_EQ(g1->data(0, Qt::UserRole).toString(), "GROUP: G1");
    EXPECT_EQ(g1->data(1, Qt::UserRole + 2).toString(), "G1");
    const LvxParamView groupParam = g1->data(1, Qt::UserRole + 1).value<LvxParamView>();
    EXPECT_EQ(groupParam.id(), "GROUP: G1");
    EXPECT_EQ(groupParam.displayName(), "G1");
    EXPECT_TRUE(groupParam.visible());
    EXPECT_FALSE(groupParam.editable());
    EXPECT_EQ(childTexts(g1), (QStringList{"Sub", "p4"}));
    EXPECT_EQ(childTexts(g1->child(0)), (QStringList{"p2", "p6"}));
    // An action's visibility is a flag of its own, so these checks work although the window was
    // never shown. The folding actions are offered only while there are groups.
    EXPECT_TRUE(view.collapseAllAction()->isVisible());
    EXPECT_TRUE(view.expandAllAction()->isVisible());
    EXPECT_TRUE(view.toolBarSeparator()->isVisible());

    // Showing a flat list on the same view has to take the folding actions away again. Reset does
    // not depend on groups and stays enabled.
    show({stringParam("p1", ""), stringParam("p2", "")});
    EXPECT_EQ(topLevelTexts(tree), (QStringList{"p1", "p2"}));
    EXPECT_FALSE(view.collapseAllAction()->isVisible());
    EXPECT_FALSE(view.expandAllAction()->isVisible());
    EXPECT_FALSE(view.toolBarSeparator()->isVisible());
    EXPECT_TRUE(view.resetAction()->isEnabled());
}

// An empty item id means that there is no item: even with parameters passed in, the tree stays
// empty, reset is disabled and the folding actions are hidden.
TEST_F(ParamViewTest, EmptyIdShowsNothing)
{
    show({grouped(stringParam("p1", ""), {"G"})}, false, "");
    EXPECT_EQ(view.tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(view.resetAction()->isEnabled());
    EXPECT_FALSE(view.collapseAllAction()->isVisible());
    EXPECT_FALSE(view.toolBarSeparator()->isVisible());
}

TEST_F(ParamViewTest, DevGroupLastInNaturalOrderAndToggleSparesIt)
{
    // Hidden and shown parameters are mixed, so the order in the development group cannot be
    // mistaken for the order given. Each value of the referenced flag occurs once, and "bare" has
    // no display name.
    const std::vector<ParamSpec> specs{
        hidden(stringParam("h10", ""), "Item 10", std::nullopt),
        grouped(stringParam("e", ""), {"G"}),
        hidden(stringParam("h2", ""), "Item 2", false),
        withEditable(stringParam("locked", ""), false),
        hidden(stringParam("bare", ""), "", true),
    };
    show(specs);
    EXPECT_EQ(topLevelTexts(view.tree()), (QStringList{"G", "locked"})) << "hidden rows only in dev mode";

    // Created only after the first show(), which has to run without development mode, and kept to
    // the end of the test so that the later show() calls still see it.
    DevModeLogging devMode;
    show(specs);
    EXPECT_EQ(topLevelTexts(view.tree()), (QStringList{"G", "locked", "NON-VISIBLE PARAMS [Dev Mode]"}));
    QTreeWidgetItem* dev = view.tree()->topLevelItem(2);
    // A hidden row is labelled with its name and its id in brackets, or the bracketed id alone
    // when the name is empty. Numbers are compared by value, so Item 2 precedes Item 10 although
    // h10 was given first.
    EXPECT_EQ(childTexts(dev), (QStringList{"[bare]", "Item 2 [h2]", "Item 10 [h10]"}));
    // Only an explicit false for the referenced flag strikes the text out: h2 is struck, while
    // bare (true) and h10 (no value) are not.
    EXPECT_FALSE(row("bare")->font(0).strikeOut());
    EXPECT_TRUE(row("h2")->font(0).strikeOut());
    EXPECT_FALSE(row("h10")->font(1).strikeOut());
    const QColor tipBase = view.tree()->palette().color(QPalette::Inactive, QPalette::ToolTipBase);
    EXPECT_EQ(dev->background(1).color(), tipBase);
    EXPECT_EQ(row("h2")->background(0).color(), tipBase);

    // Checking the action alone does not rebuild the rows; the next show() applies it. The locked
    // row then disappears, but the development group keeps its three rows.
    view.toggleNonEditableAction()->setChecked(true);
    show(specs);
    EXPECT_EQ(topLevelTexts(view.tree()), (QStringList{"G", "NON-VISIBLE PARAMS [Dev Mode]"}));
    EXPECT_EQ(childTexts(view.tree()->topLevelItem(1)).size(), 3);
    EXPECT_FALSE(view.nonEditableParamsShown());
}

TEST_F(ParamViewTest, ConstructionAndActions)
{
    // Uses a view of its own, because the fixture's view already has an owner attached and the
    // actions depend on which handlers are set.
    ZvParamViewWidget fresh;
    EXPECT_EQ(fresh.tree()->objectName(), "TEST_TREE");
    EXPECT_EQ(fresh.tree()->headerItem()->text(0), "Name");
    EXPECT_EQ(fresh.tree()->headerItem()->text(1), "Value");
    EXPECT_NE(qobject_cast<ZvItemDelegate*>(fresh.tree()->itemDelegate()), nullptr);
    EXPECT_FALSE(fresh.resetAction()->isVisible());
    EXPECT_FALSE(fresh.toggleNonEditableAction()->isVisible());
    EXPECT_TRUE(fresh.collapseAllAction()->isVisible());
    for (const char* name : {"TEST_RESET", "TEST_TOGGLENONEDITABLEPARAMVISIBILITY", "TEST_COLLAPSEALL",
                             "TEST_EXPANDALL"})
        EXPECT_NE(fresh.toolBar()->findChild<QWidget*>(name), nullptr) << name;

    // The reset action follows its handler: it appears when one is set and disappears when an
    // empty function replaces it.
    fresh.setResetToDefaultsHandler([](const QString&, const QString&, const QString&) {});
    EXPECT_TRUE(fresh.resetAction()->isVisible());
    fresh.setResetToDefaultsHandler({});
    EXPECT_FALSE(fresh.resetAction()->isVisible());

    // No signals; every slot with its defaulted forms.
    const QMetaObject* meta = fresh.metaObject();
    QStringList slotNames;
    // Starting at methodOffset() leaves out inherited methods. The meta-object lists a slot with a
    // default argument once per callable form, hence both collapseAll(bool) and collapseAll(). The
    // positions checked below follow declaration order, so inserting, removing or moving a slot
    // shifts them.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        slotNames << meta->method(i).methodSignature();
    EXPECT_EQ(slotNames.size(), 21);
    EXPECT_EQ(slotNames.at(2), "collapseAll(bool)");
    EXPECT_EQ(slotNames.at(3), "collapseAll()");
    // The meta-object keeps type names as the declaration spells them, and string-based
    // connections match on that text. Writing the parameter type with another qualification would
    // break such connections even if the type is the same.
    EXPECT_EQ(slotNames.at(12), "handleCommitUserEditHandler(config_toolkit::LvxParamView,QString)");
    EXPECT_EQ(slotNames.at(15), "handleGotoLocation(QString,QString)");

    // Toggling without a handler changes the check state only.
    show({withEditable(stringParam("locked", ""), false)});
    // Drops what show() may have logged, so that the entry below comes from the trigger. The owner
    // only records the visibility call and does not show the parameters again, and so the locked
    // row is still there afterwards.
    owner.log.clear();
    view.toggleNonEditableAction()->trigger();
    EXPECT_EQ(owner.log, QStringList{"visibility 0"});
    EXPECT_NE(row("locked"), nullptr);
}

TEST_F(ParamViewTest, TwoArgumentGotoLocationPassesAnEmptyParameter)
{
    // Reaches the two-argument form by name, as a string-based connection would. The call is
    // direct because sender and receiver share a thread, so the log is filled on return. The entry
    // ends in "|" because the parameter id is empty.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "handleGotoLocation", Q_ARG(QString, "dev"),
                                          Q_ARG(QString, "loc")));
    EXPECT_EQ(owner.log, QStringList{"gotoLocation dev|loc|"});
}

TEST_F(ParamViewTest, OutsetLinkGoesToTheParameter)
{
    QTemporaryDir folder;
    // The picture file does not exist, yet the row still gets its link, as an outset row shows a
    // text and not the picture. The title contains markup to check that it is not taken over as
    // such.
    show({imageParam("pic", folder.filePath("none.png"), LvxParamImageView::Outset, "<b>Diagram</b>")});
    QLabel* link = editorOf<QLabel>("pic");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->text().contains("<b>"));
    owner.log.clear();
    // The link's own text plays no part: the destination is made from the device, the item and the
    // row's parameter, so even "whatever" leads to pic.
    emit link->linkActivated("whatever");
    EXPECT_EQ(owner.log, QStringList{"gotoLocation dev|item|pic"});
}

TEST_F(ParamViewTest, DocLinksOpenOnlyWebPages)
{
    // Both captures have to be in place before a link is activated, so that an opened address
    // lands in a list here and not in the desktop's browser or file manager.
    lvxtest::UrlCapture web("https");
    lvxtest::UrlCapture files("file");
    show({docParam("d", "https://example.com/a?b=1&c=\"2\"", "<i>Manual</i>")});
    QLabel* label = editorOf<QLabel>("d");
    ASSERT_NE(label, nullptr);
    // The label must not open links by itself; it emits linkActivated, and the receiver decides by
    // scheme. Turning external links on would bypass that decision.
    EXPECT_FALSE(label->openExternalLinks());
    // Address and title are escaped separately. In the address, & becomes &amp; and the quotes
    // become &quot;, so they cannot end the href attribute early; the tags in the title turn into
    // visible text.
    EXPECT_EQ(label->text(), "<a href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\">&lt;i&gt;Manual&lt;/i&gt;</a>");
    emit label->linkActivated("https://example.com/a");
    // Neither of these may be opened: the file address must not reach the file capture, and the
    // https list has to keep its single entry.
    emit label->linkActivated("file:///etc/passwd");
    emit label->linkActivated("javascript:alert(1)");
    EXPECT_EQ(web.urls(), QList<QUrl>{QUrl("https://example.com/a")});
    EXPECT_TRUE(files.urls().isEmpty());
}

// Interaction.

TEST_F(ParamViewTest, StringEditorCommitsTrimmedTextOnce)
{
    // The edited row is the second one, so its being the current row at the end is an effect of
    // editing it and not of its being first.
    show({stringParam("other", "x"), stringParam("s", "old")});
    showWindow();
    QLineEdit* edit = editorOf<QLineEdit>("s");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // The text is trimmed before it is compared with the parameter's value: "old " becomes "old",
    // which is unchanged, so Return commits nothing.
    QTest::keyClicks(edit, "old ");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(owner.commits.empty()) << "a trailing space alone commits nothing";

    edit->selectAll();
    QTest::keyClicks(edit, "  new value ");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(owner.commits.size(), 1u);
    EXPECT_EQ(owner.commits[0].param.id(), "s");
    // A commit hands over the parameter as it was before the edit, with the new text beside it.
    // The editor's own copy is updated afterwards, so the next edit is compared with "new value"
    // and not with "old".
    EXPECT_EQ(owner.commits[0].param.value(), "old");
    EXPECT_EQ(owner.commits[0].value, "new value");
    EXPECT_EQ(view.tree()->currentItem(), row("s"));
    EXPECT_EQ(edit->property("param").value<LvxParamView>().value(), "new value");
}

TEST_F(ParamViewTest, CheckBoxCommitsTrueOrFalse)
{
    show({boolParam("b", "1")});
    showWindow();
    QCheckBox* box = editorOf<QCheckBox>("b");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isChecked());
    // Clicks near the left end, half the height in, where the indicator lies. The box may be
    // stretched across a wide column, and its centre need not be a spot that toggles it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    ASSERT_EQ(owner.commits.size(), 2u);
    EXPECT_EQ(owner.commits[0].param.value(), "1");
    EXPECT_EQ(owner.commits[0].value, "false");
    // The second commit carries "false" as its old value, which shows that the first click updated
    // the parameter stored on the box even though nothing was shown again. The original "1" is not
    // restored: commits use the words true and false.
    EXPECT_EQ(owner.commits[1].param.value(), "false");
    EXPECT_EQ(owner.commits[1].value, "true");
}

TEST_F(ParamViewTest, MultiEditorCommitsTheCheckedIds)
{
    show({choiceParam("m", LvxParamView::Choice, "a", true)});
    showWindow();
    QWidget* editor = editorOf("m");
    ASSERT_NE(editor, nullptr);
    lvxtest::ModalResponder responder;
    // The answer has to be registered before the click, because the click opens a modal dialog and
    // returns only once that is closed.
    responder.answerNext([](QWidget* dialog) {
        QListWidget* list = dialog->findChild<QListWidget*>("TEST_LIST");
        // The loop does nothing if the dialog has no such list, but the button below is still
        // pressed. The dialog then closes and the test fails on its expectations without waiting
        // for input.
        for (int i = 0; list && i < list->count(); ++i) {
            if (list->item(i)->text() == "Gamma")
                list->item(i)->setCheckState(Qt::Checked);
        }
        lvxtest::pressStandardButton(dialog, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(editor->findChild<QWidget*>("TEST_EDIT"), Qt::LeftButton);
    EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    ASSERT_EQ(owner.commits.size(), 1u);
    // The id that was already set stays checked and the new one is added; the two are joined with
    // one semicolon.
    EXPECT_EQ(owner.commits[0].value, "a;c");
}

TEST_F(ParamViewTest, UserPropertyBecomesValueText)
{
    show({stringParam("p", "old")});
    // Each kind of value has its own conversion: booleans become words, strings are trimmed, and
    // lists are joined with a semicolon. An empty element is kept in the join, so {"a", "", "b"}
    // gives "a;;b".
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(true), "true"},
        {QVariant(false), "false"},
        {QVariant(QString("  padded text \t")), "padded text"},
        {QVariant(QStringList{"a", "", "b"}), "a;;b"},
        {QVariant(7), "7"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        owner.commits.clear();
        FakeEditor editor(value);
        // Every round starts from a parameter whose value is "old", so each converted text is a
        // change and is committed. With a value equal to the converted text the slot would have
        // nothing to commit.
        editor.setProperty("param", QVariant::fromValue(stringParam("p", "old").build()));
        // Connected by name, because the slot takes no arguments and learns from its sender which
        // editor and which parameter it is about.
        QObject::connect(&editor, SIGNAL(editingFinished()), &view, SLOT(handleParamEditorValueChanged()));
        editor.finish();
        ASSERT_EQ(owner.commits.size(), 1u);
        EXPECT_EQ(owner.commits[0].value, text);
    }
}

TEST_F(ParamViewTest, ValueChangeWithoutSenderOrToolDoesNothing)
{
    ParamSpec toolless = customToolParam("t", "Tool");
    toolless.customToolInfo.reset();
    show({toolless, stringParam("s", "")});
    // Invoked directly, the slot has no sender and therefore neither a parameter nor a value; it
    // has to return without reporting anything.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "handleParamEditorValueChanged"));
    FakeEditor editor(true);
    // Here there is a sender, but its parameter is of the custom tool kind without any tool
    // information, so there is nothing to launch, and the value must not be committed as text
    // instead.
    editor.setProperty("param", QVariant::fromValue(toolless.build()));
    QObject::connect(&editor, SIGNAL(editingFinished()), &view, SLOT(handleParamEditorValueChanged()));
    editor.finish();
    EXPECT_TRUE(owner.commits.empty());
    EXPECT_TRUE(owner.launches.empty());
}

TEST_F(ParamViewTest, CustomToolPressesLaunchEveryTime)
{
    show({stringParam("s", ""), customToolParam("t", "Tool")});
    showWindow();
    QWidget* editor = editorOf("t");
    ASSERT_NE(editor, nullptr);
    QWidget* button = editor->findChild<QWidget*>("TEST_CUSTOM_BUTTON");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Moves the current row away between the presses. The second press has to launch again
    // although no value has changed, and it also has to make the tool's row current once more.
    view.tree()->setCurrentItem(row("s"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(owner.launches.size(), 2u);
    EXPECT_EQ(owner.launches[1].path(), "/opt/tools/pinmux");
    EXPECT_EQ(owner.launches[1].cmdArgs(), (QStringList{"--device", "dev"}));
    EXPECT_EQ(view.tree()->currentItem(), row("t"));
    EXPECT_TRUE(owner.commits.empty());
}

TEST_F(ParamViewTest, OwnerRebuildingFromItsCommitHandler)
{
    std::vector<ParamSpec> specs{stringParam("s", "one"), boolParam("b", "0")};
    // The owner stores the value and shows everything again while the view is still inside the
    // editor's signal. The editor that sent the signal is being replaced at that moment, so it
    // must not be destroyed before its signal has returned; settle() runs the postponed deletions.
    owner.onCommit = [&](const LvxParamView& param, const QString& value) {
        for (ParamSpec& spec : specs) {
            if (spec.id == param.id())
                spec.value = value;
        }
        show(specs);
    };
    show(specs);
    showWindow();
    for (const QString value : {"two", "three"}) {
        // Fetched anew in each round, since the commit of the round before replaced the row and
        // its editor.
        QLineEdit* edit = editorOf<QLineEdit>("s");
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, value);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    QCheckBox* box = editorOf<QCheckBox>("b");
    ASSERT_NE(box, nullptr);
    box->click();
    settle();
    ASSERT_EQ(owner.commits.size(), 3u);
    // The second commit starts from "two", so the rebuilt editor carries the value the owner
    // stored and not the one from before.
    EXPECT_EQ(owner.commits[1].param.value(), "two");
    EXPECT_EQ(owner.commits[1].value, "three");
    EXPECT_EQ(owner.commits[2].value, "true");
    EXPECT_EQ(editorOf<QLineEdit>("s")->text(), "three");
}

TEST_F(ParamViewTest, UpAndDownReportEachRow)
{
    show({stringParam("p1", ""), grouped(stringParam("p2", ""), {"G"}), stringParam("p3", "")});
    showWindow();
    // The group has to be open for p2 to be a stop; the arrow keys pass over rows inside a closed
    // one.
    view.expandAllAction()->trigger();
    view.tree()->setFocus();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    // Making the first row current may itself be reported, so the record is emptied before the
    // keys are pressed.
    owner.selections.clear();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.tree(), Qt::Key_Down);
    QTest::keyClick(view.tree(), Qt::Key_Up);
    QStringList ids;
    for (const LvxParamView& param : owner.selections)
        ids << param.id();
    // Three times Down from p1 visits the group, p2 and p3, and Up returns to p2. The group row
    // counts as a stop of its own and contributes the empty id.
    EXPECT_EQ(ids, (QStringList{"", "p2", "p3", "p2"}));
    EXPECT_EQ(owner.selections[0], LvxParamView()) << "a group row reports a default parameter";
}

// Each tool-bar action has a key that works while the focus is in the view.
TEST_F(ParamViewTest, ToolBarKeysWorkFromInsideTheView)
{
    show({grouped(stringParam("p1", ""), {"G"}), grouped(withEditable(stringParam("p2", ""), false), {"H"})});
    showWindow();
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int answer; // the reset question's button; 0: no question
        QStringList log;
        bool expanded;
        QString toolTip;
        QAction* action;
    };
    // The rows run in turn on one view. The first leaves both groups closed, the second opens
    // them, and the last two expect them still open. The owner only records the visibility call,
    // so group H, whose one parameter is non-editable, is still there for the checks at the end.
    const Case cases[] = {
        {"Ctrl+- collapses all", Qt::Key_Minus, Qt::ControlModifier, 0, {}, false, "Collapse All (Ctrl+-)",
         view.collapseAllAction()},
        {"Ctrl++ expands all", Qt::Key_Plus, Qt::ControlModifier, 0, {}, true, "Expand All (Ctrl++)",
         view.expandAllAction()},
        {"Ctrl+R asks to reset", Qt::Key_R, Qt::ControlModifier, QMessageBox::Yes, {"reset dev|item|Item"}, true,
         "Reset Parameters to Defaults (Ctrl+R)", view.resetAction()},
        {"Ctrl+Shift+H hides non-editable parameters", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, 0,
         {"visibility 0"}, true, "Toggle Display of Non-Editable Parameters (Ctrl+Shift+H)",
         view.toggleNonEditableAction()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->toolTip(), c.toolTip);
        // Back from the question of an earlier row.
        view.activateWindow();
        ASSERT_TRUE(lvxtest::waitForWindowActive(&view));
        view.tree()->setFocus();
        // Only the first group is current, so a key handled by the tree itself would leave the
        // second group as it was and be noticed.
        view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
        owner.log.clear();
        lvxtest::ModalResponder responder;
        // An answer is registered only where a question is expected. The count checked below also
        // catches a question that did not come.
        if (c.answer)
            responder.answerNext([&](QWidget* dialog) { lvxtest::pressStandardButton(dialog, c.answer); });
        QTest::keyClick(view.tree(), c.key, c.modifiers);
        EXPECT_TRUE(responder.failure().isEmpty());
        EXPECT_EQ(responder.answeredCount(), c.answer ? 1 : 0);
        EXPECT_EQ(owner.log, c.log);
        // Both groups: the tree's own Minus and Plus would fold only the current one.
        EXPECT_EQ(view.tree()->topLevelItem(0)->isExpanded(), c.expanded);
        EXPECT_EQ(view.tree()->topLevelItem(1)->isExpanded(), c.expanded);
    }
}

// An image panel inside the view: its zoom keys work while the focus is in
// the panel, and the view's own keys still work from there. The rows run in
// turn, each from the state the one before left.
TEST_F(ParamViewTest, ZoomKeysWorkInAnImagePanelInsideTheViewBesideTheViewsKeys)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("picture.png");
    ASSERT_TRUE(writeTestPng(png));
    show({grouped(stringParam("p1", ""), {"G"}), grouped(stringParam("p2", ""), {"H"})});
    // The panel is a child of the view and goes into its layout, so that the view's own keys also
    // apply while the focus is somewhere in the panel.
    auto* panel = new norda::base_configurator::LvxFramedOutsetParamWidget(
        "Clock tree", new LvxOutsetParamImageWidget(png), &view);
    view.layout()->addWidget(panel);
    showWindow();
    auto* zoomBar = panel->findChild<QToolBar*>();
    ASSERT_NE(zoomBar, nullptr);
    // A click on the picture focuses its scroll area.
    QWidget* picture = panel->findChild<LvxEmbeddedScrollArea*>();
    ASSERT_NE(picture, nullptr);
    QWidget* tree = view.tree();
    const auto groupsExpanded = [this] {
        return QList<bool>{view.tree()->topLevelItem(0)->isExpanded(), view.tree()->topLevelItem(1)->isExpanded()};
    };
    const QList<bool> both{true, true};
    const QList<bool> neither{false, false};
    // The expectations below are absolute states and not changes, so the starting point has to be
    // certain: both groups open.
    ASSERT_EQ(groupsExpanded(), both);

    struct Case
    {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double zoomAfter;
        QList<bool> expandedAfter;
    };
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Each zoom step multiplies or divides by 1.2: 1.0, 1.2, 1.44 and back to 1.2, until
    // Ctrl+Alt+0 returns to 1.0. Ctrl alone belongs to the view's groups and leaves the factor,
    // while Ctrl+Alt belongs to the panel and leaves the groups, and does nothing from the tree.
    const Case cases[] = {
        {"Ctrl+Alt++ in the panel zooms in", zoomBar, Qt::Key_Plus, ctrlAlt, 1.2, both},
        {"Ctrl+Alt++ again zooms further", zoomBar, Qt::Key_Plus, ctrlAlt, 1.44, both},
        {"Ctrl+Alt+- in the panel zooms out", zoomBar, Qt::Key_Minus, ctrlAlt, 1.2, both},
        {"Ctrl+- in the panel collapses the view's groups", zoomBar, Qt::Key_Minus, Qt::ControlModifier, 1.2,
         neither},
        {"Ctrl++ in the panel expands them", zoomBar, Qt::Key_Plus, Qt::ControlModifier, 1.2, both},
        {"Ctrl+Alt+0 in the panel fits the picture", zoomBar, Qt::Key_0, ctrlAlt, 1.0, both},
        {"Ctrl+Alt++ on the picture zooms in", picture, Qt::Key_Plus, ctrlAlt, 1.2, both},
        {"Ctrl+- on the picture collapses the view's groups", picture, Qt::Key_Minus, Qt::ControlModifier, 1.2,
         neither},
        {"Ctrl+Alt+- in the view's list leaves the panel alone", tree, Qt::Key_Minus, ctrlAlt, 1.2, neither},
        {"Ctrl++ in the view's list expands its groups", tree, Qt::Key_Plus, Qt::ControlModifier, 1.2, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        // The key goes to this widget, and which shortcuts apply depends on the focus; without it
        // a row could pass or fail for the wrong reason.
        ASSERT_TRUE(c.focus->hasFocus());
        QTest::keyClick(c.focus, c.key, c.modifiers);
        // Compared with a tolerance, because the factor comes from repeated floating-point
        // multiplication and division.
        EXPECT_NEAR(panel->zoomFactor(), c.zoomAfter, 1e-9);
        EXPECT_EQ(groupsExpanded(), c.expandedAfter);
    }
}

// Every stop of Tab and Shift+Tab through more parameters than a few
// viewports hold is in sight, with the view's own scrolling to its current
// row off, across a stretch of rows longer than those that Tab does not
// stop at; a click on an editor half out of sight still leaves the rows
// where they are.
TEST_F(ParamViewTest, TabBringsEachEditorIntoSightAndAClickScrollsNothing)
{
    constexpr int count = 120;
    std::vector<ParamSpec> many;
    QSet<QString> editable;
    for (int i = 0; i < count; ++i) {
        const QString id = QString("p%1").arg(i);
        // Every third parameter is a check box. Rows 60 to 99 are locked and have no editor, which
        // leaves 80 of the 120 ids as stops, and rows 20 to 29 lie in a group, so the walk also
        // crosses nested rows.
        ParamSpec spec = i % 3 == 1 ? boolParam(id, "true") : stringParam(id, "value");
        if (i >= 60 && i < 100)
            spec = withEditable(spec, false);
        else
            editable << id;
        many.push_back(i >= 20 && i < 30 ? grouped(spec, {"Group"}) : spec);
    }
    show(many);
    showWindow();
    QWidget* viewport = view.tree()->viewport();
    // Editors can be nested in a wrapper, so their own geometry may be relative to that; mapping
    // to the viewport makes the rectangles comparable with its visible area.
    const auto rectInViewport = [viewport](const QWidget* widget) {
        return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    };
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    struct Case
    {
        const char* name;
        Qt::Key key;
    };
    for (const Case& c : {Case{"Tab", Qt::Key_Tab}, Case{"Shift+Tab", Qt::Key_Backtab}}) {
        SCOPED_TRACE(c.name);
        // Both directions start at the filter box, outside the tree, so that each pass has to
        // enter the rows and go through all of them.
        view.findChild<QLineEdit*>("TEST_FILTER")->setFocus();
        int inTree = 0;
        QStringList outOfSight;
        QSet<QString> reached;
        // 140 steps for 80 editors leave room for the stops outside the tree, such as the tool bar
        // and the filter box, which are skipped below.
        for (int step = 0; step < count + 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (!viewport->isAncestorOf(focus))
                continue;
            ++inTree;
            const QWidget* cell = focus;
            // Climbs from the focused widget to the cell's widget, the direct child of the
            // viewport, which carries the parameter. For a plain editor both are the same and the
            // loop does not run.
            while (cell->parentWidget() != viewport)
                cell = cell->parentWidget();
            reached << cell->property("param").value<LvxParamView>().id();
            if (!viewport->rect().contains(rectInViewport(focus)))
                outOfSight << focus->property("param").value<LvxParamView>().id();
            // Pictures are saved only when the environment names a directory for them; an ordinary
            // run skips this.
            if (!shots.isEmpty() && inTree == 30 && c.key == Qt::Key_Tab)
                EXPECT_TRUE(view.grab().save(shots + "/paramview-tab.png"));
        }
        // At least as many stops as editors, since the focus may come round to an editor again
        // within the 140 steps; the set comparison is what shows that no editor was left out.
        EXPECT_GE(inTree, editable.size());
        EXPECT_EQ(reached, editable);
        EXPECT_EQ(outOfSight, QStringList());
    }

    // The editor that the viewport's lower edge cuts.
    QScrollBar* bar = view.tree()->verticalScrollBar();
    bar->setValue(0);
    settle();
    QWidget* cut = nullptr;
    for (int i = 0; i < count && !cut; ++i) {
        auto* editor = editorOf(QString("p%1").arg(i));
        const QRect shown = editor ? rectInViewport(editor) : QRect();
        // Takes the first editor that crosses the lower edge yet has more than two pixels above
        // it, so that a click one pixel below its top still lands inside. In a viewport 200 high,
        // an editor from 190 to 210 qualifies and one starting at 198 does not.
        if (editor && editor->isVisible() && shown.top() < viewport->height() - 2 && shown.bottom() >= viewport->height())
            cut = editor;
    }
    ASSERT_NE(cut, nullptr);
    // Puts the focus on the tree first, so that the check after the click shows that the click
    // moved it into the editor.
    view.tree()->setFocus();
    const int before = bar->value();
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(5, 1));
    EXPECT_TRUE(cut->hasFocus() || cut->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(bar->value(), before);
}

// Tab walks the editors in the order of the rows as shown: grouped
// parameters under their group, the hidden ones sorted in theirs, and rows
// with a go-to button among the plain ones.
TEST_F(ParamViewTest, TabFollowsTheRowsAsShown)
{
    // Gives the parameter a place to go to. The label of that place comes from the last function
    // passed to showParameters() below.
    const auto withGoto = [](ParamSpec spec) {
        spec.gotoLocations = {{"L1", ""}};
        return spec;
    };
    struct Case
    {
        const char* name;
        std::vector<ParamSpec> specs;
        bool devMode;
    };
    const Case cases[] = {
        {"groups between top-level rows",
         {grouped(stringParam("a", "1"), {"First"}), stringParam("b", "1"), grouped(boolParam("c", "true"), {"Second"}),
          grouped(stringParam("d", "1"), {"First"}), stringParam("e", "1")},
         false},
        {"rows with a go-to button",
         {stringParam("a", "1"), withGoto(stringParam("b", "1")), stringParam("c", "1"),
          withGoto(withEditable(stringParam("d", "1"), false)), stringParam("e", "1")},
         false},
        {"hidden parameters in development mode",
         {hidden(stringParam("z", "1"), "Zeta", true), stringParam("a", "1"), hidden(stringParam("y", "1"), "Alpha", true)},
         true},
    };
    // Finds the row that owns a focused widget, looking in both columns because spanning rows keep
    // theirs in column 0. It accepts anything inside the cell, so a go-to button counts for its
    // row, and it gives null for a stop outside the tree.
    const auto rowOf = [this](const QWidget* focus) -> QTreeWidgetItem* {
        for (QTreeWidgetItemIterator it(view.tree()); *it; ++it) {
            for (int column : {0, 1}) {
                const QWidget* cell = view.tree()->itemWidget(*it, column);
                if (cell && (cell == focus || cell->isAncestorOf(focus)))
                    return *it;
            }
        }
        return nullptr;
    };
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so that the development rules are cleared again before
        // the next case.
        std::optional<DevModeLogging> devMode;
        if (c.devMode)
            devMode.emplace();
        // Called directly because the fixture's show() does not pass the function that names go-to
        // targets.
        view.showParameters("dev", "item", "Item", true, build(c.specs), false, {},
                            [](const QString&, const QString&, const QString&) { return QString("Target"); });
        showWindow();
        view.tree()->expandAll();
        settle();
        QStringList shown;
        // The iterator goes depth first, a parent before its children, which is the order seen on
        // screen once everything is expanded. Rows without a widget are left out, as Tab has
        // nothing to stop at there.
        for (QTreeWidgetItemIterator it(view.tree()); *it; ++it) {
            if (view.tree()->itemWidget(*it, 1) || view.tree()->itemWidget(*it, 0))
                shown << (*it)->data(0, Qt::UserRole).toString();
        }
        QStringList tabbed;
        view.findChild<QLineEdit*>("TEST_FILTER")->setFocus();
        for (int step = 0; step < 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QTreeWidgetItem* row = rowOf(QApplication::focusWidget());
            if (!row)
                continue;
            const QString id = row->data(0, Qt::UserRole).toString();
            // A row can be stopped at more than once, at its editor and its button or when Tab
            // comes round again. Recording only the first stop turns the walk into a list of rows
            // to compare with the one shown.
            if (!tabbed.contains(id))
                tabbed << id;
        }
        EXPECT_EQ(tabbed, shown);
        if (!shots.isEmpty())
            EXPECT_TRUE(view.grab().save(shots + "/paramview-tab-order-" + QString(c.name).replace(' ', '-') + ".png"));
    }
}

// A row editor's choice dialog is a window of its own: Tab through it moves
// no rows of the view behind, wherever the user has put the dialog.
TEST_F(ParamViewTest, TabInADialogOfARowEditorLeavesTheViewWhereItIs)
{
    // The choice row comes first and forty rows follow, so the tree has something to scroll and a
    // wrongly handled Tab would move the bar.
    std::vector<ParamSpec> many{choiceParam("m", LvxParamView::Choice, "a", true)};
    for (int i = 0; i < 40; ++i)
        many.push_back(stringParam(QString("p%1").arg(i), "value"));
    show(many);
    showWindow();
    QScrollBar* bar = view.tree()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* editor = editorOf("m");
    ASSERT_NE(editor, nullptr);
    const int before = bar->value();
    QList<int> scrolled;
    QStringList tabbedTo;
    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget* dialog) {
        // Below the view's window, over where its lower rows would lie.
        dialog->move(view.mapToGlobal(QPoint(0, view.height() + 40)));
        QApplication::setActiveWindow(dialog);
        // Failures in here are recorded without leaving the function, because the dialog still has
        // to be closed at the end; an early return would leave it open and the click that opened
        // it waiting.
        if (!lvxtest::waitForWindowActive(dialog)) {
            ADD_FAILURE() << "the dialog never became active";
        } else {
            dialog->findChild<QLineEdit*>()->setFocus();
            for (int step = 0; step < 4; ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                if (!focus || !dialog->isAncestorOf(focus)) {
                    ADD_FAILURE() << "Tab left the dialog";
                    break;
                }
                // The class names serve only the failure message, to tell where the focus was when
                // the rows moved.
                tabbedTo << focus->metaObject()->className();
                scrolled << bar->value();
            }
            const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                EXPECT_TRUE(view.grab().save(shots + "/paramview-dialog-tab.png"));
        }
        lvxtest::pressStandardButton(dialog, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(editor->findChild<QWidget*>("TEST_EDIT"), Qt::LeftButton);
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    // Needs four readings equal to the position before, so a walk that broke off early fails as
    // well as one that scrolled.
    EXPECT_EQ(scrolled, QList<int>(4, before)) << tabbedTo.join(", ").toStdString();
}

TEST_F(ParamViewTest, ScrollKeptForTheSameItemOnly)
{
    std::vector<ParamSpec> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(withEditable(stringParam(QString("p%1").arg(i), "value"), false));
    show(many);
    showWindow();
    QScrollBar* bar = view.tree()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    // The same item shown again keeps this position, as happens when an owner rebuilds after a
    // commit. Another item id starts at the top. settle() comes before each check because the view
    // finishes its work in deferred steps.
    bar->setValue(10);
    show(many);
    settle();
    EXPECT_EQ(bar->value(), 10);
    show(many, false, "other");
    settle();
    EXPECT_EQ(bar->value(), 0);
    // Updates may be off during a rebuild, but they have to be on again afterwards, or the view
    // would no longer repaint.
    EXPECT_TRUE(view.updatesEnabled());
}

// Pictures take the width their cell leaves them, so that the value column
// fits the view and no control ends up behind a horizontal scroll bar; given
// the room, raster pictures stay at their natural size.
TEST_F(ParamViewTest, ValueColumnFitsTheViewAndPicturesShrinkToIt)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("wide.png");
    const QSize natural(360, 120);
    QImage picture(natural, QImage::Format_RGB32);
    picture.fill(QColor(60, 110, 200));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString svg = folder.filePath("wide.svg");
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    // The entity w sets only the width of the rectangle. The drawing's own size stays 360 by 120
    // whatever value w gets.
    svgFile.write("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY w \"10\">\n]>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"360\" height=\"120\" viewBox=\"0 0 360 120\">"
                  "<rect x=\"0\" y=\"0\" width=\"&w;\" height=\"30\"/></svg>\n");
    svgFile.close();
    ParamSpec drawing = imageParam("drawing", svg, LvxParamImageView::InlineIndented);
    // Pairs the entity name w with 20, where the document declares 10, so the row shows a drawing
    // whose source is altered on loading.
    drawing.imageInfo = LvxParamImageView(LvxParamImageView::InlineIndented, {}, false, {{"w", "20"}});

    const QStringList group{"Clock"};
    const ParamSpec combo = grouped(choiceParam("source", LvxParamView::Choice, ""), group);
    const ParamSpec comboWithGoto = grouped(choiceParam("block", LvxParamView::Block, "b", false), group);
    // 300 characters in a locked row, hence shown as text: the value column must not grow to the
    // length of the unbroken line.
    const ParamSpec longText = withEditable(stringParam("long", QString("word ").repeated(60)), false);
    struct Picture
    {
        QString id;
        int column;
        // Raster pictures have a largest size, their natural one; the vector drawing is checked
        // only for its proportions and its cell.
        bool raster;
    };
    struct Case
    {
        const char* name;
        std::vector<ParamSpec> specs;
        QList<Picture> pictures;
        QStringList textRows; // value cells that hold a text in place of a picture
        QString missingPath;  // the path that the "missing" row's label shows
    };
    // A picture that is not there shows its path, which has no blank to
    // break at.
    const QString missing = folder.filePath(QStringLiteral("device-support-library/").repeated(4) + "pinout.png");
    // Combines the rows that are always present with a picture whose path leads nowhere. It lists
    // no pictures but one text row, and the path is kept so that the label's text can be checked.
    const auto missingCase = [&](const QString& path) {
        const ParamSpec picture = grouped(imageParam("missing", path, LvxParamImageView::InlineIndented), group);
        return Case{"missing picture", {combo, comboWithGoto, picture}, {}, {"missing"}, path};
    };
    // Any word of the path breaks too: a bare file name of a few characters
    // up to well past the length of a long word, and a path with one long
    // word among short ones.
    QStringList missingPaths{missing, QStringLiteral("pinout_reference.png"),
                             folder.filePath(QStringLiteral("pics of the board/pinout WWWWWWWWWWWWWWWW.png"))};
    for (const int length : {1, 4, 8, 12, 16, 19, 20, 21, 24, 40})
        missingPaths << QStringLiteral("W").repeated(length);
    QList<Case> cases{
        {"raster pictures",
         {combo, comboWithGoto, grouped(imageParam("inline", png, LvxParamImageView::InlineIndented), group),
          grouped(imageParam("full", png, LvxParamImageView::InlineFullWidth), group), longText},
         {{"inline", 1, true}, {"full", 0, true}},
         {},
         {}},
        {"vector picture", {combo, comboWithGoto, grouped(drawing, group)}, {{"drawing", 1, false}}, {}, {}},
    };
    for (const QString& path : missingPaths) {
        // Several of these paths are bare names, looked up in the working directory. Should such a
        // file exist there, the case would show a picture and test something else.
        ASSERT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        cases << missingCase(path);
    }

    QTreeWidget* tree = view.tree();
    // True once there is nothing to scroll sideways and the two columns together are no wider than
    // the viewport.
    const auto fits = [tree] {
        return tree->horizontalScrollBar()->maximum() == 0 && tree->header()->length() <= tree->viewport()->width();
    };
    // A vector widget's height is worked out from its drawing's default size: at 360 by 120, a
    // width of 180 gives 180 / 360 * 120 = 60. Other picture widgets answer for themselves.
    const auto heightForWidth = [](const QWidget* picture, int width) {
        if (const auto* vector = qobject_cast<const QSvgWidget*>(picture)) {
            const QSize size = vector->renderer()->defaultSize();
            return qRound(double(width) / size.width() * size.height());
        }
        return picture->heightForWidth(width);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.missingPath.toStdString());
        // Hidden before the rows change, so that each case goes through a first layout on showing
        // and does not inherit the widths of the one before.
        view.hide();
        show(c.specs);
        showWindow();
        tree->expandAll();
        settle();
        // Makes sure that the row with two controls side by side really has its button; without it
        // the width checks below would miss their hardest case.
        ASSERT_NE(tree->itemWidget(row("block"), 1)->findChild<QPushButton*>("TEST_GOTO"), nullptr);

        // Narrows in two steps and then returns to 700, because pictures that have shrunk also
        // have to grow back to their natural size.
        for (const int viewWidth : {700, 320, 260, 700}) {
            SCOPED_TRACE(viewWidth);
            view.resize(viewWidth, 400);
            // Column widths and picture sizes depend on each other and settle over several events,
            // so the condition is awaited. A width that never fits fails here with the measured
            // columns in the message.
            EXPECT_TRUE(QTest::qWaitFor(fits, lvxtest::scaledMs(5000)))
                << "value column " << tree->columnWidth(1) << " beside name column " << tree->columnWidth(0)
                << " in a viewport of " << tree->viewport()->width();
            settle();
            const int viewportWidth = tree->viewport()->width();

            // Rows whose widget sits in column 1. Full-width pictures are left out, since their
            // widget is in column 0 and the lookup below would give null.
            QStringList valueRows = QStringList{"source", "block"} + c.textRows;
            for (const Picture& picture : c.pictures) {
                if (picture.column == 1)
                    valueRows << picture.id;
            }
            for (const QString& id : valueRows) {
                SCOPED_TRACE(id.toStdString());
                const QWidget* widget = tree->itemWidget(row(id), 1);
                ASSERT_NE(widget, nullptr);
                EXPECT_LE(widget->geometry().right(), viewportWidth);
                // A cell that fits could still hold a control that reaches beyond it, so every
                // visible descendant is measured as well, in viewport coordinates.
                for (const QWidget* control : widget->findChildren<QWidget*>()) {
                    if (control->isVisible()) {
                        EXPECT_LE(control->mapTo(tree->viewport(), control->rect().bottomRight()).x(),
                                  viewportWidth);
                    }
                }
            }

            if (!c.missingPath.isEmpty()) {
                const auto* label = dynamic_cast<const LvxParamLabelWidget*>(tree->itemWidget(row("missing"), 1));
                ASSERT_NE(label, nullptr);
                // The whole path as typed, with nothing put between its
                // characters, and room for every line of it.
                EXPECT_EQ(label->text(), "Image not found: " + c.missingPath);
                // The height has to be exactly what the wrapped text needs at the present width:
                // less would cut off lines, more would leave a gap in the row.
                EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->width();
            }

            for (const Picture& picture : c.pictures) {
                SCOPED_TRACE(picture.id.toStdString());
                const QWidget* image = tree->itemWidget(row(picture.id), picture.column);
                ASSERT_NE(image, nullptr);
                const QRect cell = tree->visualRect(tree->indexFromItem(row(picture.id), picture.column));
                // The picture is held against its cell as the tree lays it out; for a spanning row
                // the index is that of column 0.
                EXPECT_LE(image->geometry().right(), cell.right());
                EXPECT_EQ(image->height(), heightForWidth(image, image->width()));
                // The row takes its height from the item's size hint, so the hint has to follow
                // the picture whenever the width changes. Otherwise the row would clip the picture
                // or keep its old height.
                EXPECT_EQ(row(picture.id)->data(picture.column, Qt::SizeHintRole).toSize().height(),
                          heightForWidth(image, image->width()));
                if (picture.raster) {
                    // Raster pictures shrink but are not enlarged. At a view width of 700 there is
                    // room for the full 360 by 120, also when coming back from 260.
                    EXPECT_LE(image->width(), natural.width());
                    if (viewWidth == 700) {
                        EXPECT_EQ(image->size(), natural);
                    }
                }
            }
        }
    }
}

TEST_F(ParamViewTest, ResetQuestion)
{
    show({stringParam("s", "")});
    showWindow();
    struct Case
    {
        int button;
        QStringList log;
    };
    const Case cases[] = {{QMessageBox::No, {}}, {QMessageBox::Yes, {"reset dev|item|Item"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        owner.log.clear();
        QString text;
        lvxtest::ModalResponder responder;
        responder.answerNext([&](QWidget* dialog) {
            // The text stays empty if the dialog is not a message box, and the comparison below
            // then fails.
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                text = box->text();
            lvxtest::pressStandardButton(dialog, c.button);
        });
        // Returns only after the question is answered, so the text and the log can be checked
        // straight away.
        view.resetAction()->trigger();
        EXPECT_TRUE(responder.failure().isEmpty());
        EXPECT_EQ(text, "Are you sure you want to reset the parameter values for 'Item'?");
        EXPECT_EQ(owner.log, c.log);
    }
}

TEST(ParamViewReset, ViewGoneWhileTheQuestionIsOpen)
{
    // A guarded pointer turns null when the view is deleted, which is how the test tells that it
    // is gone and avoids deleting it again.
    QPointer<ZvParamViewWidget> view = new ZvParamViewWidget;
    int resets = 0;
    view->setResetToDefaultsHandler([&](const QString&, const QString&, const QString&) { ++resets; });
    view->showParameters("dev", "item", "Item", true, {}, false);
    lvxtest::ModalResponder responder;
    // Deletes the view from within the question's event loop, while the view's own action is still
    // being handled. When the question returns, the reset code must not touch the view any more
    // nor call the handler, which the count of zero shows.
    responder.answerNext([&](QWidget*) { delete view.data(); });
    view->resetAction()->trigger();
    EXPECT_TRUE(responder.failure().isEmpty());
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(resets, 0);
}

// The tree's rows and the conditional widget.

TEST(ZvTreeWidget, RowsSortInNaturalOrder)
{
    ZvTreeWidget tree;
    tree.setColumnCount(1);
    for (const char* label : {"pin 10", "pin 2", "Pin 1", "pin 2a"}) {
        // The sorting comes from this item class; a plain tree item compares texts character by
        // character and would put "pin 10" before "pin 2". The tree owns the items once they are
        // added.
        auto* item = new ZvTreeWidgetItem();
        item->setText(0, label);
        tree.addTopLevelItem(item);
    }
    tree.sortItems(0, Qt::AscendingOrder);
    // Digits are compared as whole numbers, hence 2 before 10, and "pin 2a" follows "pin 2" as the
    // longer text with the same number.
    EXPECT_EQ(topLevelTexts(&tree), (QStringList{"Pin 1", "pin 2", "pin 2a", "pin 10"}));
}

TEST(ZvTreeWidget, SuspendedSizeUpdatesRunOnceOnResume)
{
    ZvTreeWidget tree;
    tree.setItemDelegate(new ZvItemDelegate(&tree));
    tree.setColumnCount(2);
    tree.setWordWrap(true);
    auto* item = new ZvTreeWidgetItem();
    item->setText(1, QString("word ").repeated(40));
    tree.addTopLevelItem(item);
    tree.resize(300, 200);
    tree.suspendSizeUpdates();
    // While updates are suspended the request is only remembered, so the item still has no size
    // hint. Resuming carries it out without a further call.
    adjustItemSizes(&tree);
    EXPECT_FALSE(item->data(1, Qt::SizeHintRole).isValid());
    tree.resumeSizeUpdates();
    ASSERT_TRUE(item->data(1, Qt::SizeHintRole).isValid());
    const int narrowHeight = item->data(1, Qt::SizeHintRole).toSize().height();
    // 200 characters wrap over many lines in a tree 300 wide and over fewer in a column of 1200.
    // The smaller height shows that a later request measures again and does not keep the first
    // hint.
    tree.setColumnWidth(1, 1200);
    adjustItemSizes(&tree);
    EXPECT_LT(item->data(1, Qt::SizeHintRole).toSize().height(), narrowHeight);
}

// A rebuild looks every parameter's groups up while rows are still being
// added: what was added since the last lookup counts, and the first row of
// a name wins, a parameter row as well as a group row.
TEST(ZvGroupRowFinder, FindsRowsAddedSinceItsLastLookup)
{
    QList<QTreeWidgetItem*> topLevelItems;
    // The finder works on the caller's list and appends new top-level groups to it. G is thus at
    // index 0 once the first path has been created, and the rows appended here directly follow it.
    ZvGroupRowFinder finder(topLevelItems, 2);
    // An empty path means no group at all, so nothing is created and the parameter belongs at the
    // top level.
    EXPECT_EQ(finder.findOrCreate({}), nullptr);
    QTreeWidgetItem* sub = finder.findOrCreate({"G", "Sub"});
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(isGroupItem(sub));
    topLevelItems.append(new QTreeWidgetItem(QStringList{"p1"}));
    sub->addChild(new QTreeWidgetItem(QStringList{"Deep"}));
    auto* laterTwin = new QTreeWidgetItem(QStringList{"p1"});
    topLevelItems.append(laterTwin);

    EXPECT_EQ(finder.findOrCreate({"G", "Sub"}), sub);
    // Two rows are named p1 by now, and the earlier one is found. It is a parameter row, so a
    // group path of the same name uses that row and does not create a group beside it.
    EXPECT_EQ(finder.findOrCreate({"p1"}), topLevelItems.at(1));
    EXPECT_EQ(finder.findOrCreate({"G", "Sub", "Deep"}), sub->child(0));
    QTreeWidgetItem* other = finder.findOrCreate({"G", "Other"});
    EXPECT_EQ(other->parent(), topLevelItems.at(0));
    EXPECT_EQ(topLevelItems.at(0)->childCount(), 2);
    // G and the two p1 rows: repeated lookups created no further top-level rows, and Other went
    // under the existing G.
    EXPECT_EQ(topLevelItems.size(), 3);
    EXPECT_EQ(finder.findOrCreate({"G", "Other"}), other);
    // The rows belong to no tree, so the test deletes them; deleting a top-level item deletes its
    // children too.
    qDeleteAll(topLevelItems);
}

// A group met after many ungrouped parameters: finding its row again for
// each of its parameters costs CPU time that does not grow with the rows
// before it.
TEST(ZvGroupRowFinder, CostsTimeInStepWithTheRows)
{
    const auto bestCost = [](int rows) {
        double best = 1e9;
        // The shortest of three rounds is used, since disturbances can only add time. Deleting the
        // rows happens after the clock has been read and is not counted.
        for (int round = 0; round < 3; ++round) {
            QList<QTreeWidgetItem*> topLevelItems;
            ZvGroupRowFinder finder(topLevelItems, 2);
            const double start = lvxtest::threadCpuSeconds();
            for (int row = 0; row < rows; ++row) {
                auto* item = new QTreeWidgetItem({QString::number(row)});
                // The first half are plain rows that stand before the group. Each row of the
                // second half looks the group up again, so a search from the start of the list
                // would take about rows / 2 times rows / 2 steps.
                if (row < rows / 2)
                    topLevelItems.append(item);
                else
                    finder.findOrCreate({"Late group"})->addChild(item);
            }
            best = std::min(best, lvxtest::threadCpuSeconds() - start);
            qDeleteAll(topLevelItems);
        }
        return best;
    };
    // A run whose result is dropped, so that one-time costs do not land in the smaller
    // measurement.
    bestCost(100);
    const double small = bestCost(1000);
    const double large = bestCost(8000);
    // Eight times the rows: in step, about eight times the time; its
    // square, 64.
    constexpr double floor = 0.01;
    // The factor 24 lies between 8 and 64, which leaves slack on either side. The floor keeps tiny
    // readings from setting the limit: with 0.002 s for 1000 rows the limit is 24 * 0.01 = 0.24 s
    // and not 0.048 s.
    EXPECT_LE(large, 24 * std::max(small, floor)) << small << " s for 1000 rows, " << large << " s for 8000";
}

// Expand All and clearing the filter on a shown view lay out and paint the
// rows they bring back, each with its editor: their CPU time grows in step
// with the rows, whether the parameters share a few groups or each has one.
// Every editor shown costs each paint and each move of another one, in Qt's
// own code: the editors shown stay as many as a few viewports hold.
TEST(ParamViewCost, ExpandAllAndClearingTheFilterCostTimeInStepWithTheRows)
{
    using Step = std::function<void(ZvParamViewWidget&)>;
    const Step collapseAll = [](ZvParamViewWidget& view) { view.collapseAllAction()->trigger(); };
    const Step expandAll = [](ZvParamViewWidget& view) { view.expandAllAction()->trigger(); };
    // The trailing x in the ids makes the filter text unique: "p12x" occurs in neither "p120x" nor
    // "p112x", so one row is left at either size. The groups are opened first, so that clearing
    // the filter brings all the rows back.
    const Step filterToOneRow = [](ZvParamViewWidget& view) {
        view.expandAllAction()->trigger();
        view.filterBox()->lineEdit()->setText("p12x");
    };
    const Step clearFilter = [](ZvParamViewWidget& view) { view.filterBox()->lineEdit()->clear(); };
    struct Case
    {
        const char* name;
        // Zero means a group for each parameter; otherwise the parameters are dealt out in turn
        // over this many groups.
        int groups;
        Step prepare;
        Step step;
    } const cases[] = {
        {"Expand All, twenty groups", 20, collapseAll, expandAll},
        {"Expand All, a group each", 0, collapseAll, expandAll},
        {"clearing the filter, twenty groups", 20, filterToOneRow, clearFilter},
        {"clearing the filter, a group each", 0, filterToOneRow, clearFilter},
    };
    // Two passes, because handling the first batch of events can post layout or paint requests
    // that only the second one runs.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    struct Cost
    {
        double seconds;
        int shownEditors;
    };
    // Best of three steps on one view; what prepares a step is not counted.
    const auto bestCost = [&settle](const Case& c, int rows) {
        std::vector<ParamSpec> specs;
        for (int i = 0; i < rows; ++i) {
            const QString id = QString("p%1x").arg(i);
            ParamSpec spec = i % 2 ? boolParam(id, "true") : stringParam(id, "value");
            specs.push_back(grouped(spec, {QString("Group %1").arg(c.groups ? i % c.groups : i)}));
        }
        ZvParamViewWidget view;
        view.resize(500, 400);
        view.showParameters("dev", "item", "Item", true, build(specs), false);
        view.show();
        // Painting is part of what is measured, and a window that is not yet exposed would not
        // paint.
        EXPECT_TRUE(lvxtest::waitForWindowExposed(&view));
        settle();
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            c.prepare(view);
            settle();
            // The clock covers the action and the events that follow from it, since much of the
            // layout and painting takes place only in those events.
            const double start = lvxtest::threadCpuSeconds();
            c.step(view);
            settle();
            best = std::min(best, lvxtest::threadCpuSeconds() - start);
        }
        // The cells' widgets are the viewport's direct children. Counting only the visible ones
        // gives the editors shown at the end, whatever else exists but is hidden.
        const QWidgetList cells = view.tree()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return Cost{best, int(std::count_if(cells.cbegin(), cells.cend(), [](QWidget* w) { return w->isVisible(); }))};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cost small = bestCost(c, 300);
        const Cost large = bestCost(c, 2400);
        // Eight times the rows: in step, about eight times the time; its
        // square, 64.
        constexpr double floor = 0.01;
        EXPECT_LE(large.seconds, 24 * std::max(small.seconds, floor))
            << small.seconds << " s for 300 rows, " << large.seconds << " s for 2400";
        // Without at least one editor shown, the upper bound below would hold even if the rows had
        // lost their editors altogether.
        EXPECT_GT(small.shownEditors, 0);
        // The viewport has the same size in both runs, so eight times the rows may show at most
        // two editors more; the slack is for how rows fall at the edges.
        EXPECT_LE(large.shownEditors, small.shownEditors + 2)
            << small.shownEditors << " editors shown of 300 rows, " << large.shownEditors << " of 2400";
    }
}

TEST(ZvConditionalWidget, PagesAndLinks)
{
    auto* tree = new ZvTreeWidget;
    // Starts with the message showing, not the widget. The tree was made without a parent and ends
    // up as a child of the conditional widget, which therefore deletes it; the test must not.
    ZvConditionalWidget<ZvTreeWidget> conditional(tree, "No <a href=\"x\">results</a>");
    EXPECT_FALSE(conditional.widgetShown());
    conditional.setWidgetShown(true);
    EXPECT_TRUE(conditional.widgetShown());
    EXPECT_EQ(tree->parentWidget(), &conditional);
    QStringList links;
    QObject::connect(&conditional, &ZvConditionalWidgetBase::linkActivated,
                     [&](const QString& link) { links << link; });
    // A link in the message label is passed on through the conditional widget's own signal, so
    // users connect to that and not to the label.
    emit conditional.messageLabel()->linkActivated("x");
    EXPECT_EQ(links, QStringList{"x"});
}

} // namespace

