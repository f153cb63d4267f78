#pragma once

#include "core/ItemModel.h"
#include "platform/Drives.h"

// One physical disk as PHYSICALDRIVES reports it.
struct TPhysicalDriveItem
{
    QString Name;
    quint16 BytesPerSector = 0;
    QString Caption;
    QString Description;
    QString DeviceID;
    quint16 Index = 0;
    QString InterfaceType;
    QString LogicalDisks;
    QString MediaType;
    QString Model;
    quint16 Partitions = 0;
    QString PartitionList;
    QString SerialNumber;
    qint64 Size = 0;
    QString Status;
};

void CollectPhysicalDrives(TConfigItem &item, const TDriveReader &reader);
void GetPhysicalDrives(PConfigItem pItem);
