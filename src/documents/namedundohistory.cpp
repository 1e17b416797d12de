/*
 * Keeps a list of names parallel to the document's undo steps, using Qt's count of available steps
 * as the index into it.
 */
#include "src/documents/namedundohistory.h"

#include "platform/core/stringstable.h"

#include <QTextDocument>

NamedUndoHistory *NamedUndoHistory::of(QTextDocument *document)
{
    // The history is a direct child of the document, so later calls find the same one.
    if (auto *history = document->findChild<NamedUndoHistory *>(QString(), Qt::FindDirectChildrenOnly))
        return history;
    return new NamedUndoHistory(document);
}

NamedUndoHistory::NamedUndoHistory(QTextDocument *document)
    : QObject(document)
    , m_document(document)
{
    connect(document, &QTextDocument::undoCommandAdded, this, &NamedUndoHistory::stepAdded);
}

void NamedUndoHistory::stepAdded()
{
    // A new step drops the steps that could be redone; typing that Qt merged into the last
    // step keeps its count.
    const int steps = m_document->availableUndoSteps();
    if (steps <= 0)
        return;
    // With five steps and two undone, a new step makes the count four: the fifth name is dropped
    // and the fourth overwritten. Steps older than this object get empty names.
    m_names.resize(steps);
    m_names[steps - 1] = m_pendingName.isEmpty() ? typingName() : m_pendingName;
}

QString NamedUndoHistory::undoName() const
{
    const int step = m_document->availableUndoSteps() - 1;
    return step >= 0 && step < m_names.size() ? m_names[step] : QString();
}

QString NamedUndoHistory::redoName() const
{
    if (m_document->availableRedoSteps() <= 0)
        return {};
    // The undo count is the index of the first undone step: with two of five undone, redo reads
    // index 3 and undo index 2.
    const int step = m_document->availableUndoSteps();
    return step < m_names.size() ? m_names[step] : QString();
}

QString NamedUndoHistory::typingName()
{
    return vx::localized(QStringLiteral("Typing"));
}
