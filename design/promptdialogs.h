#pragma once

#include "design/promptbuttons.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <Qt>

#include <memory>
#include <optional>

class QWidget;

namespace norda::config_toolkit {

enum class ZvPromptIcon { Information, Warning, Critical, Question };

// One message box of the prompts, its texts shown as typed (they carry
// names, paths and the server's messages). Buttons are ZvPromptButton values.
struct ZvPromptMessage
{
    ZvPromptIcon icon = ZvPromptIcon::Information;
    QString text;
    QString informativeText;
    QString detailedText;
    int buttons = ZvPromptButton::Ok;
    // NoButton leaves the choice to the dialog.
    int defaultButton = ZvPromptButton::NoButton;
};

// The modal dialogs of design management's prompts. Design management does
// not link the widget layer: a graphical host installs these
// (installDesignWidgetServices); without them, as on the command line, the
// prompts show nothing and take the answer of a dismissed dialog.
class ZvPromptDialogs
{
public:
    virtual ~ZvPromptDialogs();

    // The button pressed.
    virtual int showMessage(QWidget *parent, const ZvPromptMessage &message) = 0;
    // Empty when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    // No value when cancelled.
    virtual std::optional<QStringList> changeLibraries(const QStringList &libraries,
                                                       const QStringList &defaultLibraries, const QString &message) = 0;
    // Offers the entries (shown text, id) under `label`; the id of the chosen
    // one, empty when cancelled.
    virtual QString chooseFromList(QWidget *parent, const QString &label,
                                   const QList<QPair<QString, QString>> &entries) = 0;
    // The application's active window, or null.
    virtual QWidget *activeWindow() = 0;
};

// The installed dialogs, or null.
ZvPromptDialogs *promptDialogs();
// Installs `dialogs` (null uninstalls) and hands back those it replaces.
std::unique_ptr<ZvPromptDialogs> setPromptDialogs(std::unique_ptr<ZvPromptDialogs> dialogs);

} // namespace norda::config_toolkit
