#pragma once

#include <QList>
#include <QString>

class QDir;
class QUrl;
class QWidget;

namespace norda::config_toolkit {

// One help document found beside the executable and how its action reads.
struct ZvHelpDocument
{
    QString filePath;
    QString actionText;
    // Only the first document is opened by F1.
    bool takesF1 = false;
};

// The help documents of the program `executableName` in `folder`, in lookup
// order: "docs/help/index.html", then "docs/<base>.pdf" with <base> the
// executable's name up to its first dot. Missing files are left out.
QList<ZvHelpDocument> helpDocuments(const QDir& folder, const QString& executableName);

// Opens the document with the system's handler; when that fails, tells the
// user in a critical message box over `parent`.
void openHelpDocument(QWidget* parent, const QUrl& url);

} // namespace norda::config_toolkit
