#pragma once

#include "binding/lvxenvowner.h"

#include <QApplication>
#include <QString>

namespace norda::config_toolkit {

// The graphical configurator's application object: like the command-line
// one it owns the environment binding and remembers the start-up folder,
// and it hands on the system's requests to open a file.
class ZvApplication : public QApplication, public ZvLvxEnvOwner
{
    Q_OBJECT

public:
    ZvApplication(int &argc, char **argv, bool keepLibraryArguments);
    ~ZvApplication() override;

    ZvApplication(const ZvApplication &) = delete;
    ZvApplication &operator=(const ZvApplication &) = delete;

signals:
    void openFile(const QString &file);

protected:
    bool event(QEvent *event) override;
};

} // namespace norda::config_toolkit
