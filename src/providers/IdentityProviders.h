#pragma once

#include "core/ItemModel.h"

void GetComment(PConfigItem pItem);
void GetText(PConfigItem pItem);
void GetMachineName(PConfigItem pItem);
void GetUser(PConfigItem pItem);
void GetDomainController(PConfigItem pItem);
void GetOEMInfo(PConfigItem pItem);
void GetCpuType(PConfigItem pItem);
void GetOSBuild(PConfigItem pItem);
void GetOSBuild2(PConfigItem pItem);
void GetServicePack(PConfigItem pItem);
void GetIEVersion(PConfigItem pItem);
void GetDirectX(PConfigItem pItem);
void GetEnvVar(PConfigItem pItem);
void GetMonitor(PConfigItem pItem);

// The CIM date-time text of a moment in local time: yyyymmddHHMMSS.ffffff, the sign and three
// digits of the UTC offset in minutes.
QString CimDateTimeText(const QDateTime &utc);
