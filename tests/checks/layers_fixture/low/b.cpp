#include <QString>
#include <mid/a.h>
#include "../mid/a.h"
#include "b.h"
#include <QWidget>
#include <QtGui/QColor>
#include <qwidget.h>
