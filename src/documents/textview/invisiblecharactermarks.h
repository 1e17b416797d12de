#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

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

    // Draws the marks of the characters of the document inside `area` (document coordinates),
    // looking only at the paragraphs that reach into it; `scale` is the zoom the document is
    // laid out at. The painter is set up so that document coordinates land where the view
    // shows them.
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
