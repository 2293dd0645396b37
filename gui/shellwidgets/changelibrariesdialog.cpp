/*
 * Builds a dialog whose list widget is the working copy of the library paths: the constructor
 * fills it from the hints, the actions change it, and libraries() reads it back. m_hintLibraries
 * is not updated by the edits. Each selection change runs updateActions, which keeps the actions
 * in step with the selected row, so code that changes the list ends by setting the current item.
 * Paths missing on disk are marked when the list is filled, but they stay in it.
 */
#include "gui/shellwidgets/changelibrariesdialog.h"

#include "binding/lvxenv.h"
#include "foundation/librarydescription.h"
#include "queryapi/nativepath.h"
#include "shell/colorscheme.h"
#include "shell/shellicons.h"
#include "shell/windowsettings.h"
#include "toolkit/widgets/messageboxes.h"
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::execMessageBox;
using varentek::lvx::shared_toolkit::setScopedKeys;

namespace {

// Adding and editing both store the chosen path under this key, but only adding reads it back as
// the starting point.
const QString settingsGroup = QStringLiteral("ZvChangeLibrariesDialog");
const QString lastUsedHintKey = QStringLiteral("last_used_hint");

// A banner: the info icon, then the text.
QToolBar *infoBar(const QString &text, QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    auto *icon = new QLabel(bar);
    icon->setPixmap(shellIcon(ShellIcon::Info).pixmap(16, 16));
    bar->addWidget(icon);
    auto *label = new QLabel(text, bar);
    label->setMargin(4);
    bar->addWidget(label);
    return bar;
}

// Only changes how the entry looks; a marked path is still returned by libraries().
void markNotFound(QListWidgetItem *item)
{
    item->setIcon(shellIcon(ShellIcon::Error));
    item->setToolTip(ZvChangeLibrariesDialog::tr("Not found on disk."));
}

// Has to undo everything markNotFound sets, or an entry would keep part of its mark after its path
// became valid.
void clearMark(QListWidgetItem *item)
{
    item->setIcon(QIcon());
    item->setToolTip(QString());
}

} // namespace

ZvChangeLibrariesDialog::ZvChangeLibrariesDialog(QStringList hintLibraries, QStringList defaultLibraries,
                                                 const QString &message, QWidget *parent)
    : QDialog(parent)
    , m_hintLibraries(std::move(hintLibraries))
    , m_defaultLibraries(std::move(defaultLibraries))
{
    setWindowTitle(tr("Manually Enter Libraries"));
    // Qt reads the patterns from inside the parentheses, separated by spaces, so a translation has
    // to keep "(%1)" intact.
    m_fileFilter = tr("Library (%1)").arg(libraryDescriptionFileNames().join(QLatin1Char(' ')));

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_defaultsBar = infoBar(tr("Default libraries found. If no custom paths are provided the default will be "
                               "used. Default Libraries =\n%1")
                                .arg(m_defaultLibraries.join(QLatin1Char('\n'))),
                            this);
    // Each banner is hidden when it has nothing to tell; the layout gives a hidden widget no
    // space.
    m_defaultsBar->setVisible(!m_defaultLibraries.isEmpty());
    m_messageBar = infoBar(message, this);
    m_messageBar->setVisible(!message.isEmpty());

    // The handler is auto because both member functions and lambdas are passed. The dialog is the
    // action's parent and the connection's context, so both end with it.
    const auto makeAction = [this](const QIcon &icon, const QString &tip, auto handler) {
        auto *action = new QAction(icon, tip, this);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_downloadAction = makeAction(globeIcon(), tr("Download and include the latest default device-db."),
                                  &ZvChangeLibrariesDialog::downloadDeviceDb);
    m_addLocationAction =
        makeAction(shellIcon(ShellIcon::Add), tr("Add a location."), &ZvChangeLibrariesDialog::addLocation);
    m_editLocationAction = makeAction(shellIcon(ShellIcon::Edit), tr("Edit the selected location."),
                                      &ZvChangeLibrariesDialog::editLocation);
    m_deleteLocationAction =
        makeAction(deleteIcon(), tr("Delete the selected location."), &ZvChangeLibrariesDialog::deleteLocation);
    m_moveUpAction = makeAction(shellIcon(ShellIcon::ArrowUp), tr("Move the selected location up in the order."),
                                [this] { moveSelected(-1); });
    m_moveDownAction = makeAction(shellIcon(ShellIcon::ArrowDown),
                                  tr("Move the selected location down in the order."), [this] { moveSelected(1); });
    m_toolBar->addAction(m_downloadAction);
    m_toolBar->addAction(m_addLocationAction);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_editLocationAction);
    m_toolBar->addAction(m_deleteLocationAction);
    m_toolBar->addAction(m_moveUpAction);
    m_toolBar->addAction(m_moveDownAction);

    m_locationList = new QListWidget(this);
    m_locationList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tool bar's buttons take no focus: the list's keys reach them.
    setScopedKeys(m_downloadAction, this, {QKeySequence(Qt::CTRL | Qt::Key_D)});
    setScopedKeys(m_addLocationAction, m_locationList, {QKeySequence(Qt::Key_Insert)});
    setScopedKeys(m_editLocationAction, m_locationList, {QKeySequence(Qt::Key_F2)});
    setScopedKeys(m_deleteLocationAction, m_locationList, {QKeySequence(Qt::Key_Delete)});
    setScopedKeys(m_moveUpAction, m_locationList, {QKeySequence(Qt::ALT | Qt::Key_Up)});
    setScopedKeys(m_moveDownAction, m_locationList, {QKeySequence(Qt::ALT | Qt::Key_Down)});
    connect(m_locationList, &QListWidget::itemSelectionChanged, this, &ZvChangeLibrariesDialog::updateActions);
    m_locationList->installEventFilter(this);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_defaultsBar);
    layout->addWidget(m_messageBar);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_locationList);
    layout->addWidget(buttons);

    setHintLibraries(m_hintLibraries);
    // Filling the list selects nothing and so emits no selection signal; without this call the
    // edit, delete and move actions would start out enabled.
    updateActions();

    // The instance may be null, in which case the icons simply keep the look they were created
    // with.
    if (ColorSchemeHints *hints = ColorSchemeHints::instance())
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, &ZvChangeLibrariesDialog::refreshSchemeIcons);
}

