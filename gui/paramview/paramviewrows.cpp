// The rows of the parameter view: which editor each parameter type gets,
// what the rows carry, and the texts of values.
#include "foundation/records/selectableitem.h"
#include "foundation/textutils.h"
#include "gui/paramview/gotodialog.h"
#include "gui/paramview/imageeditor.h"
#include "gui/paramview/paramchoicewidget.h"
#include "gui/paramview/paramcustomwidget.h"
#include "gui/paramview/parammultiwidgets.h"
#include "gui/paramview/paramsingleblockwidget.h"
#include "gui/paramview/paramsinglesignalwidget.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "shell/imageresources.h"
#include "shell/shellicons.h"
#include "toolkit/widgets/externallink.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <type_traits>

namespace norda::config_toolkit::paramview {

namespace {

// MUX_ARM has no place in LvxParamView::Type but may still arrive.
constexpr int muxArmType = 5;

// A value of digits counts as a number, so "0" and "000" are unchecked while "1" and "42" are
// checked. Otherwise only "true", in any case, checks the box; an empty text, "yes" and "-1" leave
// it unchecked.
bool checkBoxState(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(value).hasMatch()) {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        // Too many digits for a number still means "not zero" unless they
        // all are zeros.
        return ok ? number != 0 : value.contains(QRegularExpression(QStringLiteral("[1-9]")));
    }
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Gives an empty list when the parameter has no choice info, so callers can search it without a
// test of their own.
QList<ZvSelectableItem> choicesOf(const LvxParamView& param)
{
    return param.choiceInfo() ? param.choiceInfo()->choices : QList<ZvSelectableItem>();
}

bool isMultiSelect(const LvxParamView& param)
{
    return param.choiceInfo() && param.choiceInfo()->multiSelect;
}

// A place a go-to button leads to, with the text the owner gave it.
struct ZvGotoTarget
{
    QString text;
    QString locationId;
    QString paramId;
};

// Documentation links come from device data: only web pages open.
void openDocLink(const QString& link)
{
    openExternalLink(QUrl(link), varentek::lvx::shared_toolkit::LinkSource::OutsideText);
}

} // namespace

void ZvParamViewWidget::prepareChoices(LvxParamView& param,
                                       const LocationTextFunction& personalityDisplayNameFunction) const
{
    if (!param.choiceInfo())
        return;
    // Works on a copy; the parameter changes only when the finished copy is set at the end.
    LvxParamChoiceView choiceInfo = *param.choiceInfo();
    if (param.type() == LvxParamView::Personality) {
        // Without a function the texts stay; empty ones still get the
        // location id.
        const LocationTextFunction keepText = [](const QString&, const QString&, const QString& text) {
            return text;
        };
        relabelChoices(choiceInfo.choices,
                       personalityDisplayNameFunction ? personalityDisplayNameFunction : keepText);
    }
    const bool emptyAllowed = choiceInfo.emptyAllowed;
    // Added after the relabelling, because that would fill the empty entry's text with a location
    // id. emptyAllowed does not decide whether the entry is passed on, only how it is marked:
    // where an empty value is not allowed it carries GuidanceConstrained. Only signals give it a
    // visible text.
    prependChoice(choiceInfo.choices,
                  ZvSelectableItem(QString(), param.type() == LvxParamView::Signal ? tr("<unassigned>") : QString(),
                                   !choiceInfo.multiSelect && emptyAllowed,
                                   emptyAllowed ? ZvSelectableItem::GuidanceNone
                                                : ZvSelectableItem::GuidanceConstrained,
                                   QString(), QString()));
    param.setChoiceInfo(std::move(choiceInfo));
}

// Returns at least one row for every type, even for an empty value, so the callers have something
// to show. Each row is a text with an icon, and only the types whose values are looked up part by
// part get state icons.
ZvEditButton::Rows ZvParamViewWidget::paramDisplayEntries(const LvxParamView& param) const
{
    switch (param.type()) {
    case LvxParamView::Boolean:
        // An editable boolean has no text because its check box shows the state; a read-only one
        // shows the raw value.
        return {{param.editable() ? QString() : param.value(), QIcon()}};
    case LvxParamView::Range:
    case LvxParamView::String:
    case LvxParamView::Image:
        return {{param.value(), QIcon()}};
    case LvxParamView::Choice:
    case LvxParamView::Signal:
    case LvxParamView::Mux:
    case LvxParamView::Personality: {
        // "a;;b" gives the parts a and b. An empty value gives no part, so one empty part is put
        // in; it can then match the empty entry that prepareChoices adds and show, for a signal,
        // its "<unassigned>" text.
        QStringList parts = param.value().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            parts << QString();
        const QList<ZvSelectableItem> choices = choicesOf(param);
        ZvEditButton::Rows entries;
        for (const QString& part : parts) {
            const auto choice = std::find_if(choices.begin(), choices.end(),
                                             [&](const ZvSelectableItem& item) { return item.id() == part; });
            if (param.choiceInfo() && choice != choices.end()) {
                entries.emplace_back(choice->text(), itemStateIconOf(*choice));
            } else {
                // A part without a choice is still shown, by the owner's text function if there is
                // one and otherwise as it stands, with the icon of a constrained choice to set it
                // apart.
                const QString text =
                    m_valueTextFunction ? m_valueTextFunction(m_infoDeviceId, m_infoId, param.id(), part) : part;
                entries.emplace_back(text, itemStateIcon(ZvSelectableItem::GuidanceConstrained));
            }
        }
        return entries;
    }
    case LvxParamView::CustomTool:
        return {{tr("Launch %1").arg(param.displayName()), QIcon()}};
    case LvxParamView::Doc:
        return {{param.docInfo().value_or(QString()), QIcon()}};
    case LvxParamView::Block:
    case LvxParamView::Placement: {
        // The first choice with the value's id supplies the text; failing that, the raw value is
        // shown, without the constrained icon that the types above would get.
        for (const ZvSelectableItem& choice : choicesOf(param)) {
            if (choice.id() == param.value())
                return {{choice.text(), QIcon()}};
        }
        return {{param.value(), QIcon()}};
    }
    default:
        return {{param.value(), QIcon()}};
    }
}

// The text a row carries and a read-only cell shows. For choice-like types all rows of
// paramDisplayEntries are joined: s1;s2, with the texts Speed and Torque, becomes two lines for a
// multi-select parameter and "Speed;Torque" for a single-select one. The other types it handles
// use the text of the first row.
QString ZvParamViewWidget::paramValueText(const LvxParamView& param) const
{
    const int type = param.type();
    if (type == LvxParamView::Choice || type == LvxParamView::Signal || type == LvxParamView::Mux) {
        // Without choice info the text is empty, although paramDisplayEntries would fall back to
        // the raw parts.
        if (!param.choiceInfo())
            return {};
        QStringList texts;
        for (const auto& entry : paramDisplayEntries(param))
            texts << entry.first;
        return texts.join(isMultiSelect(param) ? QStringLiteral("\n") : QStringLiteral(";"));
    }
    if (type == muxArmType || type > LvxParamView::Personality)
        return param.value();
    const ZvEditButton::Rows entries = paramDisplayEntries(param);
    return entries.empty() ? QString() : entries.front().first;
}

// Builds the row and collects its widget in rowWidgets instead of placing it, since a widget can
// be set on an item only once the item is in the tree. The caller has to insert the item, then
// hand over the widgets, and has to expect null for a parameter that is skipped.
QTreeWidgetItem* ZvParamViewWidget::createParamItem(RowWidgets& rowWidgets, const LvxParamView& param,
                                                    const QString& label,
                                                    const LocationTextFunction& personalityDisplayNameFunction,
                                                    const LocationTextFunction& gotoTargetNameFunction,
                                                    bool readOnly)
{
    if (skipParam(param))
        return nullptr;
    auto* item = new ZvTreeWidgetItem();
    const QString valueText = paramValueText(param);
    const QVariant paramData = QVariant::fromValue(param);
    for (int column = 0; column < m_tree->columnCount(); ++column) {
        // Every column carries the id and the whole record, so an index from any column leads back
        // to the parameter.
        item->setData(column, Qt::UserRole, param.id());
        item->setData(column, Qt::UserRole + 1, paramData);
    }
    // Label and value text are kept under a role of their own, because the displayed text may be
    // missing: an image over the full width shows no label, and a cell with a widget shows no
    // text.
    item->setData(0, Qt::UserRole + 2, label);
    item->setData(1, Qt::UserRole + 2, valueText);
    const bool fullWidthImage = param.type() == LvxParamView::Image && param.isInlineFullWidthImage();
    if (!fullWidthImage)
        item->setData(0, Qt::DisplayRole, label);

    // The button is created with the view as its parent, so each path below must either put it
    // into a row widget or delete it; otherwise it would stay behind as a stray child of the view.
    QPushButton* gotoButton = createGotoButton(param, personalityDisplayNameFunction, gotoTargetNameFunction);
    const int type = param.type();
    // Images and documentation links get their widget even when the parameter is not editable, as
    // the widget is the way to see or open them.
    if (param.editable() || type == LvxParamView::Image || type == LvxParamView::Doc) {
        // These types have no editor, so the row stays without a widget and without a value on
        // display.
        if (type == LvxParamView::Mux || type == muxArmType) {
            delete gotoButton;
            return item;
        }
        QWidget* editor = createEditor(param, valueText, readOnly);
        // An inline image must be able to shrink with its cell, as adjustItemSizes fits it to the
        // width. The other editors are kept at least as wide as they ask for.
        const bool inlineImage = type == LvxParamView::Image && !param.isOutsetImage();
        if (!inlineImage)
            editor->setMinimumWidth(editor->sizeHint().width());
        // Set on the editor itself and not on the row widget around it, so the record is found on
        // the object that sends the change signals.
        editor->setProperty("param", paramData);
        if (auto* lineEdit = qobject_cast<QLineEdit*>(editor))
            lineEdit->setFrame(false);
        // Without a go-to button the editor is the cell's widget; with one, both share a row
        // widget.
        rowWidgets.emplace_back(item, gotoButton ? createRowWidget({editor, gotoButton}) : editor);
    } else {
        item->setData(1, Qt::DecorationRole, shellIcon(ShellIcon::Locked));
        if (gotoButton) {
            // A cell holding a widget cannot rely on its own text, so the value moves into a label
            // beside the button. The display role stays empty, or the text would be painted behind
            // the label.
            auto* valueLabel = new QLabel(valueText, this);
            valueLabel->setTextFormat(Qt::PlainText); // a value from device data, never markup
            rowWidgets.emplace_back(item, createRowWidget({valueLabel, gotoButton}));
        } else {
            // Plain text in column 1 is what adjustItemSizes later measures and wraps.
            item->setData(1, Qt::DisplayRole, valueText);
        }
    }
    return item;
}

// Creates the editor without putting it in the tree and connects it to the view's handlers for a
// changed value and, where the editor reports it, for an interaction. readOnly disables editors
// that change a value; documentation links and images ignore it, as they stay usable in a
// read-only view.
QWidget* ZvParamViewWidget::createEditor(const LvxParamView& param, const QString& valueText, bool readOnly)
{
    switch (param.type()) {
    case LvxParamView::Boolean: {
        auto* box = new QCheckBox;
        box->setEnabled(!readOnly);
        // Set before the signals are connected; otherwise showing a checked value would be
        // reported as a change by the user.
        box->setChecked(checkBoxState(param.value()));
        box->setObjectName(QStringLiteral("TEST_BOOL_EDITOR"));
        connect(box, &QCheckBox::clicked, this, &ZvParamViewWidget::updateSelectionFromWidget);
        connect(box, &QCheckBox::stateChanged, this, &ZvParamViewWidget::handleParamEditorValueChanged);
        return box;
    }
    case LvxParamView::Range:
    case LvxParamView::String: {
        auto* edit = new QLineEdit;
        edit->setEnabled(!readOnly);
        edit->setText(param.value());
        const bool number = param.type() == LvxParamView::Range;
        edit->setObjectName(number ? QStringLiteral("TEST_NUMBER_EDITOR") : QStringLiteral("TEST_STRING_EDITOR"));
        // The tip only informs, as no validator is set here. A range of 0 to 10 with an increment
        // of 0.5 reads "Enter a number between 0 and 10 with a step of 0.5."
        if (number && param.editable() && param.rangeInfo()) {
            const LvxParamRangeView& range = *param.rangeInfo();
            edit->setStatusTip(tr("Enter a number between %1 and %2 with a step of %3.")
                                   .arg(formatParamNumber(range.minimum()), formatParamNumber(range.maximum()),
                                        formatParamNumber(range.increment())));
        }
        // editingFinished comes with Return or the loss of focus, so a half-typed text is not
        // reported on each key.
        connect(edit, &QLineEdit::editingFinished, this, &ZvParamViewWidget::handleParamEditorValueChanged);
        return edit;
    }
    case LvxParamView::CustomTool: {
        auto* editor = new ZvParamCustomWidget(valueText);
        editor->setEnabled(!readOnly);
        connect(editor, &ZvParamCustomWidget::editingFinished, this,
                &ZvParamViewWidget::handleParamEditorValueChanged);
        connect(editor, &ZvParamCustomWidget::userInteractionDetected, this,
                &ZvParamViewWidget::updateSelectionFromWidget);
        return editor;
    }
    case LvxParamView::Doc:
        return createDocLabel(param, valueText);
    case LvxParamView::Image:
        return param.isOutsetImage() ? createOutsetLink(param) : createImageEditor(param, nullptr);
    default:
        return createChoiceEditor(param, readOnly);
    }
}

// Picks the editor by type and by whether several values may be chosen. All of them are filled
// first and connected last, so that taking over the current value is not reported as an edit. A
// multi-select parameter of a type without a multi-value editor falls through to the plain single
// choice.
QWidget* ZvParamViewWidget::createChoiceEditor(const LvxParamView& param, bool readOnly)
{
    const int type = param.type();
    const QList<ZvSelectableItem> choices = choicesOf(param);
    // Generic because the multi-value editors and the single-choice one share the signal names but
    // no base class that declares them.
    const auto connectEditor = [this](auto* editor) {
        using Editor = std::remove_pointer_t<decltype(editor)>;
        connect(editor, &Editor::editingFinished, this, &ZvParamViewWidget::handleParamEditorValueChanged);
        connect(editor, &Editor::userInteractionDetected, this, &ZvParamViewWidget::updateSelectionFromWidget);
        return editor;
    };
    const auto valueTextFunction = [this](const QString& paramId, const QString& value) {
        // Reads the view's device and info ids when a text is needed, not when the editor is made.
        return m_valueTextFunction ? m_valueTextFunction(m_infoDeviceId, m_infoId, paramId, value) : value;
    };
    // emptyParts decides which values the dialog starts with. Keeping them, "a;;b" becomes a, an
    // empty value and b, and an empty text becomes one empty value, which can stand for the empty
    // entry. Skipping them gives a and b, and no values at all. The button's rows come from
    // paramDisplayEntries, which skips empty parts in either case.
    const auto multiEditor = [&](auto* editor, Qt::SplitBehavior emptyParts) {
        editor->setEnabled(!readOnly);
        editor->setValuesAndChoices(paramDisplayEntries(param), param.displayName(),
                                    param.value().split(QLatin1Char(';'), emptyParts), choices);
        return connectEditor(editor);
    };
    const bool multi = isMultiSelect(param);
    if (type == LvxParamView::Choice && multi)
        return multiEditor(new ZvParamMultiChoiceWidget(param.id()), Qt::KeepEmptyParts);
    if (type == LvxParamView::Signal && multi)
        return multiEditor(new ZvParamMultiSignalWidget(param.id()), Qt::KeepEmptyParts);
    if ((type == LvxParamView::Block || type == LvxParamView::Personality) && multi)
        return multiEditor(new ZvParamMultiChoiceWidget(param.id()), Qt::SkipEmptyParts);

    ZvParamChoiceWidget* editor = nullptr;
    if (type == LvxParamView::Signal) {
        // Needs no text function: this editor finds the text of each signal in its choices.
        editor = new ZvParamSingleSignalWidget(m_infoDeviceId, param.id());
    } else if (type == LvxParamView::Block || type == LvxParamView::Personality) {
        editor = new ZvParamSingleBlockWidget(param.id());
        // Installed before the value is set below, so that the function is in place for a value
        // that has no choice.
        editor->setValueTextFunction(valueTextFunction);
    } else {
        editor = new ZvParamChoiceWidget(param.id());
        if (type == LvxParamView::Choice)
            editor->setValueTextFunction(valueTextFunction);
    }
    editor->setEnabled(!readOnly);
    editor->setValueAndChoices(param.value(), choices);
    return connectEditor(editor);
}

// Both texts go in through one arg call, which replaces the places in a single pass; with two
// calls, a "%2" inside the link would be taken for a place to fill.
QLabel* ZvParamViewWidget::createDocLabel(const LvxParamView& param, const QString& valueText)
{
    // Target and text come from device data: escaped, and the label opens
    // nothing itself.
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(param.value().toHtmlEscaped(), valueText.toHtmlEscaped()));
    label->setWordWrap(true);
    label->setContentsMargins(4, 4, 4, 4);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setObjectName(QStringLiteral("TEST_DOC_EDITOR"));
    // The click goes through openDocLink, which has the last word on what opens; the label itself
    // is told not to open links.
    connect(label, &QLabel::linkActivated, label, &openDocLink);
    return label;
}

