#pragma once

#include "core/ItemModel.h"

class TOsReleaseReader;
class WqlClassSet;

void GetComment(PConfigItem pItem);
void GetText(PConfigItem pItem);
void GetMachineName(PConfigItem pItem);
void GetUser(PConfigItem pItem);
void GetDomainController(PConfigItem pItem);
// The items that read files take the root of the tree they read (or a reader made with it);
// the Get forms read the live system's.
void CollectOemInfo(TConfigItem &item, const QString &root);
void GetOEMInfo(PConfigItem pItem);
void CollectCpuType(TConfigItem &item, const QString &root);
void GetCpuType(PConfigItem pItem);
void CollectOSBuild(TConfigItem &item, const TOsReleaseReader &reader);
void GetOSBuild(PConfigItem pItem);
// OSBUILD2: the system's caption, architecture, version and install date from the WMI item run
// on the item itself over Win32_OperatingSystem of `classes`, the release facts from `reader`.
void CollectOSBuild2(TConfigItem &item, const TOsReleaseReader &reader, const WqlClassSet &classes);
void GetOSBuild2(PConfigItem pItem);
void GetServicePack(PConfigItem pItem);
void GetIEVersion(PConfigItem pItem);
void GetDirectX(PConfigItem pItem);
void GetEnvVar(PConfigItem pItem);
void GetMonitor(PConfigItem pItem);

