#include "queryapi/bsp/templatefilelist.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString fileListText(const char *text)
{
    return QCoreApplication::translate("TemplateJson", text);
}

[[noreturn]] void throwFileListError(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

[[noreturn]] void throwOutsideTemplate(const QDir &templateDir, const QString &path)
{
    throwFileListError(fileListText("%1: the path %2 must stay inside its folder.")
                           .arg(templateDir.absolutePath(), path));
}

} // namespace

QByteArray readTemplateFileBytes(const QString &path)
{
    const WholeFileRead read = readWholeFile(path, readcaps::templateFile);
    if (read.failure == WholeFileRead::Failure::Open)
        throwFileListError(fileListText("Cannot open file %1.").arg(path));
    if (!read.ok())
        throwFileListError(read.describe(path));
    return read.bytes;
}

QList<TemplateFileListLine> readTemplateFileList(const QDir &templateDir, const QString &listName, qsizetype *bytesRead,
                                                 qsizetype maxLines)
{
    if (cleanInsidePath(listName).isEmpty())
        throwOutsideTemplate(templateDir, listName);
    // The path checked below is the path read: ".." is taken by its text.
    const QString listPath = templateDir.absoluteFilePath(cleanInsidePath(listName));
    // Read first, so that what is no regular file is named as such; a list
    // that a link brings in from outside is refused before any of its lines
    // can show up in a message.
    const QByteArray bytes = readTemplateFileBytes(listPath);
    if (bytesRead)
        *bytesRead = bytes.size();
    const QString content = QString::fromUtf8(bytes);
    if (templateSourcePath(templateDir, listName).isEmpty())
        throwOutsideTemplate(templateDir, listName);
    QList<TemplateFileListLine> lines;
    qsizetype number = 0;
    for (const QString &rawLine : content.split(QLatin1Char('\n'))) {
        ++number;
        const QString text = rawLine.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        if (maxLines >= 0 && lines.size() >= maxLines)
            throwFileListError(fileListText("%1: the file lists of one description name more than %2 files.")
                                   .arg(templateDir.absolutePath(), QString::number(maxFileListLinesPerReading)));
        lines.append({listName, listPath, number, text});
    }
    return lines;
}

TemplateFileLists::TemplateFileLists(const QDir &templateDir)
    : m_templateDir(templateDir), m_sources(templateDir)
{
}

const QList<TemplateFileListLine> &TemplateFileLists::lines(const QString &listName)
{
    const QString key = identity(listName);
    auto known = m_lines.constFind(key);
    if (known == m_lines.constEnd()) {
        qsizetype bytes = 0;
        QList<TemplateFileListLine> read =
            readTemplateFileList(m_templateDir, listName, &bytes, maxFileListLinesPerReading - m_linesRead);
        // Each list is capped as a file; together they are capped as one.
        m_bytesRead += bytes;
        if (m_bytesRead > maxFileListBytesPerReading)
            throwFileListError(fileListText("%1: the file lists of one description hold more than %2 bytes.")
                                   .arg(m_templateDir.absolutePath(), QString::number(maxFileListBytesPerReading)));
        m_linesRead += read.size();
        known = m_lines.insert(key, std::move(read));
    }
    return *known;
}

QStringList TemplateFileLists::distinct(const QStringList &fileLists) const
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &listName : fileLists) {
        if (const QString listIdentity = identity(listName); !seen.contains(listIdentity)) {
            seen.insert(listIdentity);
            names.append(listName);
        }
    }
    return names;
}

QString TemplateFileLists::identity(const QString &listName) const
{
    // A name that leaves the folder has no identity of its own: it is kept,
    // and refused when read. One that reads no file yet is its clean text.
    const QString clean = cleanInsidePath(listName);
    if (clean.isEmpty())
        return listName;
    // By the file's device and inode: links and hard links to one list are
    // one list.
    const std::optional<FileIdentity> file = fileIdentity(m_templateDir.absoluteFilePath(clean));
    return file ? QStringLiteral("%1:%2").arg(QString::number(file->device), QString::number(file->inode)) : clean;
}

void chargeFileListNames(OutsideDocumentBudget &budget, const QStringList &fileLists)
{
    if (fileLists.size() > maxFileListNames) {
        budget.refuse(fileListText("One list of file lists names %1 of them, more than the %2 allowed.")
                          .arg(QString::number(fileLists.size()), QString::number(maxFileListNames)));
    }
    if (budget.refused() || !budget.charge(OutsideCost::ListReferences, fileLists.size()))
        throwFileListError(budget.refusal());
}

QString TemplateFileLists::source(const TemplateFileListLine &line, const QString &source)
{
    const QString path = m_sources.path(source);
    if (path.isEmpty())
        throwLeavesFolder(line, source);
    return path;
}

QString templateDependencyFile(const QDir &templateDir, const QString &path)
{
    if (templateSourcePath(templateDir, path).isEmpty())
        throwOutsideTemplate(templateDir, path);
    return cleanInsidePath(path);
}

void throwLeavesFolder(const TemplateFileListLine &line, const QString &path)
{
    throwFileListError(fileListText("%1:%2: the path %3 must stay inside its folder.")
                           .arg(line.listPath, QString::number(line.number), path));
}

} // namespace varentek::lvx::lvxqueryapi
