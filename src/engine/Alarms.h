#pragma once

#include "core/ItemModel.h"

#include <QList>

// Alarm conditions of the "alarms" option: "(value1 comp value2 [colour])" repeated.
void ParseAlarms(TConfigItem &item, const QString &spec);
// Tests every condition against every row after processing: colours lines, records the
// history, logs a warning and mails.
void SetAlarms2(TConfigItem &item);

// The process-wide alarm history, newest first.
constexpr int DefaultMaxAlarmRows = 10;
// The most entries the history keeps, whatever the ALARMS item's "maxrows" asks for.
constexpr int AlarmHistoryCapacity = 1000;
void AddAlarmHistory(const QString &txt, const QString &dis);
QList<TAlarmsRec> AlarmHistory();
// Below 2 keeps one entry; above AlarmHistoryCapacity keeps that many, with a warning once per
// configuration load.
void SetMaxAlarmRows(int rows);
int MaxAlarmRows();
// Restores the history size at a configuration load; the entries are kept until the next
// alarm or ALARMS run resizes the history.
void ResetMaxAlarmRows();

// Provider of the ALARMS item.
void GetAlarms(PConfigItem item);
