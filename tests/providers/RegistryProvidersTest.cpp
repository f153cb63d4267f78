#include "config/ItemLines.h"
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "platform/SettingsStore.h"
#include "providers/RegistryPaths.h"
#include "providers/RegistryProviders.h"
#include "support/SettingsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The registry items read tests/fixtures/dconf/registry.d, compiled for each test.
class RegistryItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRegistryProviders();
        ASSERT_TRUE(settings.Compile(FixturePath(QStringLiteral("dconf/registry.d")))) << "dconf compile failed (dconf-cli installed? scripts/setup)";
    }

    // An item of `keyword` from the option text of a configuration line, collected.
    static TConfigItem Run(const QString &keyword, const QString &options)
    {
        TConfigItem item = GetItemTemplate(keyword);
        ParseOptions(item, options);
        const TSettingsStore store;
        if (keyword == QLatin1String("REG"))
            CollectRegistry(item, store);
        else if (keyword == QLatin1String("REG2"))
            CollectRegistry2(item, store);
        else
            CollectRegistryExist(item, store);
        return item;
    }

    // "title=value" of every column of every row, rows separated by "|"; the value's kind in
    // brackets where it is not text.
    static QString Shown(const TConfigItem &item)
    {
        QStringList rows;
        for (const TVarArray &row : item.RawData.RawValues) {
            QStringList cells;
            for (qsizetype i = 0; i < row.size(); ++i) {
                const Variant &v = row.at(i);
                QString text = v.toString(QLocale::c());
                if (v.isEmpty())
                    text = QStringLiteral("(empty)");
                else if (v.isInteger())
                    text += QStringLiteral(" (int)");
                else if (v.isBool())
                    text += QStringLiteral(" (bool)");
                cells << item.RawData.Titles.value(i) + QLatin1Char('=') + text;
            }
            rows << cells.join(QLatin1Char(' '));
        }
        return rows.join(QStringLiteral(" | "));
    }

    TSettingsFixture settings;
};

struct TCase
{
    const char *options;
    const char *shown;
    const char *error;
};

TEST_F(RegistryItems, RegReadsEachTypeOfValue)
{
    const TCase cases[] = {
        {"value:hkcu\\types\\string", "value=text", ""},
        {"value:hkcu\\types\\empty-string", "", ""},
        {"value:hkcu\\types\\false", "value=0 (int)", ""},
        {"value:hkcu\\types\\true", "value=1 (int)", ""},
        {"value:hkcu\\types\\byte", "value=200 (int)", ""},
        {"value:hkcu\\types\\int16", "value=-5 (int)", ""},
        {"value:hkcu\\types\\uint16", "value=65535 (int)", ""},
        {"value:hkcu\\types\\int32", "value=-7 (int)", ""},
        {"value:hkcu\\types\\uint32", "value=4294967295 (int)", ""},
        {"value:hkcu\\types\\handle", "value=3 (int)", ""},
        // Floating point is text, written the same in every locale.
        {"value:hkcu\\types\\double", "value=0.1", ""},
        {"value:hkcu\\types\\double-whole", "value=2", ""},
        {"value:hkcu\\types\\bytes", "", "Binary data type"},
        {"value:hkcu\\types\\int64", "", "Unknown data type"},
        {"value:hkcu\\types\\uint64", "", "Unknown data type"},
        {"value:hkcu\\types\\strings", "", "Unknown data type"},
        {"value:hkcu\\types\\variant", "", "Unknown data type"},
        {"value:hkcu\\types\\tuple", "", "Unknown data type"},
        {"value:hkcu\\types\\missing", "", ""},
        {"value:hkcu\\nokey\\string", "", ""},
    };
    for (const TCase &c : cases) {
        const TConfigItem item = Run(QStringLiteral("REG"), QString::fromUtf8(c.options));
        EXPECT_EQ(Shown(item), QString::fromUtf8(c.shown)) << c.options;
        EXPECT_EQ(item.RawData.LastError, QString::fromUtf8(c.error)) << c.options;
    }
}

TEST_F(RegistryItems, PathsMatchWithoutRegardToCaseExactSpellingFirst)
{
    const TCase cases[] = {
        {"value:HKCU\\ORG\\Gnome\\Desktop\\Interface\\GTK-Theme", "value=Adwaita-dark", ""},
        {"value:hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme", "value=Adwaita-dark", ""},
        // Two values differ only in case: the exact one wins, otherwise the first in order.
        {"value:hkcu\\mixed\\case\\value", "value=lower", ""},
        {"value:hkcu\\mixed\\case\\Value", "value=exact", ""},
        {"value:hkcu\\mixed\\case\\VALUE", "value=exact", ""},
        // "MIXED" and "Mixed" are both there: each path is found below the one that has it.
        {"value:hkcu\\mixed\\case\\only", "value=o", ""},
        {"value:hkcu\\mixed\\other\\key", "value=upper", ""},
        // One trailing backslash goes: the value named "x" of key "types".
        {"value:hkcu\\types\\string\\", "value=text", ""},
        // A path part holding the store's separator, or an empty part, names no key.
        {"value:hkcu\\org/gnome\\desktop\\interface\\gtk-theme", "", ""},
        {"value:hkcu\\org\\\\gnome\\desktop\\interface\\gtk-theme", "", ""},
    };
    for (const TCase &c : cases) {
        const TConfigItem item = Run(QStringLiteral("REG"), QString::fromUtf8(c.options));
        EXPECT_EQ(Shown(item), QString::fromUtf8(c.shown)) << c.options;
        EXPECT_EQ(item.RawData.LastError, QString::fromUtf8(c.error)) << c.options;
    }
}

