#include "design/designfileuserprompts.h"

#include "foundation/designdata.h"
#include "gui/shellwidgets/changelibrariesdialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace norda::config_toolkit {
namespace {

// Shows an arrow in place of a wait cursor while a dialog is up, and gives
// the wait cursor back afterwards.
class ArrowCursorScope
{
public:
    ArrowCursorScope()
        : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowCursorScope()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursorScope(const ArrowCursorScope &) = delete;
    ArrowCursorScope &operator=(const ArrowCursorScope &) = delete;

private:
    bool m_pushed;
};

// A text with a link to a local file is shown as rich text, its line
// breaks as <br>.
void setMainText(QMessageBox &box, const QString &text)
{
    if (text.contains(QLatin1String("<a href=\"file:"))) {
        static const QRegularExpression lineBreak(QStringLiteral("(\r\n|\n|\r)"));
        box.setTextFormat(Qt::RichText);
        box.setText(QString(text).replace(lineBreak, QStringLiteral("<br>")));
    } else {
        box.setText(text);
    }
}

int runMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &informativeText,
                  const QString &detailedText, QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton)
{
    ArrowCursorScope arrow;
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), QString(), buttons, parent);
    setMainText(box, text);
    box.setInformativeText(informativeText);
    box.setDetailedText(detailedText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

// The list dialog: a label, one entry per choice (its shown text and its
// id), OK and Cancel. The id of the current entry, or empty when cancelled.
QString runListDialog(QWidget *parent, const QString &label, const QList<QPair<QString, QString>> &entries)
{
    ArrowCursorScope arrow;
    QDialog dialog(parent);
    auto *text = new QLabel(label, &dialog);
    text->setWordWrap(true);
    auto *list = new QListWidget(&dialog);
    list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    for (const auto &[shown, id] : entries) {
        auto *item = new QListWidgetItem(shown, list);
        item->setData(Qt::UserRole, id);
    }
    list->setCurrentItem(list->item(0));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return QString();
    return list->currentItem()->data(Qt::UserRole).toString();
}

} // namespace

ZvDesignFileUserPrompts::ZvDesignFileUserPrompts(QWidget *parentWidget)
    : m_parentWidget(parentWidget)
{}

ZvDesignFileUserPrompts::~ZvDesignFileUserPrompts() = default;

int ZvDesignFileUserPrompts::promptUserShouldSaveModifiedFiles(bool allowDiscard)
{
    return askToSaveChanges(allowDiscard, tr("The configuration has been modified.\nDo you want to save your changes?"));
}

int ZvDesignFileUserPrompts::promptUserShouldSaveBeforeLaunch(bool allowDiscard, const QString &toolName)
{
    const QString tool = toolName.isNull() ? tr("the external tool") : toolName;
    return askToSaveChanges(allowDiscard,
                            tr("The configuration has been modified. External tools using this configuration will "
                               "not allow edits until the changes have been saved.\nDo you want to save your "
                               "changes before launching %1?")
                                .arg(tool));
}

int ZvDesignFileUserPrompts::askToSaveChanges(bool allowDiscard, const QString &text)
{
    const QMessageBox::StandardButtons buttons = allowDiscard
                                                     ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                     : QMessageBox::Yes | QMessageBox::Cancel;
    ArrowCursorScope arrow;
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, buttons, dialogParent());
    return box.exec();
}

QString ZvDesignFileUserPrompts::promptForDesignFileToOpen()
{
    ArrowCursorScope arrow;
    return QFileDialog::getOpenFileName(dialogParent(), tr("Open Design"), QDir::currentPath(),
                                        tr("Design files (*.norda)"));
}

bool ZvDesignFileUserPrompts::confirmDeleteForeignLock(const std::string & /*hostName*/,
                                                       const std::string &userName)
{
    const QString detail = userName.empty()
                               ? QString()
                               : tr("; the lock was created by %1").arg(QString::fromStdString(userName));
    const QString text =
        tr("The design file was locked by another host. If this project was transferred from another user, then "
           "it is safe to delete this lock and continue. If the design file is on a network drive, then it might "
           "be in use by another user%1. Ensure that this is the only host accessing the project before removing "
           "the lock file and continuing to avoid potential inconsistencies. Do you want to remove the lockfile "
           "and continue?")
            .arg(detail);
    ArrowCursorScope arrow;
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    return box.exec() == QMessageBox::Yes;
}

std::optional<QStringList> ZvDesignFileUserPrompts::promptForLibraries(const QStringList &libraries,
                                                                       const QStringList &defaultLibraries)
{
    ArrowCursorScope arrow;
    ZvChangeLibrariesDialog dialog(libraries, defaultLibraries,
                                   QObject::tr("Unable to find libraries. Manually enter them to proceed."));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.libraries();
}

std::unique_ptr<ZvOpenNewFileData> ZvDesignFileUserPrompts::promptForNewDesignData(
    const QString &path, const std::optional<QString> &mainDevice, const std::optional<QStringList> &additionalDevices)
{
    QStringList devices;
    if (mainDevice)
        devices.append(*mainDevice);
    if (additionalDevices)
        devices.append(*additionalDevices);
    return std::make_unique<ZvDesignData>(ZvOpenNewFileData::accepted, path, std::move(devices), QStringList());
}

QString ZvDesignFileUserPrompts::promptForDeviceId(const ZvSelectedDevices &devices)
{
    QList<QPair<QString, QString>> entries;
    for (const ZvSelectedDevice &device : devices)
        entries.append({device.displayName, device.deviceId});
    return runListDialog(dialogParent(), tr("Select the device to edit the configuration of."), entries);
}

QString ZvDesignFileUserPrompts::promptForItem(const QString &text, const QList<ZvSelectableItem> &items)
{
    QList<QPair<QString, QString>> entries;
    for (const ZvSelectableItem &item : items)
        entries.append({item.text(), item.id()});
    return runListDialog(dialogParent(), text, entries);
}

void ZvDesignFileUserPrompts::beginWaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ZvDesignFileUserPrompts::endWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void ZvDesignFileUserPrompts::showError(const QString &text, const QString &informativeText,
                                        const QString &detailedText)
{
    runMessageBox(dialogParent(), QMessageBox::Critical, text, informativeText, detailedText, QMessageBox::Ok,
                  QMessageBox::Ok);
}

void ZvDesignFileUserPrompts::showInformation(const QString &text, const QString &informativeText,
                                              const QString &detailedText)
{
    runMessageBox(dialogParent(), QMessageBox::Information, text, informativeText, detailedText, QMessageBox::Ok,
                  QMessageBox::Ok);
}

void ZvDesignFileUserPrompts::showWarning(const QString &text, const QString &informativeText,
                                          const QString &detailedText)
{
    runMessageBox(dialogParent(), QMessageBox::Warning, text, informativeText, detailedText, QMessageBox::Ok,
                  QMessageBox::Ok);
}

bool ZvDesignFileUserPrompts::askYesNo(const QString &text, const QString &informativeText,
                                       const QString &detailedText)
{
    return runMessageBox(dialogParent(), QMessageBox::Warning, text, informativeText, detailedText,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

QWidget *ZvDesignFileUserPrompts::dialogParent()
{
    if (m_parentWidget)
        return m_parentWidget;
    return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

void ZvDesignFileUserPrompts::showError(const QString &text)
{
    showError(text, QString(), QString());
}

void ZvDesignFileUserPrompts::showError(const QString &text, const QString &informativeText)
{
    showError(text, informativeText, QString());
}

} // namespace norda::config_toolkit