ZvChangeLibrariesDialog::~ZvChangeLibrariesDialog() = default;

QStringList ZvChangeLibrariesDialog::libraries() const
{
    QStringList paths;
    // Reads the item texts in row order, so moves made by the user count and duplicate paths are
    // returned as they stand.
    for (int row = 0; row < m_locationList->count(); ++row)
        paths.append(m_locationList->item(row)->text());
    return paths;
}

QSize ZvChangeLibrariesDialog::sizeHint() const
{
    // Doubles the width only: a layout hint of 300 by 250 becomes 600 by 250.
    const QSize hint = QDialog::sizeHint();
    return {hint.width() * 2, hint.height()};
}

ZvResultOrError<QDir> ZvChangeLibrariesDialog::obtainLatestDeviceDb()
{
    return ZvLvxEnv::obtainLatestDeviceDb();
}

bool ZvChangeLibrariesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The list's keys act on the selected location: the keyboard arriving
    // finds one, the current row or else the first. A click picks its own.
    if (watched == m_locationList && event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason
        && m_locationList->selectedItems().isEmpty() && m_locationList->count() > 0) {
        QListWidgetItem *current = m_locationList->currentItem();
        // Selecting also triggers updateActions, which enables the actions behind the list's keys.
        // After a deletion there is no current item, so the first row is taken.
        m_locationList->setCurrentItem(current ? current : m_locationList->item(0),
                                       QItemSelectionModel::ClearAndSelect);
    }
    // The event is not consumed, so the list still does its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void ZvChangeLibrariesDialog::updateActions()
{
    const QList<QListWidgetItem *> selection = m_locationList->selectedItems();
    // A row of -1 stands for no selection and turns off all four actions. With three entries, row
    // 0 can only move down and row 2 only up; a single entry can do neither.
    const int row = selection.isEmpty() ? -1 : m_locationList->row(selection.first());
    const bool selected = row >= 0;
    m_editLocationAction->setEnabled(selected);
    m_deleteLocationAction->setEnabled(selected);
    m_moveUpAction->setEnabled(selected && row > 0);
    m_moveDownAction->setEnabled(selected && row < m_locationList->count() - 1);
}

void ZvChangeLibrariesDialog::setHintLibraries(const QStringList &lib)
{
    // clear() deletes the old items, so no item pointer may be kept across this call.
    m_locationList->clear();
    for (const QString &path : lib) {
        // Passing the list as parent appends the item to it and gives the list ownership.
        auto *item = new QListWidgetItem(path, m_locationList);
        if (!QFile::exists(path))
            markNotFound(item);
    }
}

