#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace WordExport
{

// Writes a compound file (version 3, 512-byte sectors): a root storage holding named streams.
// Streams under 4096 bytes share the mini stream in 64-byte sectors, as readers expect; the
// sector allocation table grows through extra DIFAT sectors past 109 FAT sectors.
class CompoundFileWriter
{
public:
    // The class identifier of the root storage (16 bytes), which names the application a
    // file belongs to.
    void setRootClassId(const QByteArray &classId);
    // Names are at most 31 UTF-16 units and unique, compared without case.
    void addStream(const QString &name, const QByteArray &data);

    // The file; nothing when a name is unusable or the file would pass the format's 4 GiB
    // of sectors.
    std::optional<QByteArray> write() const;

    static constexpr int SectorSize = 512;
    static constexpr int MiniSectorSize = 64;
    static constexpr int MiniStreamCutoff = 4096;

private:
    struct Stream {
        QString name;
        QByteArray data;
    };
    QByteArray m_rootClassId = QByteArray(16, '\0');
    std::vector<Stream> m_streams;
};

} // namespace WordExport
