#pragma once
// The English prose the benchmarks run on: the licence texts every Debian system carries,
// repeated to the size asked (one UTF-16 unit per byte of this ASCII text).

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

inline QString benchEnglishText(qsizetype size)
{
    static const QString sample = [] {
        QString s;
        const QDir licenses(QStringLiteral("/usr/share/common-licenses"));
        for (const QString &name : licenses.entryList(QDir::Files, QDir::Name)) {
            QFile f(licenses.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                s += QString::fromUtf8(f.readAll());
        }
        if (s.isEmpty()) {
            std::fprintf(stderr, "no English sample text under /usr/share/common-licenses\n");
            std::exit(1);
        }
        return s;
    }();
    QString out;
    out.reserve(size);
    while (out.size() + sample.size() <= size)
        out += sample;
    out += sample.left(size - out.size());
    return out;
}
