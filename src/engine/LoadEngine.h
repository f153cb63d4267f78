#pragma once

#include "config/LoadServices.h"
#include "engine/ItemOutputs.h"

// The engine as a configuration load sees it: user variables, expressions, alarm lists, and
// load-time runs that collect and process an item (writing its CSV through `outputs`).
class TEngineLoad : public TLoadEngine
{
public:
    explicit TEngineLoad(TItemOutputs *outputs = nullptr) : m_outputs(outputs) {}

    void ClearUserVariables() override;
    void SetUserVariable(const QString &key, const QString &value) override;
    QString ReplaceUserVariables(const QString &text) override;
    QString EvaluateExpressions(const QString &text) override;
    bool RunOnce(TConfigItem &item) override;
    void ParseAlarms(TConfigItem &item, const QString &spec) override;

private:
    TItemOutputs *m_outputs;
};
