/*
 * Holds a configuration's modified and loading flags and announces their changes, while the
 * content and the notices come from overrides. Every notice helper goes through currentNotices,
 * which collects a new list through getNotices on each call, so results are never stale but each
 * call costs a full collection.
 */
#include "gui/windows/configurationbase.h"

namespace norda::config_toolkit {

ZvConfigurationBase::ZvConfigurationBase(int firstValue, int secondValue, int thirdValue, QObject *parent,
                                         int fourthValue)
    : QObject(parent)
    , m_firstValue(firstValue)
    , m_secondValue(secondValue)
    , m_thirdValue(thirdValue)
    , m_fourthValue(fourthValue)
{}

ZvConfigurationBase::~ZvConfigurationBase() = default;

ZvNoticeType worstNoticeTypeOf(const ZvNotices &notices, const ZvNoticeType &none)
{
    const ZvNotice *worst = nullptr;
    for (const ZvNotice &notice : notices) {
        // A lower level is more severe, and the strict comparison keeps the first among equals:
        // levels 3, 1, 1 pick the second notice.
        if (!worst || notice.type().level() < worst->type().level())
            worst = &notice;
    }
    return worst ? worst->type() : none;
}

ZvNoticeType ZvConfigurationBase::worstNoticeType()
{
    return worstNoticeTypeOf(currentNotices(), sideEffectNoticeType());
}

bool ZvConfigurationBase::configurationQuery()
{
    return false;
}

void ZvConfigurationBase::getNotices(ZvNotices &)
{}

void ZvConfigurationBase::load()
{
    m_loading = true;
    emit configLoading();
    loadContent();
    onConfigLoaded();
    // Cleared before setModified, so a handler of modifiedChanged already sees isLoading as false.
    m_loading = false;
    setModified(false);
}

void ZvConfigurationBase::loadContent()
{}

void ZvConfigurationBase::onConfigLoaded()
{
    emit configLoaded();
}

void ZvConfigurationBase::setModified(bool modified)
{
    m_modified = modified;
    emit modifiedChanged();
}

QString ZvConfigurationBase::noticesText()
{
    const ZvNotices notices = currentNotices();
    QStringList entries;
    entries.reserve(notices.size());
    for (qsizetype i = 0; i < notices.size(); ++i) {
        QString line = notices[i].type().name() + tr(": ") + notices[i].message();
        // Avoids a double full stop: "Error: Bad pin" gains one, "Error: Bad pin." stays.
        if (!line.endsWith(QLatin1Char('.')))
            line += QLatin1Char('.');
        entries << tr("%1. %2").arg(QString::number(i + 1), line);
    }
    return entries.join(QLatin1Char('\n'));
}

bool ZvConfigurationBase::isErrorFree()
{
    const ZvNoticeType &error = errorNoticeType();
    for (const ZvNotice &notice : currentNotices()) {
        // Compares for equality with the error type, so notices of other types don't count,
        // whatever their level.
        if (notice.type() == error)
            return false;
    }
    return true;
}

ZvNotices ZvConfigurationBase::currentNotices()
{
    ZvNotices notices;
    getNotices(notices);
    return notices;
}

} // namespace norda::config_toolkit
