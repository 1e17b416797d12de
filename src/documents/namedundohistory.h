#pragma once

#include <QObject>
#include <QStringList>

class QTextDocument;

// Names the steps of a QTextDocument's undo history ("Undo UPPERCASE"), which Qt keeps
// without names. A step made while a name is pending takes that name; any other step is
// typing.
class NamedUndoHistory : public QObject
{
    Q_OBJECT
public:
    // The history of the document, made on first use; it lives as long as the document.
    static NamedUndoHistory *of(QTextDocument *document);

    // The name the next step takes; an empty name goes back to typing.
    void setPendingName(const QString &name) { m_pendingName = name; }

    // The names of the step that undo and redo would take back or do again; empty when
    // there is none.
    QString undoName() const;
    QString redoName() const;

    static QString typingName();

private:
    explicit NamedUndoHistory(QTextDocument *document);
    void stepAdded();

    QTextDocument *m_document;
    QStringList m_names; // one per step, oldest first: undone steps stay for redo
    QString m_pendingName;
};
