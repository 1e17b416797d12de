#pragma once

#include "src/documents/codecs/plaintextcodec.h"

#include "platform/core/notificationcenter.h"

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPointer>

class QCheckBox;

// Posted on the local notification centre, object null, when the enabled encodings change.
inline const QString EncodingsListChangedNotification = QStringLiteral("EncodingsListChanged");

// An encoding pop-up: "Automatic" (when it has the default entry), the enabled encodings, a
// separator and "Customize Encodings List...", which opens the customise panel and is never
// left selected. It follows changes of the enabled list.
class EncodingPopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit EncodingPopUpButton(QWidget *parent = nullptr);
    ~EncodingPopUpButton() override;

    // Stores both and fills the pop-up again.
    void setEncoding(StringEncoding encoding, bool defaultEntry);
    // The tag of the selected item: an encoding, or NoStringEncoding for Automatic.
    StringEncoding selectedEncoding() const;
    StringEncoding defaultEncoding() const { return m_defaultEncoding; }
    bool hasDefaultEntry() const { return m_hasDefaultEntry; }

    void encodingsListChanged();

private:
    void refill();
    void selectionChanged(int index);

    StringEncoding m_defaultEncoding = NoStringEncoding;
    bool m_hasDefaultEntry = false;
    int m_lastIndex = -1;
    bool m_filling = false;
    vx::NotificationCenter::Token m_observer = 0;
};

// The text encodings the user has enabled ("Encodings"), the pop-ups and accessories of the
// open and save panels that offer them, and the panel in which the list is customised.
class EncodingManager : public QObject
{
    Q_OBJECT
public:
    static EncodingManager &sharedInstance();

    // Every encoding the suite can read and write, in display order.
    static QList<StringEncoding> allAvailableStringEncodings();
    // The list used while "Encodings" is not set.
    static QList<StringEncoding> defaultEncodings();
    QList<StringEncoding> enabledEncodings();

    void setupPopUp(EncodingPopUpButton *popUp, StringEncoding selected, bool withDefaultEntry);
    // Controls for an open or save panel: the encoding pop-up, the ignore-rich-text switch
    // (hidden unless enabled) and, when asked for, a line-ending pop-up. The caller owns the
    // widget; each out pointer may be null.
    QWidget *encodingAccessory(StringEncoding encoding, bool includeDefaultEntry,
        bool enableIgnoreRichTextButton, EncodingPopUpButton **encodingPopUp,
        QCheckBox **ignoreRichTextButton, QComboBox **lineEndingPopUp = nullptr);
    // The names of line formats 0, 1 and 2.
    static QStringList lineEndings();

    // The customise panel: one check box per available encoding.
    void showPanel();
    QDialog *panel() const { return m_panel; }
    // The enabled list becomes the checked boxes, in their order.
    void encodingListChanged();
    void clearAll();
    void selectAll();
    void revertToDefault();
    void noteEncodingListChange(bool writeDefault, bool updateList, bool postNotification);

private:
    EncodingManager() = default;
    void setupEncodingsList();

    std::optional<QList<StringEncoding>> m_encodings;
    QPointer<QDialog> m_panel;
    QPointer<QListWidget> m_encodingMatrix;
    bool m_updatingList = false;
};
