/*
 * Tells the user that a selected item needs software that is not installed or not enabled, and
 * starts the setup tool that can add it. The notice for missing packages carries a link whose
 * target is the setup program's name, not a web address. launchSetupTool() takes that name, looks
 * it up in a tool database and opens a web page when no runner can be made.
 */
#include "toolkit/widgets/setuplauncher.h"

#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tooldb.h"
#include "toolkit/lvxenv.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/messageboxes.h"

#include <QLabel>
#include <QObject>
#include <QPalette>

#include <stdexcept>

namespace varentek::lvx::shared_toolkit {

const QString &setupToolLink()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString link = QStringLiteral("lumivexsetup");
    return link;
}

const QUrl &setupToolFallbackPage()
{
    static const QUrl page(QStringLiteral("https://www.varentek.com/software-tools/lumivex-setup"));
    return page;
}

QString noticeText(const QString &itemKind, const int &availability)
{
    switch (availability) {
    // 1 stands for not installed, 2 for not enabled; any other value gives an empty text.
    case 1:
        return QObject::tr("The selected %1 offers support for features that are not currently installed. To use "
                           "this %2, use <a href=\"%3\">Lumivex Setup</a> to install additional software "
                           "package(s), and then restart this tool. ")
            .arg(itemKind, itemKind, setupToolLink());
    case 2:
        return QObject::tr("The selected %1 offers support for features that are not currently enabled. To use "
                           "this %2, enable the software package, and then restart this tool.")
            .arg(itemKind, itemKind);
    default: return {};
    }
}

QString unavailableText(const QString &itemKind, const int &availability)
{
    switch (availability) {
    case 1:
        return QObject::tr("This element is unavailable because the selected %1 offers support for features that "
                           "are not currently installed.")
            .arg(itemKind);
    case 2:
        return QObject::tr("This element is unavailable because the selected %1 are not currently enabled.")
            .arg(itemKind);
    default: return {};
    }
}

void showNotice(const QWidget *paletteWidget, QLabel *label, const QString &itemKind, const int &availability)
{
    if (!paletteWidget || !label)
        return;
    // The colours are written into the style sheet as fixed names such as #ffffdc, so a later
    // change of palette shows only after another call.
    const QPalette &palette = paletteWidget->palette();
    label->setStyleSheet(
        QStringLiteral("QLabel {border: 1px solid black; background-color: %1; color: %2; padding: 2px;}")
            .arg(palette.color(QPalette::ToolTipBase).name(), palette.color(QPalette::ToolTipText).name()));
    // Keeps the label from opening the link itself; a click then arrives as linkActivated() with
    // the program's name.
    label->setOpenExternalLinks(false);
    label->setTextFormat(Qt::RichText);
    label->setText(noticeText(itemKind, availability));
    label->show();
}

void hideNotice(QLabel *label)
{
    if (!label)
        return;
    // Hidden first, so that the emptied label without its frame is not seen.
    label->hide();
    label->clear();
    label->setStyleSheet(QString());
}

void launchSetupTool(const QString &link, const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb)
{
    std::shared_ptr<lvxqueryapi::IToolDb> db = toolDb;
    // The caller's database comes first; the bundle's is asked only when none was passed.
    if (!db && LvxEnv::isInstantiated()) {
        try {
            db = LvxEnv::instance()->toolDb();
        } catch (const std::runtime_error &) {
            // The bundle's environment has not loaded its tools: the web
            // page serves as without a database.
        }
    }
    // A null at any stage, be it database, program or runner, passes down to the check below, so
    // one fallback covers all three.
    const std::shared_ptr<lvxqueryapi::Program> program = db ? db->findProgram(link) : nullptr;
    const std::shared_ptr<lvxqueryapi::ProgramRunner> runner = program ? program->createRunner({}) : nullptr;
    if (!runner) {
        openExternalLink(setupToolFallbackPage(), LinkSource::OwnText);
        return;
    }
    // A detached child outlives its runner.
    runner->run(false);
    // An empty text counts as success, and no box is shown.
    const QString error = runner->runner()->errorText();
    if (!error.isEmpty())
        execMessageBox(
            {.icon = QMessageBox::Critical, .title = QObject::tr("Lumivex Setup launching error"), .text = error},
            nullptr);
}

} // namespace varentek::lvx::shared_toolkit
