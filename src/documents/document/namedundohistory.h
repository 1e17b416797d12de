#pragma once

#include <QMap>
#include <QObject>
#include <QString>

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
    // The name of each step by the number of Qt's undo commands when it is done; undone
    // steps stay for redo.
    QMap<int, QString> m_names;
    QString m_pendingName;
};
