/*
 * Holds each undo and redo text and icon in a function-local static and returns a reference that
 * stays valid until the process exits.
 */
#include "design/undotexts.h"

#include "shell/imageresources.h"

#include <QObject>

namespace norda::config_toolkit {

const QString &undoTitle()
{
    // A translator installed after the first call no longer changes this text, so translators have
    // to be in place before it; the other texts behave alike.
    static const QString text = QObject::tr("&Undo");
    return text;
}

const QString &redoTitle()
{
    static const QString text = QObject::tr("&Redo");
    return text;
}

const QString &undoLabel()
{
    static const QString text = QObject::tr("Undo");
    return text;
}

const QString &redoLabel()
{
    static const QString text = QObject::tr("Redo");
    return text;
}

const QString &undoActionTip()
{
    static const QString text = QObject::tr("Undo action.");
    return text;
}

const QString &redoActionTip()
{
    static const QString text = QObject::tr("Redo action.");
    return text;
}

const QIcon &undoIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-undo"), QStringLiteral(":/images/undo"));
    return icon;
}

const QIcon &redoIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-redo"), QStringLiteral(":/images/redo"));
    return icon;
}

} // namespace norda::config_toolkit
