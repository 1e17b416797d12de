#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A long text that a cleaner changed here and there is put back into its document as the
// changes alone, not as a whole new text: a QTextDocument pays for every paragraph a change
// inserts or removes, in the change and again in its undo and redo, so ten megabytes in which
// a few spaces went cost a hundred times less this way.
namespace TextEdits
{

// The characters from `position` on, `removed` long, of the text before any change become
// `inserted`.
struct Edit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;
    bool operator==(const Edit &) const = default;
};

// Changes that turn `before` into `after`, in text order, apart from each other. The lines
// (each with its line feed) the two have in common in the same order stay; within a run of
// changed lines, so do the characters both have in the same order, as far as the two agree
// again within a few characters (a long run is one change, less what it starts and ends with
// in both). Lines are matched again after a change within a few lines either way; further
// apart, the lines between count as changed, which is still right, only larger. No change
// starts or ends inside a surrogate pair.
QList<Edit> between(QStringView before, QStringView after);

// `text` with the edits made: what a document holding `text` holds once they are applied.
QString applied(QStringView text, const QList<Edit> &edits);

} // namespace TextEdits
