#pragma once

#include "tools/devicedbgen/libraryplan.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace norda::devicedbgen {

// One part file of a family: its name in the view folder and its text.
struct PartDocument
{
    QString fileName;
    QByteArray text;
    // The woundings reader reads its file as stored: never packed.
    bool packable = true;
};

// The format versions a family's files are written in: the newest of each
// format, or one of two sets of the other versions the readers accept.
// Second: clocks v2, triggers v2, pins v1, module package v1, IP connectivity v1,
// studio view v1 over a UDD die studio view.
// Third: clocks v3, triggers v2, pins v2, module package v2, IP connectivity v2,
// UDD architecture studio view over a studio view v2.
// In both, the devices sit in a die folder below the family and carry hobto
// views in the die forms, the library's older-forms devices taking turns.
enum class FormSet { Newest, Second, Third };

// The hobto part files, named as the hobto view.xml names them plus
// ".zvdata", and the studio part files the studio view.xml names.
QList<PartDocument> hobtoPartDocuments(const FamilySpec &family, FormSet forms = FormSet::Newest);
QList<PartDocument> studioPartDocuments(const FamilySpec &family);
// The IP connectivity description the studio view's connectivity folder holds.
QByteArray ipConnectivityDocument(const FamilySpec &family, FormSet forms = FormSet::Newest);

// The family folder's studio view: the newest studio view version, the first
// one (Second), or the architecture form of a UDD studio view (Third), which
// leaves the parameters and files to the die folder's view.
QByteArray familyStudioViewDocument(const FamilySpec &family, FormSet forms = FormSet::Newest);
// The studio view of the die folder that holds an older-forms family's
// devices: the UDD die form (Second), or what the architecture form of the
// family's view cannot hold (Third).
QByteArray dieStudioViewDocument(const FamilySpec &family, FormSet forms);
// A device's own hobto view in the die form of that version (1 to 3): its
// cores only, the part files stay the family's.
QByteArray deviceHobtoDieViewDocument(int version);
QByteArray hobtoViewDocument();
QByteArray deviceStudioViewDocument(const DeviceSpec &device);
// A studio view of supplemental parameters only.
QByteArray supplementalStudioViewDocument(const QString &note);
QByteArray moduleViewDocument(const ModuleSpec &module);
QByteArray qspiViewDocument(const MemorySpec &memory);
QByteArray productLinksDocument(const NamedValues &links);
// The studio folder's "presentation" lines.
QByteArray presentationDocument(const FamilySpec &family);

QByteArray infoXmlDocument(bool isPart);
QByteArray versionXmlDocument(const QString &version);

} // namespace norda::devicedbgen
