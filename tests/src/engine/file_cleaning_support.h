/*
 * Gives file-cleaning tests a logger that keeps its lines for comparison, and helpers that write
 * and read files byte for byte.
 */
#pragma once

#include "model/appservices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Collects the lines a file-cleaning run reports.
class LineLogger : public VXLogger
{
public:
    void writeLog(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// Creates missing parent folders and replaces old content; a failed open or short write ends the
// whole test program.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// A file that cannot be opened reads the same as an empty one.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
