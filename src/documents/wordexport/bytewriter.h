#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace WordExport
{

// Little-endian numbers appended to a byte array, as every structure of a Word file and of
// its compound file stores them.
class ByteWriter
{
public:
    void u8(quint32 value) { m_bytes.append(char(value & 0xFF)); }
    void u16(quint32 value)
    {
        u8(value);
        u8(value >> 8);
    }
    void u32(quint32 value)
    {
        u16(value);
        u16(value >> 16);
    }
    void i16(qint32 value) { u16(quint32(value) & 0xFFFF); }
    void i32(qint32 value) { u32(quint32(value)); }
    void bytes(const QByteArray &data) { m_bytes.append(data); }
    void zeros(qsizetype count) { m_bytes.append(count, '\0'); }
    // Zeros up to the next multiple of `unit`.
    void padTo(qsizetype unit)
    {
        if (const qsizetype rest = m_bytes.size() % unit)
            zeros(unit - rest);
    }
    // Overwrites four bytes already written, for sizes and offsets known only later.
    void setU32At(qsizetype at, quint32 value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }

    qsizetype size() const { return m_bytes.size(); }
    const QByteArray &data() const { return m_bytes; }
    QByteArray take() { return std::exchange(m_bytes, QByteArray()); }

private:
    QByteArray m_bytes;
};

} // namespace WordExport