void ZvChangeLibrariesDialog::addLocation()
{
    QSettings *store = settings();
    store->beginGroup(settingsGroup);
    QString start = store->value(lastUsedHintKey).toString();
    // The stored hint is a full file path, which makes the file dialog open in its folder with the
    // file selected. Before the first choice the current folder serves instead, or an empty string
    // if that has no text.
    if (start.isEmpty())
        start = varentek::lvx::lvxqueryapi::currentFolder().text().value_or(QString());
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), tr("Select a location."), start, m_fileFilter);
    // Cancelling must not return early: endGroup below has to match beginGroup, or later keys used
    // on the same QSettings object would land in this group.
    if (!path.isEmpty()) {
        store->setValue(lastUsedHintKey, path);
        auto *item = new QListWidgetItem(path, m_locationList);
        m_locationList->setCurrentItem(item);
    }
    store->endGroup();
}

void ZvChangeLibrariesDialog::editLocation()
{
    const QList<QListWidgetItem *> selection = m_locationList->selectedItems();
    if (selection.isEmpty())
        return;
    QListWidgetItem *item = selection.first();
    // Starts from the entry's own path, not from the last used one, and a cancelled dialog leaves
    // both the entry and the settings untouched.
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), tr("Select a location."),
                                                      item->text(), m_fileFilter);
    if (path.isEmpty())
        return;
    QSettings *store = settings();
    store->beginGroup(settingsGroup);
    store->setValue(lastUsedHintKey, path);
    store->endGroup();
    item->setText(path);
    // The file dialog returns an existing file, so a mark earned by the old path no longer
    // applies.
    clearMark(item);
    m_locationList->setCurrentItem(item);
}

void ZvChangeLibrariesDialog::deleteLocation()
{
    const QList<QListWidgetItem *> selection = m_locationList->selectedItems();
    if (selection.isEmpty())
        return;
    // takeItem passes ownership to the caller, so the item has to be deleted here.
    delete m_locationList->takeItem(m_locationList->row(selection.first()));
    // Qt may make a neighbour current when a row goes. Clearing it leaves nothing selected, so a
    // repeated Delete key does not remove the next entry as well.
    m_locationList->setCurrentItem(nullptr);
}

void ZvChangeLibrariesDialog::moveSelected(int offset)
{
    const QList<QListWidgetItem *> selection = m_locationList->selectedItems();
    if (selection.isEmpty())
        return;
    const int row = m_locationList->row(selection.first());
    // The target is the row in the finished list, so it needs no correction after takeItem. Moving
    // B down in A, B, C gives target 2: taking B leaves A, C, and inserting at 2 gives A, C, B.
    const int target = row + offset;
    if (target < 0 || target >= m_locationList->count())
        return;
    // The same item object is moved, so a not-found mark travels with it.
    QListWidgetItem *item = m_locationList->takeItem(row);
    m_locationList->insertItem(target, item);
    // Taking the item out dropped its selection. Restoring it after the insertion makes
    // updateActions see the final row and lets the user move the entry again.
    m_locationList->setCurrentItem(item);
}

void ZvChangeLibrariesDialog::downloadDeviceDb()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ZvResultOrError<QDir> folder = obtainLatestDeviceDb();
    // Restored before the result is examined, so the error box does not appear under a wait
    // cursor.
    QGuiApplication::restoreOverrideCursor();
    // Both tests come before value() is read below; a result without a value is reported like a
    // failed one.
    if (!folder.status().isSuccess() || !folder.hasValue()) {
        execMessageBox({.icon = QMessageBox::Critical,
                        .title = QGuiApplication::applicationDisplayName(),
                        .text = folder.status().message()},
                       this);
        return;
    }
    // Takes the first listed name that exists in the folder and then returns, so a download adds
    // at most one entry. If none exists, the list stays as it is.
    for (const QString &name : libraryDescriptionFileNames()) {
        const QString path = folder.value().absoluteFilePath(name);
        if (!QFile::exists(path))
            continue;
        const QList<QListWidgetItem *> same = m_locationList->findItems(path, Qt::MatchExactly);
        if (!same.isEmpty()) {
            // The path is already listed and its file has just been found, so the entry keeps its
            // place in the order and only loses a possible mark.
            clearMark(same.first());
        } else {
            auto *item = new QListWidgetItem(path, m_locationList);
            m_locationList->setCurrentItem(item);
        }
        return;
    }
}

void ZvChangeLibrariesDialog::refreshSchemeIcons()
{
    // Only these two icons are fetched again on a scheme change; those from shellIcon stay as the
    // constructor set them.
    m_deleteLocationAction->setIcon(deleteIcon());
    m_downloadAction->setIcon(globeIcon());
}

} // namespace norda::config_toolkit
