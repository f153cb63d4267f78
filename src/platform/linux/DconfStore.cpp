/*
 * Reads the user's dconf settings through one DConfClient and turns each GVariant value into a
 * TSettingValue holding a kind, a converted value and the printed text. TSettingsStore keeps the
 * client in its Impl. The constructor creates the client and the destructor releases it. List and
 * Read return empty results when there is no client or the path is not a valid dconf dir or key.
 * Convert maps GVariant types onto string, 32-bit and 64-bit kinds, and for byte strings, string
 * arrays and other types it keeps only the printed form.
 */
#include "platform/SettingsStore.h"

#include <QByteArray>

#include <algorithm>

// GLib's headers use names that Qt's keywords would replace.
#undef signals
#include <dconf.h>

namespace {

// A GVariant of the store, released when the holder ends.
struct TVariantRef
{
    // Takes over one reference and drops it in the destructor, so it must be given a reference the
    // caller owns; a null pointer is allowed and is left alone.
    explicit TVariantRef(GVariant *v) : value(v) {}
    ~TVariantRef()
    {
        if (value)
            g_variant_unref(value);
    }
    // Copying is deleted so that one reference is never released twice.
    TVariantRef(const TVariantRef &) = delete;
    TVariantRef &operator=(const TVariantRef &) = delete;
    GVariant *value;
};

QString Printed(GVariant *v)
{
    // Printed with type annotations, so for example a uint32 value 5 prints as "uint32 5" and the
    // type stays visible even when Kind is Unknown.
    gchar *text = g_variant_print(v, TRUE);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

TSettingValue Convert(GVariant *v)
{
    TSettingValue out;
    out.Printed = Printed(v);
    // Starts as null so the kinds below that set no Value (byte string, string array, unknown)
    // leave it null.
    out.Value = Variant::null();
    const GVariantType *type = g_variant_get_type(v);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        out.Kind = TSettingKind::String;
        out.Value = Variant(QString::fromUtf8(g_variant_get_string(v, nullptr)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
        // A double is stored as text in its shortest round-trip form, so 0.1 gives "0.1" rather
        // than a 17-digit string.
        out.Kind = TSettingKind::String;
        out.Value = Variant(QString::number(g_variant_get_double(v), 'g', QLocale::FloatingPointShortest));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
        // Booleans become 1 or 0 in the Dword kind.
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_boolean(v) ? 1 : 0));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTE)) {
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_byte(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT16)) {
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_int16(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT16)) {
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_uint16(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_int32(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32)) {
        out.Kind = TSettingKind::Dword;
        // Kept unsigned in the Variant, so values above 2147483647 are not turned negative the way
        // a qint32 cast would turn them.
        out.Value = Variant(quint32(g_variant_get_uint32(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_HANDLE)) {
        out.Kind = TSettingKind::Dword;
        out.Value = Variant(qint32(g_variant_get_handle(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT64)) {
        out.Kind = TSettingKind::Qword;
        out.Value = Variant(qint64(g_variant_get_int64(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT64)) {
        out.Kind = TSettingKind::Qword;
        out.Value = Variant(quint64(g_variant_get_uint64(v)));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
        out.Kind = TSettingKind::Binary;
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) {
        out.Kind = TSettingKind::MultiString;
    } else {
        out.Kind = TSettingKind::Unknown;
    }
    return out;
}

} // namespace

struct TSettingsStore::Impl
{
    DConfClient *client = nullptr;
};

TSettingsStore::TSettingsStore() : d(std::make_unique<Impl>())
{
    d->client = dconf_client_new();
}

TSettingsStore::~TSettingsStore()
{
    if (d->client)
        g_object_unref(d->client);
}

QStringList TSettingsStore::List(const QString &dir) const
{
    QStringList names;
    const QByteArray path = dir.toUtf8();
    // With no client, or a path that dconf does not accept as a dir, the list is empty.
    if (!d->client || !dconf_is_dir(path.constData(), nullptr))
        return names;
    gint length = 0;
    // The returned array is owned here and freed with g_strfreev below; the loop also guards
    // against a null array.
    gchar **list = dconf_client_list(d->client, path.constData(), &length);
    for (gint i = 0; list && i < length; ++i)
        names << QString::fromUtf8(list[i]);
    g_strfreev(list);
    // Sorted so callers get a stable order whatever order dconf returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<TSettingValue> TSettingsStore::Read(const QString &key) const
{
    const QByteArray path = key.toUtf8();
    // Only valid key paths are read, so a dir path or a malformed key gives nullopt without a
    // read.
    if (!d->client || !dconf_is_key(path.constData(), nullptr))
        return std::nullopt;
    // The holder releases the variant on every return below, after Convert has copied what it
    // needs.
    const TVariantRef value(dconf_client_read(d->client, path.constData()));
    if (!value.value)
        return std::nullopt;
    return Convert(value.value);
}

QString UserSettingsFile()
{
    // For a config dir of "/home/u/.config" this gives "/home/u/.config/dconf/user".
    return QString::fromUtf8(g_get_user_config_dir()) + QStringLiteral("/dconf/user");
}
