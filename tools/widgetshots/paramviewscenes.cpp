// Scenes of the parameter editors and the choice dialog.
#include "gui/paramview/paramchoicedialog.h"
#include "gui/paramview/paramchoicewidget.h"
#include "gui/paramview/paramcustomwidget.h"
#include "gui/paramview/parammultiwidgets.h"
#include "gui/paramview/paramsingleblockwidget.h"
#include "gui/paramview/paramsinglesignalwidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/shellwidgets/combobox.h"
#include "gui/shellwidgets/filterbox.h"
#include "tools/widgetshots/scene.h"

#include <QCompleter>
#include <QFormLayout>
#include <QLineEdit>
#include <QListView>
#include <QAction>
#include <QVBoxLayout>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;

// Sets up parameter editors and dialogs with fixed values and returns each as a widget to be
// rendered. One list of peripherals feeds the choice, block and multi-value editors as well as the
// choice dialog, so the same items can be compared across them. States that normally need typing,
// such as a running completion or a filter, are set by code before the widget is handed over.
ZvSelectableItem choice(const QString& id, const QString& text, int guidance, bool available = true)
{
    return ZvSelectableItem(id, text, available, guidance, {}, {});
}

// The order matters, as editorColumn picks items by position: 1 is UART 0 and 4 is SPI 0. The
// first item has an empty id and is the only one marked unavailable.
QList<ZvSelectableItem> peripherals()
{
    return {choice("", "(none)", 0, false),
            choice("uart0", "UART 0", ZvSelectableItem::GuidancePreferred),
            choice("uart1", "UART 1", ZvSelectableItem::GuidanceValid),
            choice("lpuart", "LPUART 1", ZvSelectableItem::GuidanceValid),
            choice("spi0", "SPI 0", ZvSelectableItem::GuidanceConstrained),
            choice("gpio", "GPIO", ZvSelectableItem::GuidanceNone)};
}

// A column of editors as the parameter view shows them; the completer's
// list is shown in the page, as a pop-up window would not be in the shot.
std::unique_ptr<QWidget> editorColumn()
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    auto* form = new QFormLayout;
    column->addLayout(form);
    // The editors keep their own height; the rest of the page stays empty.
    column->addStretch(1);

    // The id uart7 is not among those of peripherals(), which stop at uart1.
    auto* choiceEditor = new ZvParamChoiceWidget("mode");
    choiceEditor->setValueAndChoices("uart7", peripherals());
    form->addRow("Choice (value not offered)", choiceEditor);

    auto* block = new ZvParamSingleBlockWidget("block");
    block->setValueAndChoices("spi0", peripherals());
    block->comboBox()->lineEdit()->setText("uart");
    // Setting a line edit's text from code does not start its completer the way typing does, so
    // the prefix is given to it separately.
    block->completer()->setCompletionPrefix("uart");
    form->addRow("Single block", block);
    auto* completions = new QListView;
    // The view only borrows the model, which stays with the block editor's completer; both widgets
    // live in the same page.
    completions->setModel(block->completer()->completionModel());
    completions->setFixedHeight(80);
    completions->setIconSize(QSize(16, 16));
    form->addRow("Completer list", completions);

    auto* signalEditor = new ZvParamSingleSignalWidget("dev", "sig");
    signalEditor->setValueAndChoices(
        "s1;s2", {choice("s1", "UART0_TX", ZvSelectableItem::GuidancePreferred),
                  choice("s2", "UART0_RX", ZvSelectableItem::GuidanceValid)});
    form->addRow("Single signal", signalEditor);

    form->addRow("Custom tool", new ZvParamCustomWidget("Launch X"));

    auto* multi = new ZvParamMultiChoiceWidget("dev");
    // Texts and ids are parallel lists: UART 0, SPI 0 and GPIO stand for uart0, spi0 and gpio in
    // that order. GPIO is given an empty icon, so a value without one is shown too.
    multi->setValuesAndChoices({{"UART 0", itemStateIconOf(peripherals()[1])},
                                {"SPI 0", itemStateIconOf(peripherals()[4])},
                                {"GPIO", QIcon()}},
                               "Pins", {"uart0", "spi0", "gpio"}, peripherals());
    form->addRow("Multi-value", multi);
    return page;
}

std::unique_ptr<QWidget> choiceDialog()
{
    auto dialog = std::make_unique<ZvParamChoiceDialog>();
    dialog->setWindowTitle("Select values(s)");
    dialog->setPromptText("Select any value(s) to use for 'Pins'.");
    // Ticks one item the filter below matches by its text, UART 1, and one it does not, SPI 0.
    dialog->setCheckableChoices(peripherals(), {"spi0", "uart1"});
    // The filter is found by its object name and used at once, so the dialog must have a line edit
    // of exactly that name.
    dialog->findChild<QLineEdit*>("TEST_FILTER")->setText("uart");
    return dialog;
}

// The reset question for an item whose name, read from a design, carries
// markup: shown as typed.
std::unique_ptr<QWidget> resetQuestionForAMarkedUpName()
{
    // A local view is enough, as the widget returned is the question box and not the view.
    ZvParamViewWidget view;
    view.setResetToDefaultsHandler([](const QString&, const QString&, const QString&) {});
    // The parameter list is empty because only the display name matters for the question.
    view.showParameters("dev", "uart0", "<a href=\"file:///home/user/x.desktop\">UART0</a> <b>bold</b>", true, {},
                        false);
    // The lambda refers to the local view, so it has to run before this function returns.
    return boxShownBy([&view] { view.resetAction()->trigger(); });
}

} // namespace

void registerParamViewScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("paramview-editors"), QSize(420, 330), editorColumn});
    registry.add({QStringLiteral("paramview-choicedialog"), QSize(320, 300), choiceDialog});
    registry.add({QStringLiteral("paramview-resetquestion-markedupname"), QSize(400, 98),
                  resetQuestionForAMarkedUpName});
}

} // namespace lvx::widgetshots