TEST_F(RegistryItems, RegStarListsStringAndIntegerValuesOfTheKey)
{
    // Blanks in names become "_"; binary and unknown values keep an empty column.
    EXPECT_EQ(Shown(Run(QStringLiteral("REG"), QStringLiteral("value:hkcu\\control panel\\desktop\\*"))),
              QStringLiteral("=(empty) Scale=1.5 Tile_Wallpaper=0 (int) Wallpaper_Style=10"));
    // A key with no values of its own gives an empty row; a missing key gives nothing.
    EXPECT_EQ(Run(QStringLiteral("REG"), QStringLiteral("value:hkcu\\org\\*")).RawData.RawValues.size(), 1);
    EXPECT_TRUE(Run(QStringLiteral("REG"), QStringLiteral("value:hkcu\\nokey\\*")).RawData.RawValues.isEmpty());
    // REG2 without subkeys lists the same way.
    EXPECT_EQ(Shown(Run(QStringLiteral("REG2"), QStringLiteral("key:HKCU\\Control Panel\\Desktop\\"))),
              QStringLiteral("=(empty) Scale=1.5 Tile_Wallpaper=0 (int) Wallpaper_Style=10"));
}

TEST_F(RegistryItems, Reg2TablesValuesAcrossSubkeys)
{
    // The value names come with their comma escaped in the configuration line.
    const TConfigItem item = Run(QStringLiteral("REG2"),
                                 QStringLiteral("key:hklm\\software\\uninstall,subkeys:1,values:DisplayName\\,DisplayVersion\\,Size"));
    EXPECT_EQ(item.RawData.Titles, QStringList({QStringLiteral("DisplayName"), QStringLiteral("DisplayVersion"), QStringLiteral("Size")}));
    // Subkeys in registry order (regardless of case); a subkey whose values match no name
    // (app3), only differ in case (app5), are empty or binary (app5, app6), or that has only
    // subkeys (app4) gives no row.
    EXPECT_EQ(Shown(item), QStringLiteral("DisplayName=App One DisplayVersion=1.0 Size=42 (int) | "
                                          "DisplayName=App Two DisplayVersion=(empty) Size=(empty)"));

    // An empty name in the list is a column of its own that nothing fills.
    const TConfigItem gaps = Run(QStringLiteral("REG2"), QStringLiteral("key:hklm\\software\\uninstall,subkeys:1,values:\\,Other"));
    EXPECT_EQ(gaps.RawData.Titles, QStringList({QString(), QStringLiteral("Other")}));
    EXPECT_EQ(Shown(gaps), QStringLiteral("=(empty) Other=x"));

    // A name that holds a comma cannot be asked for: the list splits at every comma.
    EXPECT_TRUE(Run(QStringLiteral("REG2"), QStringLiteral("key:hklm\\software\\uninstall\\,subkeys:1,values:Display\\,Name"))
                    .RawData.RawValues.isEmpty());
}

TEST_F(RegistryItems, RegExistTellsKeysAndValues)
{
    const TCase cases[] = {
        {"value:hkey_current_user\\org\\gnome", "exists=True (bool)", ""},
        {"value:HKEY_CURRENT_USER\\ORG\\GNOME\\", "exists=True (bool)", ""},
        {"value:hkey_current_user\\", "exists=True (bool)", ""},
        {"value:hkey_current_user\\org\\gnome\\desktop\\interface\\gtk-theme", "exists=True (bool)", ""},
        {"value:hkey_current_user\\org\\gnome\\desktop\\interface\\GTK-THEME", "exists=True (bool)", ""},
        {"value:hkey_local_machine\\types\\bytes", "exists=True (bool)", ""},
        {"value:hkey_current_user\\org\\gnome\\desktop\\interface\\missing", "exists=False (bool)", ""},
        {"value:hkey_current_user\\org\\nokey\\value", "exists=False (bool)", ""},
        // Roots without a source have nothing.
        {"value:hkey_classes_root\\org\\gnome", "exists=False (bool)", ""},
        {"value:hkey_users\\org\\gnome", "exists=False (bool)", ""},
        {"value:hkey_current_config\\org\\gnome", "exists=False (bool)", ""},
        {"value:hkey_users\\", "exists=False (bool)", ""},
        // Only the long spellings are taken.
        {"value:hkcu\\org\\gnome", "exists=Invalid root key", "Invalid root key"},
        {"value:hkey_current_user", "exists=Invalid root key", "Invalid root key"},
        {"value:software\\x", "exists=Invalid root key", "Invalid root key"},
    };
    for (const TCase &c : cases) {
        const TConfigItem item = Run(QStringLiteral("REGEXIST"), QString::fromUtf8(c.options));
        EXPECT_EQ(Shown(item), QString::fromUtf8(c.shown)) << c.options;
        EXPECT_EQ(item.RawData.LastError, QString::fromUtf8(c.error)) << c.options;
    }
    EXPECT_TRUE(Run(QStringLiteral("REGEXIST"), QStringLiteral("value:")).RawData.RawValues.isEmpty());
}

