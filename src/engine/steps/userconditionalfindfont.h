#pragma once

#include "src/engine/steps/conditionalbasestep.h"

#include <QList>
#include <QString>

// A block over the runs of the text whose font passes every test that is switched on:
// "use_family" (the family is "font_family", ignoring case), "use_typeface" (the font has the
// traits "font_bold" and "font_italic" asked for) and "use_size" (the point size is one of
// "font_size": a comma-separated list of sizes and of ranges "a-b", which stand for a, a+1, ...
// up to b). With no test switched on every run is selected. A run without a font has no family,
// no traits and the size 0.
class UserConditionalFindFont : public ConditionalBaseStep
{
public:
    using ConditionalBaseStep::ConditionalBaseStep;

    void calculateConditional(const vx::AttributedString &text) override;

    // The sizes of "font_size": first and last size of each entry, a+1, a+2, ... lying between.
    struct SizeSpan {
        double first = 0.0;
        double last = 0.0;
        bool contains(double size) const;
    };
    static QList<SizeSpan> parseFontSizes(const QString &sizes);

private:
    // Read once, on the first run: the parameters of a step object do not change.
    bool m_parsed = false;
    QString m_fontFamilyName;
    QList<SizeSpan> m_fontSizes;
};
