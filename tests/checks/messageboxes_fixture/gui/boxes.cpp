/*
 * Makes message boxes and opens links straight through Qt in many spellings: on the stack, on the
 * heap, as a temporary, through the static calls, and by subclass, alias and macro.
 */
#include <QMessageBox>
void boxes(QWidget *parent, QLabel *label, const QUrl &url, bool enabled)
{
    QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok, parent);
    QMessageBox bare;
    auto *heap = new QMessageBox(parent);
    auto owned = std::make_unique<QMessageBox>();
    QMessageBox(QMessageBox::Critical, "t", "x").exec();
    QMessageBox::critical(parent, "t", "x");
    QMessageBox :: warning(parent, "t", "x");
    QMessageBox::information(parent, "t", "x");
    QMessageBox::question(parent, "t", "x");
    QMessageBox::about(parent, "t", "x");
    label->setOpenExternalLinks(true);
    // The argument is a variable, so whether links open externally is known only at run time.
    label->setOpenExternalLinks(enabled);
    QDesktopServices::openUrl(url);
    heap->setInformativeText(url.toString());
}
class OwnBox : public QMessageBox
{
};
using Box = QMessageBox;
typedef ::QMessageBox OtherBox;
#define BOX_CLASS QMessageBox
using Desktop = QDesktopServices;
#define DESKTOP ::QDesktopServices
