#include "src/documents/document/documenttextsnapshot.h"

#include <QTextBlock>
#include <QTextDocument>

namespace
{

// Lives with the document as its child, and goes with it.
class Snapshot : public QObject
{
public:
    Snapshot(QTextDocument *document, const QString &text)
        : QObject(document)
        , text(text)
        , revision(document->revision())
        , length(document->characterCount())
    {
        // Any change of the characters or their formats moves the revision; marking the
        // layout dirty, which the spelling check does, does not.
        QObject::connect(document, &QTextDocument::contentsChanged, this, [this, document] {
            if (!isCurrent(document))
                deleteLater();
        });
    }

    bool isCurrent(const QTextDocument *document) const
    {
        return document->revision() == revision && document->characterCount() == length;
    }

    const QString text;
    const int revision;
    const int length;
};

Snapshot *snapshotOf(const QTextDocument *document)
{
    for (QObject *child : document->children()) {
        if (auto *snapshot = dynamic_cast<Snapshot *>(child))
            return snapshot;
    }
    return nullptr;
}

} // namespace

namespace DocumentTextSnapshot
{

bool keep(QTextDocument *document, const QString &text)
{
    delete snapshotOf(document);
    if (!holds(document, text))
        return false;
    new Snapshot(document, text);
    return true;
}

QString of(const QTextDocument *document)
{
    const Snapshot *snapshot = snapshotOf(document);
    return snapshot && snapshot->isCurrent(document) ? snapshot->text : QString();
}

bool holds(const QTextDocument *document, QStringView text)
{
    // The document turns a carriage return, a line break of two characters and a few others
    // into one paragraph break, so the two are compared character by character.
    if (document->characterCount() - 1 != text.size())
        return false;
    qsizetype at = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) {
            if (at >= text.size() || text[at] != u'\n')
                return false;
            ++at;
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QString piece = it.fragment().text();
            if (text.sliced(at, qMin(piece.size(), text.size() - at)) != piece)
                return false;
            at += piece.size();
        }
    }
    return at == text.size();
}

} // namespace DocumentTextSnapshot
