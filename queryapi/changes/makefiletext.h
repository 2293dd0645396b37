#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Program;
class QueryAPIErrorList;

// The text of the make files a commit generates for a project: the TARGET
// assignment of its make file, lvx.mk and app.mk. Names that come from
// outside (repositories, targets, the device) reach make text only when they
// are plain words, and paths only when they are safe text; anything else is
// left out with an ERROR naming it.

// One of [A-Za-z0-9._-]+, so that make reads it as one literal word.
bool isMakeSafeWord(const QString &text);

// Holds no control character, "$" or "#": text such as a path that make
// takes literally after "=", where those would end the line, expand or
// start a comment.
bool isMakeSafeText(const QString &text);

// Safe text that does not end in "\" either: the value of an assignment,
// which a backslash at the line end would join to the next line.
bool isMakeSafeValue(const QString &text);

// Every line of `makefileText` that assigns TARGET with "=" becomes
// "TARGET=<target>" (UTF-8); the other lines keep their bytes, whatever their
// encoding. Lines end with LF, the last too.
QByteArray replaceTargetAssignments(const QByteArray &makefileText, const QString &target);

// A register-map file named by an asset's props.json for one component.
struct RegisterMapValue
{
    QString component;
    QString value; // empty when the member is no text
    // False when the value holds a control character, "$" or "#", or ends
    // in "\", which would change the make text around it.
    bool safe = true;
};

// The members "COMPONENT_<C>" of props' "opt"."svd" object for each of
// `components` that has one, in the order of `components`.
QList<RegisterMapValue> registerMapValues(const QJsonObject &props, const QStringList &components);

// One asset request as lvx.mk names it.
struct MakeRequest
{
    QString repoName;
    int locationKind = 0;
    QString assetPath; // relative to the project, "./" in front unless it leaves it
};

// The props.json of an asset folder and the request that fetched it there.
struct RegisterMapSource
{
    QString folder;     // absolute
    QJsonObject props;
    QString searchName; // that request's repository name; empty without one
};

struct LvxMkContent
{
    int projectKind = 1;
    QList<MakeRequest> requests; // the project's requests for the active target
    QString activeTarget;
    QString currentBspPath; // relative to the project; empty when the folder is missing
    QString device;
    QStringList components;
    QList<RegisterMapSource> registerMaps;
    bool withEditorTargets = false;
    QList<std::shared_ptr<Program>> programs;
    QStringList deviceProgramIds;
};

QString lvxMkText(const LvxMkContent &content, QueryAPIErrorList &errors);

// `projectDirName` is the last component of the project's folder.
QString appMkText(const QList<std::shared_ptr<Program>> &programs, const QString &projectDirName,
                  QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
