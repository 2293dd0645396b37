#pragma once

#include <QString>

#include <memory>

class QIcon;
class QTextEdit;
class QWidget;

namespace varentek::lvx::lvxqueryapi {
class IToolDb;
}

namespace varentek::lvx::shared_toolkit {

// A text of the application-wide translation context (QApplication's).
QString applicationText(const char *text);

// The year this program was built, as four digits.
QString applicationBuildYear();

// The years an about box shows: the last year alone when both are equal,
// else "first-last".
QString aboutYearSpan(const QString &firstYear, const QString &lastYear);

// The body of an about box: `name` and the application version as heading,
// the copyright line over `years` and the link to the maker's site.
QString aboutText(const QString &name, const QString &years);


// A tool tip that shows `text` as it stands: Qt reads a tip that looks like
// markup as rich text, so such a text from a device or a download is given
// escaped; any other comes back unchanged.
QString plainToolTip(const QString &text);

// The modal about box: name, version, the years from `firstYear` to the build
// year and, when `logFolder` is set, a link to the folder of the log files.
void showAboutBox(QWidget *parent, const QString &firstYear, const QString &logFolder);

// Version, locale, name, display name ("name major.minor"), window icon and
// font of the application; -1 marks an absent version component. Throws
// std::runtime_error("Invalid version") before anything is set when the
// numbers form no version.
void initApplication(const QString &name, int major, int minor, int patch, int build, const QIcon &icon);

// The location of the tool's first "help" document whose location names the
// tool id; empty without a database, tool or such document.
QString findToolHelpDocument(const QString &toolId, const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb);

// Whether the widget's text is darker than its window (HSV value).
bool isLightPalette(const QWidget *widget);

// Replaces the last line of `edit` with a bar of `percentage` "#" and the
// percentage.
void showProgressLine(QTextEdit *edit, int percentage);

} // namespace varentek::lvx::shared_toolkit
