#pragma once

#include "foundation/records/notice.h"
#include "foundation/records/noticetype.h"

#include <QObject>
#include <QString>

namespace norda::config_toolkit {

// The configuration a configurator edits through its configuration-file
// manager: the modified and loading state, the change signals the main
// window and the undo stack listen to, and helpers over the configuration's
// notices. A configurator overrides at least getNotices and loadContent.
class ZvConfigurationBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified WRITE setModified NOTIFY modifiedChanged)

public:
    // The four integers belong to the configurator; the shell never reads
    // them.
    ZvConfigurationBase(int firstValue, int secondValue, int thirdValue, QObject *parent, int fourthValue);
    ~ZvConfigurationBase() override;

    // The most severe notice's type; the side-effect type without notices.
    virtual ZvNoticeType worstNoticeType();
    virtual bool configurationQuery();
    // Appends the current notices.
    virtual void getNotices(ZvNotices &notices);
    // loadContent between configLoading and configLoaded; unmodified after.
    virtual void load();
    virtual void loadContent();

    bool isModified() const { return m_modified; }
    // Signals every time, also when the value stays.
    void setModified(bool modified);
    // True only while a configuration is being loaded or pasted.
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    // "1. Error: message." lines, one per notice.
    QString noticesText();
    bool isErrorFree();

    int firstValue() const { return m_firstValue; }
    int secondValue() const { return m_secondValue; }
    int thirdValue() const { return m_thirdValue; }
    int fourthValue() const { return m_fourthValue; }

signals:
    void configurationChanged(const QString &description, int id);
    void modifiedChanged();
    void configLoading();
    void configLoaded();
    void widgetLayoutChanged();
    void undoExecutionStart();
    void undoExecutionEnd();

public slots:
    virtual void onConfigLoaded();

private:
    ZvNotices currentNotices();

    int m_firstValue;
    int m_secondValue;
    int m_thirdValue;
    int m_fourthValue;
    bool m_modified = false;
    bool m_loading = false;
};

// The most severe of the notices' types (lowest level, the first among
// equals); `none` when there are no notices.
ZvNoticeType worstNoticeTypeOf(const ZvNotices &notices, const ZvNoticeType &none);

} // namespace norda::config_toolkit
