// The layer itself makes boxes.
#include <QMessageBox>

QMessageBox *newMessageBox(QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setInformativeText("filled by the layer");
    // findChildren searches the whole subtree but sees only labels that exist by now, so the
    // informative text is set first.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setOpenExternalLinks(false);
    return box;
}

int execMessageBox(QWidget *parent)
{
    QMessageBox box(parent);
    return box.exec();
}
