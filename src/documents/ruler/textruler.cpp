/*
 * Shows the paragraph format at a text view's cursor and changes it, through alignment buttons and
 * a line spacing box above a RulerScale. A control's signal leads to a method here that gives
 * changeSelectedParagraphs a function altering one block format. The document's own change signal
 * then runs refresh, which reads the format back into the controls, so they follow undo and typing
 * as well. The connections belong to one document: followDocument has to run again when the view
 * gets another.
 */
#include "src/documents/ruler/textruler.h"

#include "src/documents/textview/vxtextview.h"

#include "platform/core/stringstable.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// A button's place in the table is also its id in the button group, the result of alignmentIndex
// and the index alignmentIcon draws by, so a change of order has to be made in all of them.
struct AlignmentChoice {
    Qt::Alignment alignment;
    const char *name;
    const char *title;
    const char *themeIcon;
};

// In the order of the buttons; left and right are absolute, as rich text files keep them.
const AlignmentChoice AlignmentChoices[] = {
    { Qt::AlignLeft | Qt::AlignAbsolute, "alignLeft", "Align Left", "format-justify-left" },
    { Qt::AlignHCenter, "alignCenter", "Center", "format-justify-center" },
    { Qt::AlignRight | Qt::AlignAbsolute, "alignRight", "Align Right", "format-justify-right" },
    { Qt::AlignJustify, "alignJustified", "Justify", "format-justify-fill" },
};

// The button of a paragraph's alignment; a paragraph without one is aligned left.
int alignmentIndex(Qt::Alignment alignment)
{
    // Drops the vertical flags, which may be set alongside the horizontal ones.
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        return 1;
    if ((alignment & Qt::AlignJustify) == Qt::AlignJustify)
        return 3;
    if (alignment & Qt::AlignRight)
        return 2;
    return 0;
}

// Tab stops closer than this are one stop.
constexpr double SameTabDistance = 0.5;

bool sameTab(double a, double b)
{
    // Strictly less: stops at 72 and 72.4 are one, stops at 72 and 72.5 are two.
    return std::abs(a - b) < SameTabDistance;
}

void sortTabs(QList<QTextOption::Tab> &tabs)
{
    std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
        return a.position < b.position;
    });
}