// Meant for outset images only: imageInfo() is dereferenced untested and so must be present. The
// link text is both target and label, which is why one arg fills both places.
QLabel* ZvParamViewWidget::createOutsetLink(const LvxParamView& param)
{
    const QString link = param.imageInfo()->outsetLinkText().toHtmlEscaped();
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(link), this);
    label->setOpenExternalLinks(false);
    const QString paramId = param.id();
    // The link's text is not used as an address. A click goes to the parameter within the view's
    // own device and info, both read at the time of the click.
    connect(label, &QLabel::linkActivated, this,
            [this, paramId] { handleGotoLocation(m_infoDeviceId, m_infoId, paramId); });
    return label;
}

// Six decimals at most, then trailing zeros and a bare point go: 2.5 becomes "2.500000" and then
// "2.5", and 10 becomes "10.000000" and then "10". The zero of 10 survives because the pattern has
// to reach the end of the text, and the point stands in between. Anything that rounds to zero at
// six decimals shows as "0" or "-0".
QString ZvParamViewWidget::formatParamNumber(double value)
{
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0*$"));
    return QString::number(value, 'f', 6).remove(trailingZeros);
}

// Decides now whether there is anywhere to go and returns null if not, but builds the list of
// entries only on a click. The owner's targets come first, followed by the places that the
// parameter's value itself leads to. entriesOfClick stays empty until a case has something to
// offer, and that is the test for making a button at all.
QPushButton* ZvParamViewWidget::createGotoButton(const LvxParamView& param,
                                                 const LocationTextFunction& personalityDisplayNameFunction,
                                                 const LocationTextFunction& gotoTargetNameFunction)
{
    // Without a name function no target has a text, so none is offered.
    std::vector<ZvGotoTarget> targets;
    if (gotoTargetNameFunction) {
        for (const LvxGotoLocation& location : param.gotoLocations()) {
            // An empty name drops the target, so the owner can hide a location by giving it no
            // text.
            QString text = gotoTargetNameFunction(m_infoDeviceId, location.locationId, location.paramId);
            if (!text.isEmpty())
                targets.push_back({std::move(text), location.locationId, location.paramId});
        }
    }

    // A click works on copies of what the button was made with; the view is
    // watched, since the owner may delete it while the dialog is open.
    const QPointer<ZvParamViewWidget> view(this);
    // Copied, so that the entries still lead to the device the button was made for if the view has
    // moved on to another one.
    const QString deviceId = m_infoDeviceId;
    const auto targetEntries = [view, deviceId, targets] {
        std::vector<ZvGotoEntry> entries;
        for (const ZvGotoTarget& target : targets) {
            entries.push_back({target.text, [view, deviceId, target] {
                                   if (view)
                                       view->handleGotoLocation(deviceId, target.locationId, target.paramId);
                               }});
        }
        return entries;
    };

    std::function<std::vector<ZvGotoEntry>()> entriesOfClick;
    const QString value = param.value();
    const QList<ZvSelectableItem> choices = choicesOf(param);
    switch (param.type()) {
    case LvxParamView::Block: {
        const auto choice = std::find_if(choices.begin(), choices.end(),
                                         [&](const ZvSelectableItem& item) { return item.id() == value; });
        // A block can be opened only when its value is among the choices. If it is not, the
        // owner's targets alone may still give a button.
        if (!value.isEmpty() && choice != choices.end()) {
            entriesOfClick = [view, targetEntries, block = *choice] {
                std::vector<ZvGotoEntry> entries = targetEntries();
                entries.push_back({block.text(), [view, id = block.id()] {
                                       if (view)
                                           view->handleGotoResource(id);
                                   }});
                return entries;
            };
        }
        break;
    }
    case LvxParamView::Placement: {
        if (value.isEmpty())
            break;
        const QString autoplaced = QStringLiteral("AUTOPLACED");
        // The prefix is not part of the location: "AUTOPLACEDslot3" leads to slot3, just as
        // "slot3" does.
        const QString locationId = value.startsWith(autoplaced) ? value.mid(autoplaced.size()) : value;
        // The name function is copied and asked on the click, so the entry shows the placement's
        // name as it is then.
        entriesOfClick = [view, deviceId, targetEntries, locationId, paramId = param.id(),
                          nameFunction = personalityDisplayNameFunction] {
            std::vector<ZvGotoEntry> entries = targetEntries();
            // Without a name function the placement shows its location id.
            const QString text = nameFunction ? nameFunction(deviceId, locationId, QString()) : locationId;
            entries.push_back({text, [view, deviceId, locationId, paramId] {
                                   if (view)
                                       view->handleGotoLocation(deviceId, locationId, paramId);
                               }});
            return entries;
        };
        break;
    }
    case LvxParamView::Personality:
    case LvxParamView::Signal: {
        const QStringList parts = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            break;
        const bool signal = param.type() == LvxParamView::Signal;
        entriesOfClick = [view, deviceId, targetEntries, parts, choices, signal] {
            std::vector<ZvGotoEntry> entries = targetEntries();
            // One entry for each distinct value with a choice, in the order of the choices, then
            // the values without one. For b;a;b with the choices a and b, the entries are a and b.
            for (const ZvSelectableItem& item : selectedChoiceItems(parts, choices)) {
                ZvGotoAction action;
                // A signal is sought by its id on the view's device, while a personality leads to
                // the device and location that its own choice item names.
                if (signal) {
                    action = [view, deviceId, id = item.id()] {
                        if (view)
                            view->handleGotoSignal(deviceId, id);
                    };
                } else {
                    action = [view, item] {
                        if (view)
                            view->handleGotoLocation(item.deviceId, item.locationId, QString());
                    };
                }
                entries.push_back({item.text(), std::move(action)});
            }
            return entries;
        };
        break;
    }
    default:
        break;
    }
    // Reached by the remaining types and by values that lead nowhere themselves: the owner's
    // targets are then the whole list.
    if (!entriesOfClick && !targets.empty())
        entriesOfClick = targetEntries;
    if (!entriesOfClick)
        return nullptr;

    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("TEST_GOTO"));
    button->setIconSize(QSize(16, 16));
    button->setIcon(schemeFollowingIcon(QStringLiteral("vrk-link"), QStringLiteral("link")));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    // Fixed at the width it asks for, so that the editor beside it gets all the remaining space of
    // the row.
    button->setFixedWidth(button->sizeHint().width());
    button->setToolTip(tr("Go to resource"));
    // The button keeps its own copy of the function, as the local one ends with this call. The
    // view as context ends the connection when the view is destroyed.
    connect(button, &QPushButton::clicked, this, [this, entriesOfClick] { runGotoEntries(this, entriesOfClick()); });
    return button;
}

QWidget* ZvParamViewWidget::createRowWidget(const QList<QWidget*>& widgets)
{
    // No parent until the tree takes it, like the plain editors: its place in
    // the Tab order is its row's.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    // The minimum is 8 wider than the contents ask for: widgets wanting 120 and 24 give 144
    // without spacing or margins, so the row gets at least 152 and the button is not squeezed out.
    row->setMinimumWidth(row->sizeHint().width() + 8);
    return row;
}

} // namespace norda::config_toolkit::paramview
