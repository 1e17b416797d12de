#pragma once

#include "platform/core/color.h"
#include "src/engine/core/baseaction.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class FindReplaceHandler;

// The base of every custom-cleaner step: the step's parameters (property-list values under
// snake_case names, plus "identifier", which the compiler adds so that steps sharing a class
// can tell their variant) read with typed defaults. A missing string reads as "", so a missing
// parameter behaves like an empty one.
class StepAction : public BaseAction
{
public:
    explicit StepAction(const QVariantMap &params = {});

    template <typename Step>
    static std::shared_ptr<Step> actionWithParams(const QVariantMap &params)
    {
        return std::make_shared<Step>(params);
    }

    // What the compiler asks to nest steps: a block opens with a start and closes with an end;
    // modifiers change the selection of the block they lead.
    virtual bool isStartConditional() const { return false; }
    virtual bool isEndConditional() const { return false; }
    virtual bool isConditionalModifier() const { return false; }

    bool hasParameter(const QString &key) const { return m_params.contains(key); }
    QString stringParam(const QString &key, const QString &defaultValue = QString("")) const;
    qint64 integerParam(const QString &key, qint64 defaultValue = 0) const;
    double doubleParam(const QString &key, double defaultValue = 0.0) const;
    bool boolParam(const QString &key, bool defaultValue = false) const;
    // A colour stored as the old sequential colour archive. A value that holds no readable
    // colour is logged and reads as the default, like an absent one.
    vx::Color colorParam(const QString &key, const vx::Color &defaultValue) const;
    // The stored value as it is; null when absent.
    QVariant numberParam(const QString &key) const { return m_params.value(key); }
    QVariant rawParam(const QString &key) const { return m_params.value(key); }

    // The attribute a step's attribute tag stands for; "" for a tag without one.
    static QString mappedAttributeTag(qint64 tag);

    const QVariantMap &params() const { return m_params; }
    void setParams(const QVariantMap &params) { m_params = params; }

protected:
    // A handler that finds `find` (and replaces nothing): the regular expression with its flags
    // when `regex` is set, else the literal text at the step's "granularity". Nothing, with the
    // pattern failure logged, when the expression does not compile.
    std::unique_ptr<FindReplaceHandler> makeFinder(
        const QString &find, bool ignoreCase, bool regex, quint64 regexFlags) const;

private:
    QVariantMap m_params;
};

using StepActionPtr = std::shared_ptr<StepAction>;