// Lines of text aligned as the button says, drawn sharp at the screen's pixel ratios.
QIcon alignmentIcon(int index, const QColor &colour)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(16, 16) * ratio);
        // With the ratio set, the painter works in the same 16 by 16 coordinates for both sizes.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        for (int line = 0; line < 4; ++line) {
            // Line widths are 14, 9, 14, 9, except for justified text, where only the last line is
            // short: 14, 14, 14, 9.
            const bool shortLine = line % 2 == 1 || (index == 3 && line == 3);
            const int width = index == 3 && line < 3 ? 14 : (shortLine ? 9 : 14);
            // Left and justified lines start at 1. A short line starts at (16 - 9) / 2 = 3 when
            // centred and at 15 - 9 = 6 when aligned right.
            int x = 1;
            if (index == 1)
                x = (16 - width) / 2;
            else if (index == 2)
                x = 15 - width;
            painter.fillRect(QRect(x, 2 + line * 4, width, 2), colour);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TextRuler::TextRuler(VXTextView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_scale(new RulerScale(this))
    , m_alignment(new QButtonGroup(this))
    , m_lineSpacing(new QComboBox(this))
{
    setObjectName(QStringLiteral("textRuler"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 0);
    bar->setSpacing(0);
    for (int index = 0; index < int(std::size(AlignmentChoices)); ++index) {
        const AlignmentChoice &choice = AlignmentChoices[index];
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(choice.name));
        const QString title = vx::localized(QString::fromLatin1(choice.title));
        button->setToolTip(title);
        button->setAccessibleName(title);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setIconSize(QSize(16, 16));
        m_alignment->addButton(button, index);
        bar->addWidget(button);
    }
    m_alignment->setExclusive(true);
    // idClicked comes from clicks only, not from the setChecked call in refresh, so showing a
    // paragraph's alignment does not write it back to the text.
    connect(m_alignment, &QButtonGroup::idClicked, this,
        [this](int index) { alignSelection(AlignmentChoices[index].alignment); });
    bar->addSpacing(12);

    m_lineSpacing->setObjectName(QStringLiteral("lineSpacing"));
    const QString spacingTitle = vx::localized(QStringLiteral("Line Spacing"));
    m_lineSpacing->setToolTip(spacingTitle);
    m_lineSpacing->setAccessibleName(spacingTitle);
    // The percentage is kept as item data, which refresh looks up. Labels have two decimals only
    // when needed: 115 reads 1.15 and 150 reads 1.5, with the locale's decimal sign.
    for (int percent : lineSpacings())
        m_lineSpacing->addItem(
            QLocale().toString(percent / 100.0, 'f', percent % 10 ? 2 : 1), percent);
    // Like idClicked, activated is sent for the user's choice and not for setCurrentIndex, so
    // refresh does not set off a change.
    connect(m_lineSpacing, &QComboBox::activated, this,
        [this](int index) { setLineSpacing(m_lineSpacing->itemData(index).toInt()); });
    bar->addWidget(m_lineSpacing);
    bar->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(bar);
    layout->addWidget(m_scale);
    updateIcons();

    connect(m_scale, &RulerScale::indentMoved, this, &TextRuler::moveIndent);
    connect(m_scale, &RulerScale::tabAdded, this, &TextRuler::addTab);
    connect(m_scale, &RulerScale::tabMoved, this, &TextRuler::moveTab);
    connect(m_scale, &RulerScale::tabRemoved, this, &TextRuler::removeTab);
    if (view) {
        // Moving the cursor may lead to another paragraph, and scrolling sideways shifts the text
        // under the scale; neither changes the document, so its signals would not tell.
        connect(view, &QTextEdit::cursorPositionChanged, this, &TextRuler::refresh);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TextRuler::refresh);
    }
    followDocument();
}

const QList<int> &TextRuler::lineSpacings()
{
    static const QList<int> spacings { 100, 115, 150, 200 };
    return spacings;
}

QToolButton *TextRuler::alignmentButton(Qt::Alignment alignment) const
{
    return qobject_cast<QToolButton *>(m_alignment->button(alignmentIndex(alignment)));
}

void TextRuler::followDocument()
{
    // The old connections go first, or a document the view no longer shows would go on refreshing
    // the ruler.
    disconnect(m_contentsConnection);
    disconnect(m_layoutConnection);
    if (!m_view)
        return;
    QTextDocument *text = m_view->document();
    // Undoing a change of the paragraph's format moves the markers back too.
    m_contentsConnection
        = connect(text, &QTextDocument::contentsChanged, this, &TextRuler::refresh);
    // The layout's size also changes without an edit, for instance when the text is wrapped to
    // another width.
    m_layoutConnection = connect(text->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this, &TextRuler::refresh);
    // A document going from plain to rich text gets another layout: follow that one.
    disconnect(m_layoutChangeConnection);
    m_layoutChangeConnection = connect(text, &QTextDocument::documentLayoutChanged, this, [this] {
        disconnect(m_layoutConnection);
        if (m_view)
            m_layoutConnection = connect(m_view->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this, &TextRuler::refresh);
    });
    refresh();
}

