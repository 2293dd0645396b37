#pragma once

#include "foundation/resultorerror.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTextEdit;

namespace varentek::lvx::shared_toolkit {
class ErrorFrame;
}

namespace norda::config_toolkit {

namespace devicedb {
class ZvDcCatalog;
}
class ZvComboBox;
class ZvFilterBox;
class ZvLibraryInfo;

// "Create Design": the path of a new design, its device-support libraries,
// the main device and additional devices, with the libraries'
// documentation links. OK closes the dialog only when all three inputs are
// valid; the caller reads the choices from the accessors.
class ZvDesignDialog : public QDialog
{
    Q_OBJECT

public:
    ZvDesignDialog(const QString& fileName, const QString& deviceName, const QStringList& additionalDeviceNames,
                   QWidget* parent = nullptr);
    ~ZvDesignDialog() override;

    QString fileName() const;
    // Empty while the defaults of the design's application are in use.
    QStringList libraries() const;
    // As typed or chosen.
    QString deviceName() const;
    QStringList additionalDevices() const;

    QSize sizeHint() const override;

public slots:
    void accept() override;

protected:
    // False when the path is the one shown already: nothing is looked up.
    bool setFileName(const QString& path);
    // False when the libraries shown stay the same.
    bool applyLibraries(const QStringList& libraries);
    void selectDevice(const QString& name);
    void checkAdditionalDevices(const QStringList& names);

    // The library information of the application the design belongs to.
    virtual ZvResultOrError<ZvLibraryInfo> lookUpLibraryInfo(const QString& designPath);
    // The user's choices; nothing when the user cancelled.
    virtual std::optional<QString> chooseFileName(const QString& startPath);
    virtual std::optional<QStringList> chooseLibraries(const QStringList& hintLibraries,
                                                       const QStringList& defaultLibraries);

    bool isFileNameValid() const;
    bool areLibrariesValid() const;
    bool isDeviceValid() const;
    QStringList librariesFromText() const;
    int librariesKind() const { return m_librariesKind; }
    const QStringList& defaultLibraries() const { return m_defaultLibraries; }

private slots:
    void updateFileName();
    void updateMcuMpnValidState();
    void updateFileNameValidState();
    void updateLibraries();
    void updateLibrariesValidState();
    void updateAdditionalMpnsFilter();

private:
    void populateDevices(const QString& name);
    void populateAdditionalDevices(const QStringList& checkedNames);
    void updateDocumentation();
    void fitLibrariesEdit();
    void refreshEllipsisIcons();
    // Builds the catalog of the libraries; a library that cannot be read
    // leaves an empty catalog and the libraries marked invalid.
    void rebuildCatalog(const ZvLibraryInfo& info);

    QScrollArea* m_documentationArea = nullptr;
    QLabel* m_fileNameLabel = nullptr;
    varentek::lvx::shared_toolkit::ErrorFrame* m_fileNameFrame = nullptr;
    QLineEdit* m_fileNameEdit = nullptr;
    QPushButton* m_fileNameButton = nullptr;
    QLabel* m_librariesLabel = nullptr;
    varentek::lvx::shared_toolkit::ErrorFrame* m_librariesFrame = nullptr;
    QTextEdit* m_librariesEdit = nullptr;
    QPushButton* m_librariesButton = nullptr;
    varentek::lvx::shared_toolkit::ErrorFrame* m_deviceFrame = nullptr;
    ZvComboBox* m_deviceCombo = nullptr;
    QCompleter* m_deviceCompleter = nullptr;
    ZvFilterBox* m_additionalFilter = nullptr;
    QLabel* m_additionalLabel = nullptr;
    QListWidget* m_additionalList = nullptr;
    QLabel* m_documentationLabel = nullptr;
    QLabel* m_documentationLinks = nullptr;
    QStringList m_defaultLibraries;
    int m_librariesKind = 1;
    std::unique_ptr<devicedb::ZvDcCatalog> m_catalog;
    bool m_catalogBroken = false;
};

} // namespace norda::config_toolkit
