#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the members of a zip archive held in memory (stored or deflated members; no
// encryption, no archives split over disks, no 64-bit extensions), as an Office Open XML
// document needs. Sizes and offsets are checked against the data, and a member is never
// inflated past the size its entry declares, so a damaged or hostile archive gives nothing
// rather than a crash or a flood of memory.
class ZipArchive
{
public:
    // Members larger than this are refused.
    static constexpr qint64 MaxMemberSize = 256 * 1024 * 1024;

    // Nothing when the data is not a readable zip archive.
    static std::optional<ZipArchive> fromData(QByteArray data);

    QStringList memberNames() const { return m_order; }
    bool contains(const QString &name) const { return m_entries.contains(name); }
    // The member's contents; nothing when it is missing, damaged or too large.
    std::optional<QByteArray> member(const QString &name) const;

private:
    struct Entry {
        quint16 method = 0;
        quint32 crc = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localHeaderOffset = 0;
    };

    QByteArray m_data;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
};
