// Looks alike, and is no fault: a comment naming QApplication app(argc, argv),
// a literal "new QApplication(", and an application that installs the policy.
#include "toolkit/widgets/richtextresources.h"

int main(int argc, char **argv)
{
    const char *text = "QApplication app(argc, argv); setResourceProvider(";
    QApplication app(argc, argv);
    installRichTextResourcePolicy();
    return QApplication::exec();
}
