/*
 * Builds the form for a new design and keeps its fields consistent as they change. A new path goes
 * through setFileName, which looks up the default libraries and hands over to applyLibraries; that
 * rebuilds the catalog, from which the device combo box, the additional devices and the
 * documentation links are refilled. Device text, typed or chosen, feeds updateMcuMpnValidState,
 * which marks the frame and refills the additional devices. These steps dereference m_catalog, so
 * a catalog, if only an empty one, must exist before the first of them runs.
 */
#include "gui/windows/designdialog.h"

#include "binding/lvxenv.h"
#include "design/scopedguards.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/libraryinfo.h"
#include "gui/shellwidgets/changelibrariesdialog.h"
#include "gui/shellwidgets/combobox.h"
#include "gui/shellwidgets/filterbox.h"
#include "queryapi/nativepath.h"
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "toolkit/widgets/errorframe.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/messageboxes.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::ErrorFrame;
using varentek::lvx::shared_toolkit::execMessageBox;

namespace {

// Explicit libraries were chosen as a list; default ones were looked up for the design path. The
// header starts m_librariesKind at the literal 1, so a new dialog is in default mode: keep that
// literal in step with these values.
constexpr int explicitLibrariesKind = 0;
constexpr int defaultLibrariesKind = 1;

// Asks for the icon anew on each call, so refreshEllipsisIcons can call it again after the colour
// scheme has changed.
QIcon ellipsisIcon()
{
    return schemeFollowingIcon(QStringLiteral("vrk-ellipsis"), QStringLiteral("ellipsis"));
}

// Read-only fields look like disabled ones, whatever their state.
void useDisabledColours(QWidget* widget)
{
    // This is a copy: the widget shows nothing of the changes until setPalette hands it back.
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) {
        // Read before the inner loop writes, so all three groups get the original disabled colour.
        const QColor colour = palette.color(QPalette::Disabled, role);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, colour);
    }
    widget->setPalette(palette);
}

// The caller's parent widget owns the button.
QPushButton* makeEllipsisButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(ellipsisIcon());
    button->setIconSize(QSize(16, 16));
    // The hint depends on the icon and its size, so the width is fixed only after both are set.
    button->setFixedWidth(button->sizeHint().width());
    return button;
}

} // namespace

