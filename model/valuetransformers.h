#pragma once

#include <QVariant>

// The two value transformers that lists and pop-up menus bind through, to show cleaner
// tokens as display names. Both ask the shared cleaner library.

// Token <-> display name; a null value gives a null value both ways.
namespace NameTokenTransformer
{
QVariant transformedValue(const QVariant &token);
QVariant reverseTransformedValue(const QVariant &name);
} // namespace NameTokenTransformer

// Given no value, the display names of the tokens of the "Library" group in order (a label
// gives its text, the spacer its display name); given any value, a null value. Not reversible.
namespace CleanerListTransformer
{
QVariant transformedValue(const QVariant &value);
} // namespace CleanerListTransformer
