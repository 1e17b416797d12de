#include "common/foundation/batchprogress.h"

#include "platform/core/descriptorcopy.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>

#include <sys/stat.h>

namespace BatchProgress
{

namespace
{

    // What is at a path now, as a write through it would find it (links followed); empty when
    // nothing is.
    QByteArray identity(const QString &path)
    {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return QByteArray::number(quint64(info.st_dev)) + ':'
            + QByteArray::number(quint64(info.st_ino));
    }

    bool writeRecord(int fd, const QList<QByteArray> &fields)
    {
        QByteArray record;
        for (const QByteArray &field : fields)
            record += field + '\0';
        return vx::writeAllToDescriptor(fd, record.constData(), record.size());
    }

} // namespace

bool noteFileCount(int fd, qsizetype files)
{
    return fd >= 0 && writeRecord(fd, { QByteArrayLiteral("F"), QByteArray::number(files) });
}

bool noteWriting(int fd, const QString &file, const QString &result)
{
    return fd >= 0
        && writeRecord(fd,
            { QByteArrayLiteral("W"), QFile::encodeName(file), QFile::encodeName(result),
                identity(result) });
}

Account read(int fd)
{
    // The account as far as it is written now.
    QByteArray bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        bytes.resize(qsizetype(info.st_size));
        if (!vx::readExactlyAt(fd, bytes.data(), bytes.size(), 0))
            bytes.clear();
    }
    // A record cut off by the end of the writer is not one.
    QList<QByteArray> fields = bytes.split('\0');
    fields.removeLast();

    Account account;
    QSet<QString> seen;
    for (qsizetype i = 0; i < fields.size();) {
        if (fields.at(i) == "F" && i + 1 < fields.size()) {
            account.files = fields.at(i + 1).toLongLong();
            i += 2;
        } else if (fields.at(i) == "W" && i + 3 < fields.size()) {
            const QString result = QFile::decodeName(fields.at(i + 2));
            const QByteArray now = identity(result);
            if (!now.isEmpty() && now != fields.at(i + 3) && !seen.contains(result)) {
                seen.insert(result);
                account.written.append(result);
            }
            i += 4;
        } else {
            break; // not an account this code wrote
        }
    }
    return account;
}

} // namespace BatchProgress
