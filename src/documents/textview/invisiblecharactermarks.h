#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;
class QTextDocument;

// Draws a visible mark over each invisible character of a text view (spaces, tabs, line feeds,
// no-break spaces, form feeds) and, when asked, a replacement mark over characters that cannot
// be shown. One per text view; the view calls draw() after painting its text.
class InvisibleCharacterMarks
{
public:
    InvisibleCharacterMarks();

    bool showsInvisibleCharacters() const { return m_showInvisibles; }
    // Also takes "EditorDisplayUnknowns" afresh into showUnknowns.
    void setShowsInvisibleCharacters(bool show);
    bool showUnknowns() const { return m_showUnknowns; }
    void setShowUnknowns(bool show) { m_showUnknowns = show; }

    // The mark drawn over an invisible character, or a null character for none. Characters
    // that cannot be shown get U+FFFD while showUnknowns is set.
    static QChar markForCharacter(QChar character);

    // A mark to draw: the mark, and where its baseline starts, in document coordinates.
    struct Mark {
        QChar mark;
        QPointF at;
    };
    // The marks of the characters of the document on the lines laid out that reach into `area`
    // (document coordinates): only those lines are looked at, however long their paragraphs,
    // so that a paint costs what it shows. The break of a paragraph is marked as a line feed,
    // but for a break that is only shown, which is no character of the text. `looked`, when
    // given, counts the characters looked at.
    std::vector<Mark> marksIn(
        const QTextDocument &document, const QRectF &area, qsizetype *looked = nullptr) const;

    // Draws the marks of the characters of the document inside `area` (marksIn); `scale` is the
    // zoom the document is laid out at. The painter is set up so that document coordinates land
    // where the view shows them.
    void draw(QPainter &painter, const QTextDocument &document, const QRectF &area,
        double scale = 1.0) const;

    // The font and colour every mark is drawn in, shared by every view: Helvetica 10 points in
    // the colour of "AppInvisiblesColor".
    static QFont invisiblesFont();
    static QColor invisiblesColor();
    // Builds the shared font and colour again from the settings.
    static void UpdateInvisiblesAttributes();

private:
    bool m_showInvisibles = false;
    bool m_showUnknowns = false;
};
