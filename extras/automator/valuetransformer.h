#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// A conversion that interface bindings apply to values, findable process-wide by a name so
// that every action of the process shares one instance.
class VXValueTransformer
{
public:
    virtual ~VXValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // Only for a reversible transformer; the value unchanged otherwise.
    virtual QVariant reverseTransformedValue(const QVariant &value) const { return value; }

    // The transformer registered under the name; null when none is.
    static std::shared_ptr<VXValueTransformer> valueTransformerForName(const QString &name);
    // Registers (or with null removes) the transformer under the name.
    static void setValueTransformer(
        std::shared_ptr<VXValueTransformer> transformer, const QString &name);
};
