#pragma once

#include "core/ItemModel.h"

#include <QString>

class QPaintDevice;

// What a configuration load asks of the engine: user variables and expressions inside option
// texts, alarm lists, and running an item once while loading. The program cycle hands one to
// every load; all calls come on the main thread during that load. This base does nothing:
// texts stay as written, no item runs (a load in a test, or a fuzzer, without an engine).
class TLoadEngine
{
public:
    virtual ~TLoadEngine() = default;

    virtual void ClearUserVariables() {}
    virtual void SetUserVariable(const QString &key, const QString &value) { (void)key, (void)value; }
    virtual QString ReplaceUserVariables(const QString &text) { return text; }
    virtual QString EvaluateExpressions(const QString &text) { return text; }
    // ReplaceUserVariables, then EvaluateExpressions.
    QString Expand(const QString &text) { return EvaluateExpressions(ReplaceUserVariables(text)); }

    // Collects and formats the item once (BEGIN-ONLOAD blocks, the onload option, load-time
    // IF); false when the collection failed and nothing was formatted.
    virtual bool RunOnce(TConfigItem &item) { (void)item; return false; }
    // The "alarms" option of an item.
    virtual void ParseAlarms(TConfigItem &item, const QString &spec) { (void)item, (void)spec; }
};

// What a configuration load asks of the front end that will show the items (the window, or
// the headless console). Main thread.
class TLoadFrontEnd
{
public:
    virtual ~TLoadFrontEnd() = default;
    // The window-size variables width, height, center-h, center-v and orvmode, published
    // after the user variables are cleared.
    virtual void PublishWindowVariables() {}
    // The surface the load measures with; null when there is none (headless). Only a load
    // with a canvas chooses the initial page, greys out menu entries and calls AfterLoad.
    virtual QPaintDevice *Canvas() { return nullptr; }
    // The display's steps once the items are built: measuring them on the canvas.
    virtual void AfterLoad() {}
};
