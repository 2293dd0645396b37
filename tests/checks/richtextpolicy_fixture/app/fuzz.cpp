/*
 * Starts a GUI application whose text documents get an empty QVariant for resources by default.
 */
#include <QGuiApplication>
#include <QTextDocument>

void start(int *argc, char ***argv)
{
    new QGuiApplication(*argc, *argv);
    QTextDocument::setDefaultResourceProvider([](const QUrl &) { return QVariant(); });
}
