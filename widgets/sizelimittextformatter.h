#pragma once

#include "platform/core/range.h"

#include <QValidator>
#include <QVariant>

// Limits typed text to a number of UTF-16 units. As a line edit's validator it refuses an
// edit that would make the text longer, keeping the text and selection as they were. A text
// that is cut is cut before a whole character, never inside a surrogate pair.
class SizeLimitTextFormatter : public QValidator
{
    Q_OBJECT
public:
    // A limit of 10.
    explicit SizeLimitTextFormatter(QObject *parent = nullptr);
    explicit SizeLimitTextFormatter(qsizetype maxLength, QObject *parent = nullptr);
    static SizeLimitTextFormatter *formatterWithLength(
        qsizetype maxLength, QObject *parent = nullptr);

    qsizetype maxLength() const { return m_maxLength; }
    void setMaxLength(qsizetype maxLength) { m_maxLength = maxLength; }

    // The value when it is a string, else a null string.
    QString stringForObjectValue(const QVariant &value) const;
    // Sets *value to the string cut to the limit; always succeeds.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) const;
    // Whether a string within the limit; a refusal offers no replacement.
    bool isPartialStringValid(
        const QString &partialString, QString *newString, QString *errorDescription) const;
    // The same for an edit: on refusal *partialString and *proposedSelection become the text
    // and the selection from before the edit.
    bool isPartialStringValid(QString *partialString, vx::Range *proposedSelection,
        const QString &originalString, vx::Range originalSelection,
        QString *errorDescription) const;

    // The string cut to the limit at a character boundary.
    QString truncated(const QString &string) const;

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

private:
    qsizetype m_maxLength = 10;
};