// Creates the widgets first, then an empty catalog, and only then applies the caller's values,
// because applying them sets off the slots that use both.
ZvDesignDialog::ZvDesignDialog(const QString& fileName, const QString& deviceName,
                               const QStringList& additionalDeviceNames, QWidget* parent)
    : QDialog(parent)
{
    auto* grid = new QGridLayout;

    m_fileNameLabel = new QLabel(tr("File name:"), this);
    m_fileNameEdit = new QLineEdit(this);
    m_fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    m_fileNameEdit->setReadOnly(true);
    m_fileNameEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    useDisabledColours(m_fileNameEdit);
    m_fileNameFrame = new ErrorFrame(m_fileNameEdit, this);
    m_fileNameFrame->setObjectName(QStringLiteral("fileNameFrame"));
    m_fileNameFrame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // Matches the empty field. An empty fileName argument makes setFileName return early without
    // touching the frame, so this first state has to be right already.
    m_fileNameFrame->setValid(false);
    m_fileNameButton = makeEllipsisButton(this);
    m_fileNameButton->setObjectName(QStringLiteral("fileNameButton"));
    connect(m_fileNameButton, &QPushButton::clicked, this, &ZvDesignDialog::updateFileName);
    grid->addWidget(m_fileNameLabel, 0, 0);
    grid->addWidget(m_fileNameFrame, 0, 1);
    grid->addWidget(m_fileNameButton, 0, 2);

    m_librariesLabel = new QLabel(tr("Libraries:"), this);
    m_librariesEdit = new QTextEdit(this);
    m_librariesEdit->setObjectName(QStringLiteral("librariesEdit"));
    m_librariesEdit->setReadOnly(true);
    m_librariesEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    useDisabledColours(m_librariesEdit);
    m_librariesFrame = new ErrorFrame(m_librariesEdit, this);
    m_librariesFrame->setObjectName(QStringLiteral("librariesFrame"));
    m_librariesFrame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // Also matches an empty field: applyLibraries returns early when there are no default
    // libraries to show, and the frame then stays as set here.
    m_librariesFrame->setValid(false);
    m_librariesButton = makeEllipsisButton(this);
    m_librariesButton->setObjectName(QStringLiteral("librariesButton"));
    connect(m_librariesButton, &QPushButton::clicked, this, &ZvDesignDialog::updateLibraries);
    grid->addWidget(m_librariesLabel, 1, 0);
    grid->addWidget(m_librariesFrame, 1, 1);
    grid->addWidget(m_librariesButton, 1, 2);

    m_deviceCombo = new ZvComboBox(this);
    m_deviceCombo->setObjectName(QStringLiteral("deviceCombo"));
    // Comes before setCompleter below, which needs the line edit of an editable combo box.
    m_deviceCombo->setEditable(true);
    // Typed text must not become an item: isDeviceValid accepts whatever is in the list, so an
    // inserted name would pass as a known device.
    m_deviceCombo->setInsertPolicy(QComboBox::NoInsert);
    m_deviceCombo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    m_deviceFrame = new ErrorFrame(m_deviceCombo, this);
    m_deviceFrame->setObjectName(QStringLiteral("deviceFrame"));
    m_deviceFrame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    connect(m_deviceCombo, &QComboBox::currentTextChanged, this, &ZvDesignDialog::updateMcuMpnValidState);
    // Completes from the combo box's own model, so the suggestions follow each refill in
    // populateDevices without further work.
    m_deviceCompleter = new QCompleter(m_deviceCombo->model(), this);
    m_deviceCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_deviceCompleter->setCompletionMode(QCompleter::PopupCompletion);
    // Matches anywhere in the name: typing "12" offers "AB123" as well as "12X".
    m_deviceCompleter->setFilterMode(Qt::MatchContains);
    m_deviceCombo->setCompleter(m_deviceCompleter);
    grid->addWidget(new QLabel(tr("Device:"), this), 2, 0);
    grid->addWidget(m_deviceFrame, 2, 1);

    m_additionalLabel = new QLabel(tr("Additional devices:"), this);
    m_additionalFilter = new ZvFilterBox(this);
    m_additionalFilter->setObjectName(QStringLiteral("additionalFilter"));
    m_additionalFilter->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    connect(m_additionalFilter, &ZvFilterBox::filterTextChanged, this, &ZvDesignDialog::updateAdditionalMpnsFilter);
    m_additionalList = new QListWidget(this);
    m_additionalList->setObjectName(QStringLiteral("additionalList"));
    m_additionalList->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    auto* additionalColumn = new QVBoxLayout;
    additionalColumn->setContentsMargins(0, 0, 0, 0);
    additionalColumn->setSpacing(0);
    additionalColumn->addWidget(m_additionalFilter);
    additionalColumn->addWidget(m_additionalList);
    grid->addWidget(m_additionalLabel, 3, 0);
    grid->addLayout(additionalColumn, 3, 1);

    m_documentationLabel = new QLabel(tr("Documentation:"), this);
    m_documentationArea = new QScrollArea(this);
    m_documentationArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_documentationArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_documentationArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_documentationLinks = new QLabel(m_documentationArea);
    m_documentationLinks->setObjectName(QStringLiteral("documentationLinks"));
    m_documentationLinks->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // The links come from the device libraries, which may be downloaded:
    // only web pages are handed to the desktop.
    m_documentationLinks->setOpenExternalLinks(false);
    connect(m_documentationLinks, &QLabel::linkActivated, this,
            [](const QString& link) {
                openExternalLink(QUrl(link), varentek::lvx::shared_toolkit::LinkSource::OutsideText);
            });
    m_documentationLinks->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The scroll area takes ownership of the label. It does not resize it, as widgetResizable is
    // left off, so updateDocumentation adjusts the size after each new text.
    m_documentationArea->setWidget(m_documentationLinks);
    grid->addWidget(m_documentationLabel, 4, 0);
    grid->addWidget(m_documentationArea, 4, 1);

    // Spare height goes to the additional devices; the documentation row gets none of it by
    // stretch.
    grid->setRowStretch(3, 100);
    grid->setRowStretch(4, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK leads to the override below, which may refuse to close; Cancel goes straight to QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &ZvDesignDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    setWindowTitle(tr("Create Design"));
    setSizeGripEnabled(true);

    // An empty catalog to start with. Setting the path or the device below reaches
    // populateAdditionalDevices, which dereferences m_catalog.
    m_catalog = std::make_unique<devicedb::ZvDcCatalog>(ZvLibraryInfo(explicitLibrariesKind, {}));
    const QStringList libraries = this->libraries();
    setFileName(fileName);
    applyLibraries(libraries);
    // Runs after the libraries are applied, as the name can only be found among the items of the
    // catalog then in use. The additional devices come next, because their rows depend on the
    // device.
    selectDevice(deviceName);
    checkAdditionalDevices(additionalDeviceNames);
    updateMcuMpnValidState();

    if (ColorSchemeHints* hints = ColorSchemeHints::instance())
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, &ZvDesignDialog::refreshEllipsisIcons);
    // Fits the height once more when the event loop runs, since the document's height depends on
    // the width the layout gives it. The text edit is the context object, so nothing is called if
    // it is gone by then.
    QTimer::singleShot(0, m_librariesEdit, [this] { fitLibrariesEdit(); });
}

