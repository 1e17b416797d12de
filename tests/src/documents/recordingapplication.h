/*
 * Stands in for the application's services in tests: the two invokable editor requests each append
 * a short tag to a public list, in order of arrival, while the overrides do nothing and agent mode
 * reads as off.
 */
#pragma once

#include "model/appservices.h"

#include <QObject>
#include <QStringList>

// An application delegate that records the cleaner editor requests it is sent.
class RecordingApplication : public QObject, public VXApplicationServices
{
    Q_OBJECT
public:
    bool agentMode() const override { return false; }
    void tickleAgentModeTimer() override { }
    void convertFromAgentModeToStandardApp(bool) override { }
    void showPreferencePanel() override { }
    void addModelessMessage(const QVariantMap &) override { }
    Q_INVOKABLE void editCustomGroups() { calls.append(QStringLiteral("groups")); }
    Q_INVOKABLE void editCustomCleaners() { calls.append(QStringLiteral("cleaners")); }
    QStringList calls;
};
