#include "documents_test_support.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/document.h"

#include "platform/core/contenttypes.h"
#include "platform/core/imagesize.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSizeF>
#include <QTemporaryDir>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace picturesize_cases
{

namespace
{

    using namespace documents_test;

    // Every file of a path, by its name in the path: one file, or the files of an RTFD folder.
    QMap<QString, QByteArray> filesOf(const QString &path)
    {
        QMap<QString, QByteArray> files;
        if (!QFileInfo(path).isDir()) {
            files.insert(QString(), readFile(path));
            return files;
        }
        QDirIterator it(path, QDir::Files);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(QFileInfo(file).fileName(), readFile(file));
        }
        return files;
    }

    // Where two sets of files first differ, or nothing when they are the same.
    std::string firstDifference(
        const QMap<QString, QByteArray> &first, const QMap<QString, QByteArray> &second)
    {
        if (first.keys() != second.keys())
            return "the files differ: " + first.keys().join(u' ').toStdString() + " and "
                + second.keys().join(u' ').toStdString();
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            const QByteArray &a = it.value();
            const QByteArray &b = second.value(it.key());
            if (a == b)
                continue;
            qsizetype at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at])
                ++at;
            return "\"" + it.key().toStdString() + "\" differs at byte " + std::to_string(at) + ": "
                + a.mid(at, 24).toHex().toStdString() + " and "
                + b.mid(at, 24).toHex().toStdString();
        }
        return {};
    }

    // The sizes, in points, of the pictures of a document's text.
    QList<QSizeF> pictureSizes(const Document &document)
    {
        QList<QSizeF> sizes;
        const vx::AttributedString text = document.text();
        for (qsizetype i = 0; i < text.length(); ++i) {
            if (text.string()[i] != QChar(vx::AttachmentCharacter))
                continue;
            const auto picture
                = text.attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), i)
                      .value<vx::TextAttachment>();
            sizes.append(vx::shownPictureSize(picture).value_or(QSizeF()));
        }
        return sizes;
    }

    // The picture of tests/fixtures/documents/picture-source.rtf: 24 by 16 pixels, shown at 18 by
    // 12 points, which every other form of that document says too (LibreOffice's Word files).
    const QList<QSizeF> FixtureSizes { QSizeF(18, 12) };

    // A picture keeps the size it is shown at through every reader and writer of documents: read
    // from each format, then saved, opened and saved again in each, it is shown at that size every
    // time, and the second file has the bytes of the first.
    TEST(PictureSizes, SurviveTwoRoundTripsThroughEveryFormat)
    {
        QTemporaryDir folder;
        const auto path = [&](const QString &name) { return folder.filePath(name); };
        // An RTFD folder as other programs write one: a reference with its size in twips.
        QDir().mkpath(path(QStringLiteral("made.rtfd")));
        ASSERT_TRUE(QFile::copy(
            fixture(QStringLiteral("picture-source.rtf")), path(QStringLiteral("source.rtf"))));
        const QByteArray rtf = readFile(path(QStringLiteral("source.rtf")));
        const qsizetype hexStart = rtf.indexOf("89504e47");
        const QByteArray png
            = QByteArray::fromHex(rtf.mid(hexStart, rtf.indexOf('}', hexStart) - hexStart));
        writeFile(path(QStringLiteral("made.rtfd/picture.png")), png);
        writeFile(path(QStringLiteral("made.rtfd/TXT.rtf")),
            "{\\rtf1\\ansi Before\\par {{\\NeXTGraphic picture.png \\width360 \\height240\n}\\'ac}"
            "\\par After\\par}");
        const bool word97 = !WordCodec::importerPath().isEmpty();
        QStringList inputs { QStringLiteral("source.rtf"), QStringLiteral("made.rtfd"),
            QStringLiteral("picture.docx") };
        ASSERT_TRUE(QFile::copy(
            fixture(QStringLiteral("picture.docx")), path(QStringLiteral("picture.docx"))));
        if (word97) {
            inputs.append(QStringLiteral("picture.doc"));
            ASSERT_TRUE(QFile::copy(
                fixture(QStringLiteral("picture.doc")), path(QStringLiteral("picture.doc"))));
        }
        const struct {
            QString extension;
            QString type;
        } outputs[] = {
            { QStringLiteral("rtf"), QString::fromLatin1(vx::ContentTypes::Rtf) },
            { QStringLiteral("rtfd"), QString::fromLatin1(vx::ContentTypes::Rtfd) },
            { QStringLiteral("doc"), QString::fromLatin1(vx::ContentTypes::WordDoc) },
        };

        for (const QString &input : std::as_const(inputs)) {
            SCOPED_TRACE(input.toStdString());
            Document read;
            vx::Error error;
            ASSERT_TRUE(read.readFromFile(path(input), Document::typeForFile(path(input)), &error))
                << error.localizedDescription().toStdString();
            EXPECT_EQ(pictureSizes(read), FixtureSizes);
            for (const auto &output : outputs) {
                if (output.extension == QLatin1String("doc") && !word97)
                    continue;
                SCOPED_TRACE(output.extension.toStdString());
                const QString base = QFileInfo(input).baseName() + u'-' + output.extension;
                const QString first = path(base + QStringLiteral("-1.") + output.extension);
                const QString second = path(base + QStringLiteral("-2.") + output.extension);
                ASSERT_TRUE(read.writeToFile(first, output.type, &error))
                    << error.localizedDescription().toStdString();
                Document again;
                ASSERT_TRUE(again.readFromFile(first, output.type, &error))
                    << error.localizedDescription().toStdString();
                EXPECT_EQ(pictureSizes(again), FixtureSizes);
                ASSERT_TRUE(again.writeToFile(second, output.type, &error));
                EXPECT_EQ(firstDifference(filesOf(first), filesOf(second)), "");
                Document last;
                ASSERT_TRUE(last.readFromFile(second, output.type, &error));
                EXPECT_EQ(pictureSizes(last), FixtureSizes);
            }
        }
    }

} // namespace

} // namespace picturesize_cases