void TextRuler::refresh()
{
    // A hidden ruler does no work; showEvent catches up when it appears.
    if (!m_view || isHidden())
        return;
    const QTextDocument *text = m_view->document();
    // A document without a page size is not laid out (a long change goes in meanwhile): its
    // size would lay all of it out at once.
    if (text->pageSize().isNull())
        return;
    // The text starts inside the root frame's margin, border and padding. A width of 600 with 66
    // taken up on either side leaves a text area of 468.
    const QTextFrameFormat frame = text->rootFrame()->frameFormat();
    const double left = frame.leftMargin() + frame.border() + frame.padding();
    const double right = frame.rightMargin() + frame.border() + frame.padding();
    // The text width is negative when no wrapping width is set; the laid-out size stands in for it
    // then.
    const double width = text->textWidth() > 0 ? text->textWidth() : text->size().width();
    QWidget *viewport = m_view->viewport();
    // The viewport and the scale sit in different parts of the widget tree, so the position goes
    // through global coordinates.
    const double viewportX = m_scale->mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))).x();
    // Scrolling right by 30 moves the text area's left edge 30 to the left on the scale.
    m_scale->setTextArea(
        viewportX + left - m_view->horizontalScrollBar()->value(), width - left - right);

    // Only the cursor's paragraph is shown, even when the selection spans several with other
    // formats.
    const QTextBlockFormat paragraph = m_view->textCursor().blockFormat();
    RulerScale::Markers markers;
    markers.leftIndent = paragraph.leftMargin();
    // The text indent counts from the left margin and may be negative: a margin of 36 with an
    // indent of -18 puts the first line at 18.
    markers.firstLineIndent = paragraph.leftMargin() + paragraph.textIndent();
    // Uses the width just given to the scale, so setTextArea has to come first. A width of 468 and
    // a margin of 36 put the marker at 432.
    markers.rightIndent = m_scale->textWidth() - paragraph.rightMargin();
    markers.tabs = paragraph.tabPositions();
    m_scale->setMarkers(markers);

    m_alignment->button(alignmentIndex(paragraph.alignment()))->setChecked(true);
    // Stays -1 for line heights of another type. As with a percentage missing from the list,
    // findData then finds nothing and the box shows no choice.
    int spacing = -1;
    if (paragraph.lineHeightType() == QTextBlockFormat::SingleHeight)
        spacing = 100;
    else if (paragraph.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        spacing = int(std::lround(paragraph.lineHeight()));
    m_lineSpacing->setCurrentIndex(m_lineSpacing->findData(spacing));
}

void TextRuler::moveIndent(RulerScale::Marker marker, double value)
{
    if (!m_view)
        return;
    // The marker values were measured against this width, so it is read before the paragraphs
    // change.
    const double textWidth = m_scale->textWidth();
    m_view->changeSelectedParagraphs(vx::localized(QStringLiteral("Indentation")),
        [marker, value, textWidth](QTextBlockFormat &format) {
            const double firstLine = format.leftMargin() + format.textIndent();
            switch (marker) {
            case RulerScale::Marker::FirstLineIndent:
                // The scale gives a position from the text's edge, the format wants one from the
                // left margin.
                format.setTextIndent(value - format.leftMargin());
                break;
            case RulerScale::Marker::LeftIndent:
                // The first line stays where it is.
                format.setLeftMargin(value);
                // With the margin at 36 and the first line at 54, moving the left indent to 72
                // makes the text indent -18, which is 54 again.
                format.setTextIndent(firstLine - value);
                break;
            case RulerScale::Marker::RightIndent:
                // Turns the marker's position back into a margin, the reverse of refresh: 468 -
                // 432 = 36.
                format.setRightMargin(std::max(0.0, textWidth - value));
                break;
            default:
                break;
            }
        });
}

void TextRuler::addTab(double position)
{
    if (!m_view)
        return;
    m_view->changeSelectedParagraphs(
        vx::localized(QStringLiteral("Tab Stops")), [position](QTextBlockFormat &format) {
            // Each paragraph has its own list of stops; one that already has a stop here keeps it,
            // with its type.
            QList<QTextOption::Tab> tabs = format.tabPositions();
            if (std::any_of(tabs.cbegin(), tabs.cend(), [position](const QTextOption::Tab &tab) {
                    return sameTab(tab.position, position);
                }))
                return;
            tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
            sortTabs(tabs);
            format.setTabPositions(tabs);
        });
}

