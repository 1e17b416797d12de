#pragma once

#include <QLabel>

// A label whose text looks pressed into the surface: a light copy of the text one pixel below
// it, as bars and headers show their titles.
class InsetTextField : public QLabel
{
    Q_OBJECT
public:
    explicit InsetTextField(QWidget *parent = nullptr);
    explicit InsetTextField(const QString &text, QWidget *parent = nullptr);
};
