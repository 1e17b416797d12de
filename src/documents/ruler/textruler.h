#pragma once

#include "src/documents/ruler/rulerscale.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QTextBlockFormat;
class QToolButton;
class VXTextView;

// The ruler of a rich text view: a bar with the alignment buttons and the line spacing, over
// the scale with the indents and tab stops of the paragraph at the cursor. Whatever the user
// changes on it applies to every paragraph of the selection, as one step of the undo history.
//
// It sits above the view's text and follows the cursor, the text's width and the horizontal
// scrolling; the view shows and places it.
class TextRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TextRuler(VXTextView *view, QWidget *parent = nullptr);

    RulerScale *scale() const { return m_scale; }
    QToolButton *alignmentButton(Qt::Alignment alignment) const;
    QComboBox *lineSpacingPopup() const { return m_lineSpacing; }

    // The line spacings offered, in percent of a single line.
    static const QList<int> &lineSpacings();

    // Reads the paragraph at the cursor and the place of the text area again.
    void refresh();
    // The view shows another document: follow that one.
    void followDocument();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void moveIndent(RulerScale::Marker marker, double value);
    void addTab(double position);
    void moveTab(int index, double position);
    void removeTab(int index);
    void alignSelection(Qt::Alignment alignment);
    void setLineSpacing(int percent);
    void updateIcons();

    QPointer<VXTextView> m_view;
    RulerScale *m_scale;
    QButtonGroup *m_alignment;
    QComboBox *m_lineSpacing;
    QMetaObject::Connection m_contentsConnection;
    QMetaObject::Connection m_layoutConnection;
    QMetaObject::Connection m_layoutChangeConnection;
};