// Defined here because the header only declares ZvDcCatalog, and std::unique_ptr needs the
// complete type to delete it.
ZvDesignDialog::~ZvDesignDialog() = default;

// Results ----------------------------------------------------------------------

QString ZvDesignDialog::fileName() const
{
    return m_fileNameEdit->text();
}

// The empty list doubles as the sign for default mode, so passing this result back to
// applyLibraries, as setFileName does, keeps the current mode.
QStringList ZvDesignDialog::libraries() const
{
    if (m_librariesKind != explicitLibrariesKind)
        return {};
    return librariesFromText();
}

QString ZvDesignDialog::deviceName() const
{
    return m_deviceCombo->currentText();
}

// Reads the check boxes, not the visible rows, so a checked device hidden by the filter is still
// returned.
QStringList ZvDesignDialog::additionalDevices() const
{
    QStringList names;
    for (int row = 0; row < m_additionalList->count(); ++row) {
        const QListWidgetItem* item = m_additionalList->item(row);
        if (item->checkState() == Qt::Checked)
            names.append(item->text());
    }
    return names;
}

QSize ZvDesignDialog::sizeHint() const
{
    const QSize hint = QDialog::sizeHint();
    // Twice the natural width, the same height: 300 by 400 becomes 600 by 400.
    return {hint.width() * 2, hint.height()};
}

