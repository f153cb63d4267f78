/*
 * Declares the domain, DNS server, proxy and connection-count providers. Each Collect form takes
 * the root or environment to read, and each Get form reads the live system.
 */
#pragma once

#include "core/ItemModel.h"
#include "providers/NetworkInterfaces.h"

#include <QProcessEnvironment>

void CollectDomain(TConfigItem &item, const QString &root);
void GetDomain(PConfigItem pItem);

void CollectDnsServers(TConfigItem &item, const QString &root);
void GetDnsServers(PConfigItem pItem);

// PROXY from http_proxy, https_proxy and all_proxy (either letter case) of `env`.
void CollectProxy(TConfigItem &item, const QProcessEnvironment &env);
void GetProxy(PConfigItem pItem);

void CollectNetworkConnectionCount(TConfigItem &item, const QString &root);
void GetNetworkConnectionCount(PConfigItem pItem);