// The index belongs to the list on the scale, and other paragraphs may have other stops. The
// position behind it is what finds the stop in each paragraph; those without one there are left
// unchanged.
void TextRuler::moveTab(int index, double position)
{
    const QList<QTextOption::Tab> shown = m_scale->markers().tabs;
    if (!m_view || index < 0 || index >= shown.size())
        return;
    const double from = shown[index].position;
    m_view->changeSelectedParagraphs(
        vx::localized(QStringLiteral("Tab Stops")), [from, position](QTextBlockFormat &format) {
            QList<QTextOption::Tab> tabs = format.tabPositions();
            const auto moved = std::find_if(tabs.begin(), tabs.end(),
                [from](const QTextOption::Tab &tab) { return sameTab(tab.position, from); });
            if (moved == tabs.end())
                return;
            // Copied before removeIf, which invalidates the iterator; the copy keeps the stop's
            // type and delimiter. With stops at 72 and 144, dragging the first to 144 leaves one
            // stop there, of the first one's type.
            QTextOption::Tab tab = *moved;
            tab.position = position;
            // The stop takes the place of one that was already there.
            tabs.removeIf([from, position](const QTextOption::Tab &other) {
                return sameTab(other.position, from) || sameTab(other.position, position);
            });
            tabs.append(tab);
            sortTabs(tabs);
            format.setTabPositions(tabs);
        });
}

void TextRuler::removeTab(int index)
{
    const QList<QTextOption::Tab> shown = m_scale->markers().tabs;
    if (!m_view || index < 0 || index >= shown.size())
        return;
    // Looked up by position, as in moveTab, because the index only fits the paragraph on the
    // scale.
    const double position = shown[index].position;
    m_view->changeSelectedParagraphs(
        vx::localized(QStringLiteral("Tab Stops")), [position](QTextBlockFormat &format) {
            QList<QTextOption::Tab> tabs = format.tabPositions();
            // removeIf returns how many stops went, so a paragraph without this one does not have
            // its format touched.
            if (tabs.removeIf([position](const QTextOption::Tab &tab) {
                    return sameTab(tab.position, position);
                }))
                format.setTabPositions(tabs);
        });
}

void TextRuler::alignSelection(Qt::Alignment alignment)
{
    if (!m_view)
        return;
    m_view->changeSelectedParagraphs(vx::localized(QStringLiteral("Alignment")),
        [alignment](QTextBlockFormat &format) { format.setAlignment(alignment); });
}

void TextRuler::setLineSpacing(int percent)
{
    if (!m_view)
        return;
    m_view->changeSelectedParagraphs(
        vx::localized(QStringLiteral("Line Spacing")), [percent](QTextBlockFormat &format) {
            // 100 per cent clears both properties instead of setting a proportional height, so the
            // paragraph is back to having no line height of its own; refresh reads that as single
            // height and shows 100.
            if (percent == 100) {
                format.clearProperty(QTextFormat::LineHeight);
                format.clearProperty(QTextFormat::LineHeightType);
            } else {
                format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
            }
        });
}

void TextRuler::updateIcons()
{
    const QColor colour = palette().color(QPalette::ButtonText);
    for (int index = 0; index < int(std::size(AlignmentChoices)); ++index) {
        const QString theme = QString::fromLatin1(AlignmentChoices[index].themeIcon);
        auto *button = qobject_cast<QToolButton *>(m_alignment->button(index));
        // The palette may change while the ruler is being made, before its buttons are.
        if (!button)
            continue;
        // The drawn icons have the button text colour painted in, so they have to be made again
        // when the palette changes.
        button->setIcon(
            QIcon::hasThemeIcon(theme) ? QIcon::fromTheme(theme) : alignmentIcon(index, colour));
    }
}

void TextRuler::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Makes up for the refreshes skipped while the ruler was hidden.
    refresh();
}

void TextRuler::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}
