#pragma once

#include <QFile>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// One destination of the library log: a file opened for appending.
class Sink
{
public:
    explicit Sink(const QString &fileName);
    virtual ~Sink();

    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    virtual bool isOpen() const;
    // Writes `text` as UTF-8 and flushes; returns the flush result.
    virtual bool write(const QString &text);

private:
    QFile m_file;
};

} // namespace varentek::lvx::lvxqueryapi
