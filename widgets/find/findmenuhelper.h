#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class TextFinderOptionsHelperDelegate;

// The sheet that names a regular expression before it joins the saved patterns.
class VXGrepNamer : public QDialog
{
    Q_OBJECT
public:
    explicit VXGrepNamer(QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QString grepString() const;
    void setGrepString(const QString &grepString);

    // End the sheet with code 0 and 1.
    void cancel() { done(0); }
    void accept() override { done(1); }

private:
    QLineEdit *m_titleField;
    QLineEdit *m_grepField;
};

// Fills the find menus when they open and applies what is chosen through the delegate: the
// recent searches, the saved regular expressions (with Save... and Clear) and the
// insert-character menu, whose rows come from the resource "TextFinderInsertData".
class FindMenuHelper : public QObject
{
    Q_OBJECT
public:
    // Any menu may be null; the menus and the delegate are not owned.
    FindMenuHelper(QMenu *historyMenu, QMenu *grepMenu, QMenu *insertMenu,
        TextFinderOptionsHelperDelegate *delegate, QObject *parent = nullptr);
    FindMenuHelper(QMenu *historyMenu, QMenu *grepMenu, TextFinderOptionsHelperDelegate *delegate,
        QObject *parent = nullptr)
        : FindMenuHelper(historyMenu, grepMenu, nullptr, delegate, parent)
    {
    }

    // The three menus and the buttons that open them, as a find field has them beside it
    // ("historyMenu", "grepMenu", "insertMenu"; "historyButton", "grepButton",
    // "insertSpecialButton"). The buttons take no focus, so the field keeps it while a menu is
    // open.
    struct MenuButtons {
        QMenu *historyMenu;
        QMenu *grepMenu;
        QMenu *insertMenu;
        QToolButton *historyButton;
        QToolButton *grepButton;
        QToolButton *insertButton;
    };
    static MenuButtons makeMenuButtons(QWidget *parent);

    // Fills one of the three menus; options {"type": the find type} choose the insert menu.
    void menuNeedsUpdate(QMenu *menu, const QVariantMap &options);

    void updateWithHistoryMenuSelection(QAction *item);
    void updateWithGrepMenuSelection(QAction *item);
    void sheetDidEnd(VXGrepNamer *namer, int returnCode);

    void buildTextualInsertMenu(QMenu *menu);
    void buildRegexInsertMenu(QMenu *menu);
    void buildInsertMenu(QMenu *menu, const QString &type);
    void insertCharacterMenuSelection(QAction *item);

    // The naming sheet while it is open, else null.
    VXGrepNamer *namer() const { return m_namer; }

    // The rows of the insert table (loaded once); empty when the resource is missing.
    static const QVariantMap &insertTable();

private:
    QPointer<QMenu> m_historyMenu;
    QPointer<QMenu> m_grepMenu;
    QPointer<QMenu> m_insertMenu;
    TextFinderOptionsHelperDelegate *m_delegate;
    QPointer<VXGrepNamer> m_namer;
    // The find or replace field that had the focus when a menu opened.
    QPointer<QLineEdit> m_editingField;
};
