#pragma once

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The preference pane that chooses the fonts of new plain and rich documents
// ("NewDocPlainFont"/"NewDocPlainFontSize", "NewDocRichFont"/"NewDocRichFontSize").
class VXPrefsNewDocsController : public QWidget
{
    Q_OBJECT
public:
    // Asks the user for a font, starting from the one given; nothing when cancelled.
    using FontChooser = std::function<std::optional<QFont>(const QFont &current, QWidget *parent)>;

    explicit VXPrefsNewDocsController(QWidget *parent = nullptr);

    QFont plainFont() const { return m_plainFont; }
    QFont richFont() const { return m_richFont; }

    // The font dialog by default; tests answer in its place.
    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }

    void setPlainFontClicked() { setDocumentFont(false); }
    void setRichFontClicked() { setDocumentFont(true); }
    void setDocumentFont(bool rich);
    // The font chosen for the font being edited: shown and stored.
    void changeFont(const QFont &font);
    void updatePreferences();
    // Shows the fonts the settings hold now.
    void readPreferences();
    void updateFontDisplay();

    // "Helvetica 12": family and point size.
    static QString fontDescription(const QFont &font);

private:
    QFont m_plainFont;
    QFont m_richFont;
    bool m_setRichFont = false;
    QLabel *m_plainFontField;
    QLabel *m_richFontField;
    FontChooser m_fontChooser;
};
