/*
 * Sets up the application's identity and look at startup and supplies texts and small view helpers
 * for its windows. showAboutBox() builds on the helpers above it: the build year feeds the year
 * span, the span feeds the about text, and the log link is wrapped around the result. It reads the
 * application name and version from QCoreApplication, so initApplication() has to run first for
 * them to show.
 */
#include "toolkit/widgets/applicationhelpers.h"

#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/tool.h"
#include "queryapi/version.h"
#include "toolkit/applicationversion.h"
#include "toolkit/widgets/messageboxes.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

namespace {

// The components are filled in before checkValid(), which judges the object as a whole.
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

QString applicationText(const char *text)
{
    return QApplication::translate("QApplication", text);
}

QString applicationBuildYear()
{
    // __DATE__ reads "Mmm dd yyyy".
    return QString::fromLatin1(__DATE__).right(4);
}

QString aboutYearSpan(const QString &firstYear, const QString &lastYear)
{
    return firstYear == lastYear ? lastYear : applicationText("%1-%2").arg(firstYear, lastYear);
}

QString aboutText(const QString &name, const QString &years)
{
    // One multi-argument arg(): a "%" in the name or version stays as it is.
    return applicationText("<h2>%1 %2</h2>"
                           "<p>Copyright &copy; %3 Varentek. All rights reserved.</p>"
                           "<p>Visit: <a href=\"https://www.varentek.com\">www.varentek.com</a></p>")
        .arg(name, QCoreApplication::applicationVersion(), years);
}

// For example, "<b>x</b>" comes back as a paragraph holding "&lt;b&gt;x&lt;/b&gt;", so the tip
// shows the tags as characters.
QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void showAboutBox(QWidget *parent, const QString &firstYear, const QString &logFolder)
{
    const QString name = QCoreApplication::applicationName();
    BoxText body = BoxText::markup(aboutText(name, aboutYearSpan(firstYear, applicationBuildYear())));
    if (!logFolder.isEmpty()) {
        // The finished body becomes %1 of a larger text. The folder goes in twice, as a file URL
        // and as the path text.
        body = BoxText::markup(applicationText("%1<p>Log(s): %2"),
                               {body, BoxText::link(QUrl::fromLocalFile(logFolder), logFolder)});
    }
    execAboutBox(parent, applicationText("About ") + name, body);
}

void initApplication(const QString &name, int major, int minor, int patch, int build, const QIcon &icon)
{
    applyApplicationVersion(major, minor, patch, build);
    // QLocale objects constructed without arguments from here on are US English, whatever the
    // system setting.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(english);
    const lvxqueryapi::Version version = validVersion(major, minor, patch, build);
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("%1 %2").arg(name, version.toString(false)));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    // Makes the font registered for menus the application's default font.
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
        // Both conditions must hold, and both comparisons are case-sensitive. A help entry whose
        // location lacks the id is skipped and the search goes on.
        if (entry.type() == QLatin1String("help") && entry.location().contains(toolId))
            return entry.location();
    }
    return {};
}

bool isLightPalette(const QWidget *widget)
{
    // Black text (value 0) on a white window (255) gives true; equal values give false.
    const QPalette &palette = widget->palette();
    return palette.color(QPalette::WindowText).value() < palette.color(QPalette::Window).value();
}

void showProgressLine(QTextEdit *edit, int percentage)
{
    // textCursor() returns a copy. Removing text through it changes the document, but the widget's
    // own cursor moves only with setTextCursor(), and insertPlainText() writes at that one.
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.removeSelectedText();
    edit->setTextCursor(cursor);
    // 5 gives "##### 5%". A negative percentage gives no "#", since the repeat count is held at 0,
    // but the number is still printed as it is.
    edit->insertPlainText(
        QStringLiteral("%1 %2%").arg(QString(qMax(percentage, 0), QLatin1Char('#')), QString::number(percentage)));
}

} // namespace varentek::lvx::shared_toolkit
