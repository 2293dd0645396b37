#pragma once

#include "design/promptbuttons.h"

#include <QObject>
#include <QString>

namespace norda::config_toolkit {

// What the file manager asks of the user. Answers are values: a message-box
// button code, or a path (empty when the user chose none).
class IZvFileManagerUserPrompts : public QObject
{
    Q_OBJECT

public:
    IZvFileManagerUserPrompts();
    ~IZvFileManagerUserPrompts() override;

    // ZvPromptButton::Yes, No or Cancel.
    virtual int promptUserShouldSaveModifiedFiles(bool allowDiscard) = 0;
    virtual QString promptForDesignFileToOpen() = 0;
};

} // namespace norda::config_toolkit