TEST_F(RegistryItems, RootSpellingsAndTheirErrors)
{
    const TCase cases[] = {
        {"value:hkey_current_user\\types\\string", "value=text", ""},
        {"value:hkcu\\types\\string", "value=text", ""},
        {"value:HKEY_LOCAL_MACHINE\\types\\string", "value=text", ""},
        {"value:HKLM\\types\\string", "value=text", ""},
        {"value:hkey_classes_root\\types\\string", "", ""},
        {"value:hkcr\\types\\string", "", ""},
        {"value:hkey_users\\types\\string", "", ""},
        {"value:hku\\types\\string", "", ""},
        {"value:hkey_current_config\\types\\string", "", ""},
        {"value:hkcc\\types\\string", "", ""},
        // The root is only known at the start and with its backslash.
        {"value:hkcu", "", "Root key not found"},
        {"value:hkcu\\", "", "Root key not found"},
        {"value:hkcux\\types\\string", "", "Root key not found"},
        {"value:hkey_current_user_x\\types\\string", "", "Root key not found"},
        {"value: hkcu\\types\\string", "", "Root key not found"},
        {"value:software\\hkcu\\types\\string", "", "Root key not found"},
        // Another computer cannot be reached: nothing; HKCU ignores the host.
        {"value:hklm\\types\\string,host:elsewhere", "", ""},
        {"value:hku\\types\\string,host:\\\\elsewhere", "", ""},
        {"value:hkcu\\types\\string,host:elsewhere", "value=text", ""},
        {"value:hklm\\types\\string,host:localhost", "value=text", ""},
        {"value:hklm\\types\\string,host:\\\\.", "value=text", ""},
        // The view option has one view to choose from.
        {"value:hklm\\types\\string,wow:32", "value=text", ""},
        {"value:hklm\\types\\string,wow:64", "value=text", ""},
    };
    for (const TCase &c : cases) {
        const TConfigItem item = Run(QStringLiteral("REG"), QString::fromUtf8(c.options));
        EXPECT_EQ(Shown(item), QString::fromUtf8(c.shown)) << c.options;
        EXPECT_EQ(item.RawData.LastError, QString::fromUtf8(c.error)) << c.options;
    }
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(Shown(Run(QStringLiteral("REG"), QStringLiteral("value:hklm\\types\\string,host:") + QString::fromLocal8Bit(host).toUpper())),
              QStringLiteral("value=text"));
    EXPECT_TRUE(Run(QStringLiteral("REGEXIST"), QStringLiteral("value:hkey_local_machine\\types,host:elsewhere")).RawData.RawValues.value(0).value(0) ==
                Variant(false));

    // REG2: an unknown root is only logged.
    const TConfigItem reg2 = Run(QStringLiteral("REG2"), QStringLiteral("key:hkxx\\types"));
    EXPECT_TRUE(reg2.RawData.RawValues.isEmpty());
    EXPECT_TRUE(reg2.RawData.LastError.isEmpty());
    EXPECT_TRUE(Run(QStringLiteral("REG2"), QStringLiteral("key:hkcr\\types")).RawData.RawValues.isEmpty());
    EXPECT_TRUE(Run(QStringLiteral("REG2"), QStringLiteral("key:hklm\\types,host:elsewhere")).RawData.RawValues.isEmpty());
}

TEST_F(RegistryItems, GetRegistryValueReadsTrimmedText)
{
    ASSERT_TRUE(settings.CompileText("[Hardware/Description]\nName='  Some CPU  '\nCount=4\nScale=0.5\n"));
    EXPECT_EQ(GetRegistryValue(TRegRoot::LocalMachine, QStringLiteral("\\hardware\\description"), QStringLiteral("name")),
              QStringLiteral("Some CPU"));
    EXPECT_EQ(GetRegistryValue(TRegRoot::CurrentUser, QStringLiteral("Hardware\\Description\\"), QStringLiteral("Scale")),
              QStringLiteral("0.5"));
    EXPECT_EQ(GetRegistryValue(TRegRoot::LocalMachine, QStringLiteral("Hardware\\Description"), QStringLiteral("Count")), QString());
    EXPECT_EQ(GetRegistryValue(TRegRoot::LocalMachine, QStringLiteral("Hardware\\Missing"), QStringLiteral("Name")), QString());
    EXPECT_EQ(GetRegistryValue(TRegRoot::Users, QStringLiteral("Hardware\\Description"), QStringLiteral("Name")), QString());
}

} // namespace