// The text field is the only store of the shown list, one library per line. Empty lines are
// skipped, so "a", "", "b" gives two entries and an empty field gives none.
QStringList ZvDesignDialog::librariesFromText() const
{
    return m_librariesEdit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Validity -----------------------------------------------------------------------

bool ZvDesignDialog::isFileNameValid() const
{
    return !fileName().isEmpty();
}

// A list whose catalog failed to load stays on show but counts as invalid until rebuildCatalog
// succeeds with another one.
bool ZvDesignDialog::areLibrariesValid() const
{
    return !librariesFromText().isEmpty() && !m_catalogBroken;
}

bool ZvDesignDialog::isDeviceValid() const
{
    // MatchFixedString compares the whole text without regard to letter case: "ab12" is valid for
    // the item "AB12", while "AB1" is not.
    return m_deviceCombo->findData(m_deviceCombo->currentText(), Qt::DisplayRole, Qt::MatchFixedString) >= 0;
}

void ZvDesignDialog::updateFileNameValidState()
{
    m_fileNameFrame->setValid(isFileNameValid());
}

void ZvDesignDialog::updateLibrariesValidState()
{
    m_librariesFrame->setValid(areLibrariesValid());
}

void ZvDesignDialog::updateMcuMpnValidState()
{
    m_deviceFrame->setValid(isDeviceValid());
    // The argument is built before the list is cleared inside the call. That is how the checks
    // survive the refill, as far as the new device offers the same names.
    populateAdditionalDevices(additionalDevices());
}

void ZvDesignDialog::accept()
{
    // Only the first problem is reported, in the order of the fields, and the dialog stays open.
    QString refusal;
    if (!isFileNameValid())
        refusal = tr("Enter a 'File name' to continue.");
    else if (!areLibrariesValid())
        refusal = tr("Enter 'Libraries' to continue.");
    else if (!isDeviceValid())
        refusal = tr("Choose a 'Device' from the drop-down to continue.");
    if (!refusal.isEmpty()) {
        execMessageBox(
            {.icon = QMessageBox::Critical, .title = QGuiApplication::applicationDisplayName(), .text = refusal}, this);
        return;
    }
    QDialog::accept();
}

// File name and libraries ------------------------------------------------------------

bool ZvDesignDialog::setFileName(const QString& path)
{
    if (path == m_fileNameEdit->text())
        return false;
    m_fileNameEdit->setText(path);
    updateFileNameValidState();
    {
        const ZvWaitCursor wait;
        // A failed lookup is not reported here; it leaves no defaults, and in default mode the
        // libraries field then becomes empty and invalid.
        const ZvResultOrError<ZvLibraryInfo> info = lookUpLibraryInfo(path);
        m_defaultLibraries = info.hasValue() ? info.value().paths() : QStringList();
    }
    // In default mode this shows the new defaults. An explicit list is passed back unchanged, so
    // applyLibraries finds nothing to do and the user's choice outlives a change of path.
    applyLibraries(libraries());
    return true;
}

ZvResultOrError<ZvLibraryInfo> ZvDesignDialog::lookUpLibraryInfo(const QString& designPath)
{
    return ZvLvxEnv::loadDeviceSupportInfo(designPath);
}

bool ZvDesignDialog::applyLibraries(const QStringList& libraries)
{
    const ZvWaitCursor wait;
    const int kind = libraries.isEmpty() ? defaultLibrariesKind : explicitLibrariesKind;
    const QStringList locations = libraries.isEmpty() ? m_defaultLibraries : libraries;
    // The kind is compared too. Choosing [a] explicitly while the default is also [a] changes no
    // text, but the mode must switch, or the next change of path would replace the list.
    if (kind == m_librariesKind && librariesFromText() == locations)
        return false;

    m_librariesEdit->setPlainText(locations.join(QLatin1Char('\n')));
    fitLibrariesEdit();
    m_librariesKind = kind;
    rebuildCatalog(ZvLibraryInfo(kind, locations));
    // Must follow rebuildCatalog, which sets the m_catalogBroken flag read here.
    updateLibrariesValidState();
    return true;
}

void ZvDesignDialog::rebuildCatalog(const ZvLibraryInfo& info)
{
    // Both choices are saved first, since refilling the combo box changes its text and with it the
    // additional devices.
    const QString device = deviceName();
    const QStringList checked = additionalDevices();
    m_catalogBroken = false;
    try {
        // The new catalog is complete before the old one is released; if its constructor throws,
        // m_catalog still holds the old one until the handler replaces it.
        m_catalog = std::make_unique<devicedb::ZvDcCatalog>(info);
        populateDevices(device);
        populateAdditionalDevices(checked);
        updateDocumentation();
    } catch (const std::exception& exception) {
        // A library that cannot be read must not end the program from
        // inside a slot: the user sees why and may choose other libraries.
        execMessageBox({.icon = QMessageBox::Critical, .title = QGuiApplication::applicationDisplayName(),
                        .text = QString::fromUtf8(exception.what())},
                       this);
        m_catalogBroken = true;
        // Replaces the catalog and refills everything, so that no device or link of the earlier
        // libraries stays on offer beside a list that failed.
        m_catalog = std::make_unique<devicedb::ZvDcCatalog>(ZvLibraryInfo(explicitLibrariesKind, {}));
        populateDevices(device);
        populateAdditionalDevices(checked);
        updateDocumentation();
    }
}

// Makes the field exactly as high as its text, so it grows and shrinks with the number of
// libraries: a document 34 high with margins of 1 above and below gives 36.
void ZvDesignDialog::fitLibrariesEdit()
{
    const QMargins margins = m_librariesEdit->contentsMargins();
    m_librariesEdit->setFixedHeight(int(m_librariesEdit->document()->size().height()) + margins.top()
                                    + margins.bottom());
}

void ZvDesignDialog::updateFileName()
{
    const QString current = fileName();
    // Starts from the path on show, or from the current folder when there is none; if that folder
    // is not available, the start path is empty.
    const std::optional<QString> chosen = chooseFileName(
        current.isEmpty() ? varentek::lvx::lvxqueryapi::currentFolder().text().value_or(QString()) : current);
    if (chosen)
        setFileName(*chosen);
}

std::optional<QString> ZvDesignDialog::chooseFileName(const QString& startPath)
{
    QFileDialog dialog(this, tr("Create Design"), startPath, tr("Design files (*.norda)"));
    dialog.setDefaultSuffix(QStringLiteral(".norda"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The design need not exist yet, so names of new files are accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setLabelText(QFileDialog::Accept, tr("OK"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void ZvDesignDialog::updateLibraries()
{
    // An accepted empty list is a valid answer: it switches back to the defaults. Cancelling gives
    // no value and changes nothing.
    if (const std::optional<QStringList> chosen = chooseLibraries(libraries(), m_defaultLibraries))
        applyLibraries(*chosen);
}

std::optional<QStringList> ZvDesignDialog::chooseLibraries(const QStringList& hintLibraries,
                                                           const QStringList& defaultLibraries)
{
    ZvChangeLibrariesDialog dialog(hintLibraries, defaultLibraries, QString(), nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.libraries();
}

// Devices ------------------------------------------------------------------------------

void ZvDesignDialog::populateDevices(const QString& name)
{
    // Clearing can emit currentTextChanged and so refill the additional devices for an empty name,
    // which is why rebuildCatalog saves its names beforehand.
    m_deviceCombo->clear();
    QStringList names = m_catalog->mcuDeviceNames() + m_catalog->mcuModuleNames();
    // Plain character-code order, capitals first.
    std::sort(names.begin(), names.end());
    m_deviceCombo->addItems(names);
    // Needed after the refill, because Qt selects the first item when an empty combo box is
    // filled. This puts the wanted device back in its place.
    selectDevice(name);
}

void ZvDesignDialog::selectDevice(const QString& name)
{
    // An unknown name gives index -1, which leaves no device selected.
    m_deviceCombo->setCurrentIndex(m_deviceCombo->findData(name, Qt::DisplayRole, Qt::MatchFixedString));
    // Setting an index that is already current emits no signal, so the list and the frame are
    // refreshed here in any case.
    populateAdditionalDevices(additionalDevices());
    updateMcuMpnValidState();
}

void ZvDesignDialog::populateAdditionalDevices(const QStringList& checkedNames)
{
    m_additionalList->clear();
    const QStringList names = m_catalog->companionPartNames(m_catalog->findPart(deviceName()));
    for (const QString& name : names) {
        // Passing the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(name, m_additionalList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so unchecked has to be set
        // too.
        item->setCheckState(Qt::Unchecked);
    }
    updateAdditionalMpnsFilter();
    const bool any = !names.isEmpty();
    m_additionalFilter->setVisible(any);
    m_additionalLabel->setVisible(any);
    m_additionalList->setVisible(any);
    // Comes last, when the rows exist. Names that the new device does not offer are dropped
    // silently.
    checkAdditionalDevices(checkedNames);
}

// Sets each row both ways, so the list ends up with just the given names checked: with rows A, B,
// C and the name "b", only B is. The view ends at the last checked row.
void ZvDesignDialog::checkAdditionalDevices(const QStringList& names)
{
    for (int row = 0; row < m_additionalList->count(); ++row) {
        QListWidgetItem* item = m_additionalList->item(row);
        const bool checked = names.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked)
            m_additionalList->scrollToItem(item);
    }
}

void ZvDesignDialog::updateAdditionalMpnsFilter()
{
    const QString filter = m_additionalFilter->lineEdit()->text();
    for (int row = 0; row < m_additionalList->count(); ++row) {
        QListWidgetItem* item = m_additionalList->item(row);
        // A checked row is shown even when it does not match, so that choices stay in sight while
        // the user types. Rows are hidden rather than removed, which keeps their check state.
        const bool shown = filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive)
                           || item->checkState() == Qt::Checked;
        item->setHidden(!shown);
    }
}

void ZvDesignDialog::updateDocumentation()
{
    QStringList anchors;
    // Both texts are escaped because the label reads them as HTML. The two-argument arg fills both
    // places in one pass, so a "%2F" inside the URL is not mistaken for the place of the title.
    for (const auto& [title, url] : m_catalog->productLinks())
        anchors.append(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString().toHtmlEscaped(), title.toHtmlEscaped()));
    m_documentationLinks->setText(anchors.join(QStringLiteral("<br>")));
    m_documentationLinks->adjustSize();
}

void ZvDesignDialog::refreshEllipsisIcons()
{
    m_fileNameButton->setIcon(ellipsisIcon());
    m_librariesButton->setIcon(ellipsisIcon());
}

} // namespace norda::config_toolkit
