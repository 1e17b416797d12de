#pragma once

#include "src/documents/find/textfinderview.h"

// The sidebar's regular-expression builder: a pattern tried live on the text. Every edit of
// its fields, of the type or the options reruns find all; the matches are coloured in two
// alternating colours on white and the rest of the text is grey, all as temporary highlights.
// It leaves the find history and the find pasteboard alone and does not move the selection.
class RegexBuilderSidebar : public TextFinderView
{
    Q_OBJECT
public:
    explicit RegexBuilderSidebar(QWidget *parent = nullptr);

    // The pattern field.
    QLineEdit *patternField() const { return findField(); }

    void typeChangedNotification() override;
    void optionsChangedNotification() override;
    void tabItemDidActivate() override;
    // Takes every colour away and gives the text view a white background again.
    void tabItemDidDeactivate() override;

    void readFindStringFromPasteboard() override { }
    void writeFindStringToPasteboard() override { }
    void updateHistoryItem() override { }

    // The colour the text that does not match is shown in.
    static QColor unmatchedColor();

protected:
    bool recordsHistory() const override { return false; }
    void controlTextDidChange() override;
    void processMatchedText() override;
};
