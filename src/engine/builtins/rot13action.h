#pragma once

#include "src/engine/core/baseaction.h"

// ROT13: every ASCII letter moves 13 places along the alphabet, wrapping around; all other
// characters, and every attribute, stay. Applied twice it gives back the text it started from.
class Rot13Action : public BaseAction
{
public:
    static std::shared_ptr<Rot13Action> action();

    void performAction(vx::AttributedString &text) override;

    static QString convertStringWithRot13(const QString &string);
};
