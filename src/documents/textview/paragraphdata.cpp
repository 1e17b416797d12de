/*
 * Attaches a ParagraphData to a text block when first asked for; from then on the block owns it.
 */
#include "src/documents/textview/paragraphdata.h"

#include <QTextBlock>

ParagraphData &ParagraphData::of(QTextBlock &block)
{
    if (ParagraphData *data = find(block))
        return *data;
    auto *data = new ParagraphData;
    block.setUserData(data);
    return *data;
}

ParagraphData *ParagraphData::find(const QTextBlock &block)
{
    return dynamic_cast<ParagraphData *>(block.userData());
}
