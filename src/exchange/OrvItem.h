#pragma once

#include "core/ItemModel.h"

// The URL an ORV item fetches: "host" (http:// added when it names no scheme) with
// "/data?id=" and the source id.
QString OrvUrl(const QString &host, const QString &sourceId);

// Provider of ORV: shows an item of another instance, read from its data server. An HTTPS
// peer whose certificate no system authority signed is trusted only through the item's
// "trust-certificate" option (a PEM file holding that certificate).
void GetOrvData(PConfigItem item);
