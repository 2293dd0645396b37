#include "toolkit/widgets/applicationhelpers.h"

#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/tool.h"
#include "queryapi/version.h"
#include "toolkit/applicationversion.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

namespace {

QString applicationText(const char *text)
{
    return QApplication::translate("QApplication", text);
}

lvxqueryapi::Version validVersion(int major, int minor, int patch, int build)
{
    lvxqueryapi::Version version;
    version.major = major;
    version.minor = minor;
    version.patch = patch;
    version.build = build;
    version.checkValid();
    return version;
}

} // namespace

QString applicationBuildYear()
{
    // __DATE__ reads "Mmm dd yyyy".
    return QString::fromLatin1(__DATE__).right(4);
}

void showAboutBox(QWidget *parent, const QString &firstYear, const QString &logFolder)
{
    const QString buildYear = applicationBuildYear();
    const QString years = firstYear == buildYear ? buildYear : applicationText("%1-%2").arg(firstYear, buildYear);
    QString body = applicationText("<h2>%1 %2</h2>"
                                   "<p>Copyright &copy; %3 Varentek. All rights reserved.</p>"
                                   "<p>Visit: <a href=\"https://www.varentek.com\">www.varentek.com</a></p>")
                       .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(), years);
    if (!logFolder.isEmpty()) {
        // A proper file URL: a folder with blanks, "#" or a leading "/" must
        // still lead back to itself.
        const QString href = QUrl::fromLocalFile(logFolder).toString(QUrl::FullyEncoded).toHtmlEscaped();
        body += applicationText("<p>Log(s): <a href=\"%1\">%2</a>").arg(href, logFolder.toHtmlEscaped());
    }
    QMessageBox::about(parent, applicationText("About ") + QCoreApplication::applicationName(), body);
}

void initApplication(const QString &name, int major, int minor, int patch, int build, const QIcon &icon)
{
    applyApplicationVersion(major, minor, patch, build);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(english);
    const lvxqueryapi::Version version = validVersion(major, minor, patch, build);
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("%1 %2").arg(name, version.toString(false)));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    QApplication::setFont(QApplication::font("QMenu"));
}

QString findToolHelpDocument(const QString &toolId, const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb)
{
    if (!toolDb)
        return {};
    const std::shared_ptr<lvxqueryapi::Tool> tool = toolDb->findToolById(toolId);
    if (!tool)
        return {};
    for (const lvxqueryapi::DocumentationEntry &entry : tool->documentation()) {
        if (entry.type() == QLatin1String("help") && entry.location().contains(toolId))
            return entry.location();
    }
    return {};
}

bool isLightPalette(const QWidget *widget)
{
    const QPalette &palette = widget->palette();
    return palette.color(QPalette::WindowText).value() < palette.color(QPalette::Window).value();
}

void showProgressLine(QTextEdit *edit, int percentage)
{
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.removeSelectedText();
    edit->setTextCursor(cursor);
    edit->insertPlainText(
        QStringLiteral("%1 %2%").arg(QString(qMax(percentage, 0), QLatin1Char('#')), QString::number(percentage)));
}

} // namespace varentek::lvx::shared_toolkit
