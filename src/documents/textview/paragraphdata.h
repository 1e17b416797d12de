#pragma once

#include "platform/core/range.h"

#include <QList>
#include <QTextBlockUserData>

#include <memory>

class QTextBlock;

// What the features of a text view keep with each paragraph of a document. A paragraph holds
// one user data, which goes with the paragraph: the word count and the spelling check share it.
class ParagraphData : public QTextBlockUserData
{
public:
    // The paragraph's data, made when it has none yet.
    static ParagraphData &of(QTextBlock &block);
    // Null when the paragraph has none.
    static ParagraphData *find(const QTextBlock &block);

    // The word count's counts of the paragraph.
    std::unique_ptr<QTextBlockUserData> counts;
    // The misspelled words the spelling check underlines, by place in the paragraph, in order.
    QList<vx::Range> misspellings;
};
