#pragma once

#include <QString>

#include <memory>

// Read access to the registry-style store (one text file per hive). The store itself is
// installed by the registry layer; without one every look-up gives empty text.
class IRegistryStore
{
public:
    virtual ~IRegistryStore() = default;
    // The string value `name` of key `key` under hive `root`; null when absent.
    virtual QString ReadString(const QString &root, const QString &key, const QString &name) const = 0;
};

void SetRegistryStore(std::shared_ptr<const IRegistryStore> store);
// The trimmed string value, or empty text when the key or value is absent.
QString GetRegistryValue(const QString &root, const QString &key, const QString &name);
