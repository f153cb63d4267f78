#pragma once

#include "core/ItemModel.h"

#include <functional>

class QPaintDevice;

// Calls from the configuration load into layers built on top of it. Every hook is optional:
// an unset hook does nothing (text hooks return their argument unchanged, DoProc fails,
// PositionFixed is false). The layers fill them once at start, on the main thread, before the
// first load; the load calls them on the main thread.
struct TConfigHooks
{
    // User variables and expressions (engine).
    std::function<void()> ClearUserVariables;
    // The window-size variables width, height, center-h, center-v and orvmode.
    std::function<void()> SetWindowVariables;
    std::function<void(const QString &key, const QString &value)> SetUserVariable;
    std::function<QString(const QString &text)> ReplaceUserVariables;
    std::function<QString(const QString &text)> EvaluateExpressions;

    // Running an item once at load time (engine): DoProc collects, ProcessData formats.
    std::function<bool(TConfigItem &item)> DoProc;
    std::function<void(TConfigItem &item)> ProcessData;

    // The "chart" option of an item (display); called only for a non-empty value.
    std::function<void(TConfigItem &item, const QString &spec)> ParseChart;
    // Frees the chart objects still attached to an item (a copy kept across a reload).
    std::function<void(TConfigItem &item)> FreeCharts;
    // The "alarms" option of an item (engine).
    std::function<void(TConfigItem &item, const QString &spec)> ParseAlarms;

    // Controls (display). CreateButton makes the button or hyperlink control of a BUTTON item;
    // CopyControl gives `to` a new control copied from that of `from` (global items);
    // FreeItemObjects frees an item's control and image.
    std::function<void(TConfigItem &item, bool hyperlink)> CreateButton;
    std::function<void(const TConfigItem &from, TConfigItem &to)> CopyControl;
    std::function<void(TConfigItem &item)> FreeItemObjects;

    // Load steps of other layers: provider caches (network, processes), the sample export
    // templates, and, when the load was given a canvas, measuring and the context menu.
    std::function<void()> ClearProviderCaches;
    std::function<void()> CopySampleTemplates;
    std::function<void(QPaintDevice *canvas)> AfterLoad;

    // The user has dragged the window: left/right/top/bottom are then not read (program cycle).
    std::function<bool()> PositionFixed;
};

// The hooks in force (main thread).
TConfigHooks &ConfigHooks();
void SetConfigHooks(const TConfigHooks &hooks);

// Helpers that call a hook or fall back to its no-op behaviour.
QString HookReplaceUserVariables(const QString &text);
QString HookEvaluateExpressions(const QString &text);
// ReplaceUserVariables then EvaluateExpressions.
QString HookExpand(const QString &text);
