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
// Second: clocks v2, triggers v2, pins v1, module package v1, IP connectivity
// v1 and v3, studio view v1 over a UDD die studio view, hobto die view v1.
// Third: clocks v3, triggers v2, pins v2, module package v2, IP connectivity
// v2 and v4, UDD architecture studio view over a studio view v2, hobto die
// view v2.
// In a library of older forms every family's devices sit in a die folder
// below the family; the newest family's die folder has a studio view in the
// parameters form and a hobto die view v3.
enum class FormSet { Newest, Second, Third };

// The hobto part files, named as the hobto view.xml names them plus
// ".zvdata", and the studio part files the studio view.xml names.
QList<PartDocument> hobtoPartDocuments(const FamilySpec &family, FormSet forms = FormSet::Newest);
QList<PartDocument> studioPartDocuments(const FamilySpec &family);
// The IP connectivity descriptions the studio view's connectivity folder
// holds: a timer in the set's version and, in the other sets, a serial block
// in the version between.
QList<PartDocument> ipConnectivityDocuments(const FamilySpec &family, FormSet forms = FormSet::Newest);

// The family folder's studio view: the newest studio view version, the first
// one (Second), or the architecture form of a UDD studio view (Third), which
// leaves the parameters and files to the die folder's view.
QByteArray familyStudioViewDocument(const FamilySpec &family, FormSet forms = FormSet::Newest);
// The studio view of the die folder that holds an older-forms library's
// devices: the parameters form that shrinks the family's flash (Newest), the
// UDD die form (Second), or what the architecture form of the family's view
// cannot hold (Third).
QByteArray dieStudioViewDocument(const FamilySpec &family, FormSet forms);
// The die folder's hobto view in the die form of the set's version: its cores
// only, the part files stay the family's.
QByteArray dieHobtoViewDocument(FormSet forms);
QByteArray hobtoViewDocument();
QByteArray deviceStudioViewDocument(const DeviceSpec &device);
// A studio view of supplemental parameters only.
QByteArray supplementalStudioViewDocument(const QString &note);
QByteArray moduleViewDocument(const ModuleSpec &module);
// version 1 or 2 of the memory description.
QByteArray qspiViewDocument(const MemorySpec &memory, int version = 2);
QByteArray productLinksDocument(const NamedValues &links);
// The studio folder's "presentation" lines.
QByteArray presentationDocument(const FamilySpec &family);

QByteArray infoXmlDocument(bool isPart);
QByteArray versionXmlDocument(const QString &version);

} // namespace norda::devicedbgen
