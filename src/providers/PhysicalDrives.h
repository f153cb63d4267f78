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

class WqlClassSet;

// PHYSICALDRIVES over the disk classes of `classes` and their associations.
void CollectPhysicalDrives(TConfigItem &item, const WqlClassSet &classes);
// The same over the disk classes of the reader's root.
void CollectPhysicalDrives(TConfigItem &item, const TDriveReader &reader);
void GetPhysicalDrives(PConfigItem pItem);
