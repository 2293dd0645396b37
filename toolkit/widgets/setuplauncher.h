#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class QLabel;
class QWidget;

namespace varentek::lvx::lvxqueryapi {
class IToolDb;
}

namespace varentek::lvx::shared_toolkit {

// Notices for an item (a BSP, a library) that needs a software package of
// the suite. Availability 1: the package is not installed; 2: installed but
// not enabled; anything else: no notice (empty texts).

// The link of the notice, also the setup tool's program name.
const QString &setupToolLink();
// The setup tool's page, opened when the tool cannot be started.
const QUrl &setupToolFallbackPage();

// The notice (rich text, with the setup link for availability 1).
QString noticeText(const QString &itemKind, const int &availability);
// The short text for elements that are unavailable meanwhile.
QString unavailableText(const QString &itemKind, const int &availability);

// Shows `label` framed in the tool-tip colours of `paletteWidget`, with the
// notice; a click on its link reaches linkActivated. Nothing without both.
void showNotice(const QWidget *paletteWidget, QLabel *label, const QString &itemKind, const int &availability);
// Hides `label` and clears its text and style sheet.
void hideNotice(QLabel *label);

// Starts the program `link` of `toolDb`, else of the environment bundle's
// tool database, without arguments and without waiting. Without a database,
// program or runner the fallback page opens; a failed start is shown in a box.
void launchSetupTool(const QString &link, const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb);

} // namespace varentek::lvx::shared_toolkit
