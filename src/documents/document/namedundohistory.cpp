#include "src/documents/document/namedundohistory.h"

#include "platform/core/stringstable.h"

#include <QTextDocument>

NamedUndoHistory *NamedUndoHistory::of(QTextDocument *document)
{
    if (auto *history
        = document->findChild<NamedUndoHistory *>(QString(), Qt::FindDirectChildrenOnly))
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
    // Qt counts the commands inside a step, and undo and redo move from the end of one step
    // to the end of another. A new step drops the steps that could be redone; typing that Qt
    // merged into the last step keeps its count.
    const int commands = m_document->availableUndoSteps();
    m_names.erase(m_names.lowerBound(commands), m_names.end());
    m_names.insert(commands, m_pendingName.isEmpty() ? typingName() : m_pendingName);
}

QString NamedUndoHistory::undoName() const
{
    if (!m_document->isUndoAvailable())
        return {};
    return m_names.value(m_document->availableUndoSteps());
}

QString NamedUndoHistory::redoName() const
{
    if (!m_document->isRedoAvailable())
        return {};
    const auto next = m_names.upperBound(m_document->availableUndoSteps());
    return next == m_names.end() ? QString() : next.value();
}

QString NamedUndoHistory::typingName()
{
    return vx::localized(QStringLiteral("Typing"));
}
