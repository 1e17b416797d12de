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
//
// The members read from one archive share one budget of expanded bytes, whatever their
// entries say: a zip bomb whose entries all name one hugely compressed member (each of them
// under the size limit) is read once at most, not once per entry. XML compresses about
// tenfold; a bomb, a thousandfold.
class ZipArchive
{
public:
    // Members larger than this are refused.
    static constexpr qint64 MaxMemberSize = 256 * 1024 * 1024;
    // The members of an archive expand to at most this many times its size together...
    static constexpr qint64 MaxExpansionRatio = 100;
    // ...but always to this many bytes, and never to more than MaxMemberSize.
    static constexpr qint64 MinExpansionBudget = 32 * 1024 * 1024;

    // Nothing when the data is not a readable zip archive.
    static std::optional<ZipArchive> fromData(QByteArray data);

    QStringList memberNames() const { return m_order; }
    bool contains(const QString &name) const { return m_entries.contains(name); }
    // The member's contents; nothing when it is missing, damaged or too large, alone or with
    // the members read before it. `tooLarge`, when given, tells the last case.
    std::optional<QByteArray> member(const QString &name, bool *tooLarge = nullptr) const;
    // The bytes that members of this archive may still expand to.
    qint64 expansionBudget() const { return m_budget; }

private:
    struct Entry {
        quint16 method = 0;
        quint32 crc = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localHeaderOffset = 0;
    };

    QByteArray m_data;
    // Spent by reading members, which does not change what the archive holds.
    mutable qint64 m_budget = 0;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
};
