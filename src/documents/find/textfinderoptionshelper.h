#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;

// What the find option pop-ups and the find menus read and write: the find pane, or any
// other owner of find parameters (the cleaner editor's find steps).
class TextFinderOptionsHelperDelegate
{
public:
    virtual ~TextFinderOptionsHelperDelegate() = default;

    // 0 plain text, 1 regular expression.
    virtual qint64 findType() const = 0;
    virtual void setFindType(qint64 type) = 0;
    virtual bool ignoreCase() const = 0;
    virtual void setIgnoreCase(bool ignoreCase) = 0;
    // 0 anywhere, 1 start of word, 2 whole word, 3 end of word.
    virtual qint64 granularity() const = 0;
    virtual void setGranularity(qint64 granularity) = 0;
    // The suite's flag bits (TextFinderRegexFlag).
    virtual quint64 regexFlags() const = 0;
    virtual void setRegexFlags(quint64 flags) = 0;
    virtual QString findString() const = 0;
    virtual void setFindString(const QString &string) = 0;
    virtual void setReplaceString(const QString &string) = 0;

    virtual QLineEdit *findField() const = 0;
    virtual QLineEdit *replaceField() const = 0;
    virtual QWidget *parentWindow() const = 0;

    // After the type or an option was changed through a helper.
    virtual void typeChangedNotification() { }
    virtual void optionsChangedNotification() { }
};

// Drives the find-type pop-up (item index = type), the options pop-up (a button with a menu
// whose items are told apart by their tags) and the label that sums the options up.
//
// Options tags: 10 ignore case; 100-104 granularity (tag - 100, plain text only); 200-203
// the flags 16, 8, 32 and 4 (regular expressions only); 204 no flag; -1 never enabled.
class TextFinderOptionsHelper : public QObject
{
    Q_OBJECT
public:
    enum Tag {
        IgnoreCaseTag = 10,
        GranularityTag = 100,
        MultilineTag = 200,
        DotAllTag = 201,
        UnicodeWordsTag = 202,
        CommentsTag = 203,
        NoFlagTag = 204,
    };

    // Any control may be null. The delegate is not owned and must outlive the helper.
    TextFinderOptionsHelper(QComboBox *typePopup, QToolButton *optionsPopup, QLabel *optionsLabel,
        TextFinderOptionsHelperDelegate *delegate, QObject *parent = nullptr);

    // Fills an empty type pop-up and options menu with the standard items.
    static void populateTypePopup(QComboBox *popup);
    static void populateOptionsMenu(QMenu *menu);

    // Connects the controls and shows the delegate's state.
    void finishSetup();

    void changeType(int index);
    void changeFindOptions(QAction *item);
    // Sets the check state (first cleared) and enabling of an options item by its tag.
    void validateMenuItem(QAction *item) const;
    void updateOptionsLabel();
    // Shows the delegate's type in the type pop-up and refreshes the label.
    void updateControls();

    QString optionsLabelText() const;

private:
    QPointer<QComboBox> m_typePopup;
    QPointer<QToolButton> m_optionsPopup;
    QPointer<QLabel> m_optionsLabel;
    TextFinderOptionsHelperDelegate *m_delegate;
    bool m_updating = false;
};
