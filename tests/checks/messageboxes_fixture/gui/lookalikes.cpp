// QMessageBox::critical(parent, "in a comment") and new QMessageBox(parent)
#include <QMessageBox>
class QMessageBox;
/* QDesktopServices::openUrl(url); label->setOpenExternalLinks(true); box->setInformativeText(x); */
void lookalikes(QWidget *parent, QWidget *shown, QLabel *label, int answer)
{
    // The box and the call stand only inside a string literal, so nothing is made or shown.
    const char *text = "QMessageBox box(parent); QMessageBox::warning(parent)";
    QPointer<QMessageBox> box = newMessageBox(parent);
    auto *modal = qobject_cast<QMessageBox *>(shown);
    // Binds to the box that newMessageBox returned without copying it, so box must not be null
    // here.
    const QMessageBox &same = *box;
    QMap<int, QMessageBox *> boxes;
    // Only enumerators of the class are used: Yes or No as the answer makes no box.
    if (answer == QMessageBox::Yes || QMessageBox::StandardButton(answer) == QMessageBox::No)
        label->setOpenExternalLinks(false);
    label->setOpenExternalLinks( false );
}
using Button = QMessageBox::StandardButton;
typedef QMessageBox::Icon BoxIcon;
class Holder : public QObject
{
    QMessageBox *m_box = nullptr;
};
