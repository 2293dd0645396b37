#pragma once

#include <QObject>

namespace varentek::lvx::shared_toolkit {

// The application-wide settings object of the suite's tools; it carries
// nothing yet.
class LvxAppSettings : public QObject
{
    Q_OBJECT

public:
    explicit LvxAppSettings(QObject *parent = nullptr);
};

} // namespace varentek::lvx::shared_toolkit
