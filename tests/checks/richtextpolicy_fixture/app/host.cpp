/*
 * An application that clears its document's resource provider once the QApplication base is built.
 */
#include "host.h"

Host::Host(int &argc, char **argv)
    : QApplication(argc, argv)
{
    document.setResourceProvider(nullptr);
}
