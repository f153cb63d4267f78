#include "ProviderTestHelpers.h"
#include "providers/VirtualDesktops.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

TVirtualDesktops Desktops(quint32 count, const QStringList &names, std::optional<quint32> current)
{
    TVirtualDesktops d;
    d.Count = count;
    d.Names = names;
    d.Current = current;
    return d;
}

QStringList Rows(const TConfigItem &item)
{
    QStringList out;
    for (const TVarArray &row : item.RawData.RawValues)
        out << row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString();
    return out;
}

QString Guid(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TEST(VirtualDesktops, NamesAndIdentifiers)
{
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("Desktop %1 ").arg(i) + Guid(i);
    struct Case
    {
        const char *what;
        std::optional<TVirtualDesktops> desktops;
        QStringList all;
        QString current;
    };
    const Case cases[] = {
        {"named, one unnamed, a spare name",
         Desktops(3, {"Work", "", "Mail", "Spare"}, 2u),
         {"Work " + Guid(1), "Desktop 2 " + Guid(2), "Mail " + Guid(3)},
         "Mail " + Guid(3)},
        {"second is current and unnamed", Desktops(2, {"Work"}, 1u), {"Work " + Guid(1), "Desktop 2 " + Guid(2)}, "Desktop 2 " + Guid(2)},
        {"no current desktop: the first", Desktops(2, {}, std::nullopt), {"Desktop 1 " + Guid(1), "Desktop 2 " + Guid(2)}, "Desktop 1 " + Guid(1)},
        {"current out of range: the first", Desktops(2, {}, 7u), {"Desktop 1 " + Guid(1), "Desktop 2 " + Guid(2)}, "Desktop 1 " + Guid(1)},
        {"twelve desktops", Desktops(12, {}, 11u), twelve, "Desktop 12 {00000000-0000-0000-0000-00000000000C}"},
        {"no desktops", Desktops(0, {"Work"}, 0u), {}, ""},
        {"nothing read", std::nullopt, {}, ""},
    };
    for (const Case &c : cases) {
        TConfigItem all = MakeItem(QStringLiteral("VIRTUALDESKTOPS"));
        CollectVirtualDesktops(all, c.desktops);
        EXPECT_EQ(Rows(all), c.all) << c.what;
        TConfigItem current = MakeItem(QStringLiteral("VIRTUALDESKTOP"));
        CollectCurrentVirtualDesktop(current, c.desktops);
        EXPECT_EQ(Rows(current), c.current.isEmpty() ? QStringList() : QStringList{c.current}) << c.what;
        EXPECT_EQ(current.RawData.Titles, (TStringArray{"name", "guid"}));
    }
}

TEST(VirtualDesktops, CountBeyondTheListIsAnError)
{
    TConfigItem item = MakeItem(QStringLiteral("VIRTUALDESKTOPS"));
    CollectVirtualDesktops(item, Desktops(100, {}, 99u));
    EXPECT_EQ(item.RawData.RawValues.size(), 100);
    // A window manager's nonsense count (four billion) never becomes rows.
    for (quint32 count : {101u, 0xFFFFFFFFu}) {
        EXPECT_THROW(CollectVirtualDesktops(item, Desktops(count, {}, 0u)), std::length_error) << count;
        EXPECT_THROW(CollectCurrentVirtualDesktop(item, Desktops(count, {}, 0u)), std::length_error) << count;
    }
}

TEST(VirtualDesktops, NameListSplitting)
{
    struct Case
    {
        QByteArray value;
        QStringList names;
    };
    const Case cases[] = {
        {QByteArray(), {}},
        {QByteArray("Work\0Mail\0", 10), {"Work", "Mail"}},
        {QByteArray("Work\0\0Mail", 10), {"Work", "", "Mail"}},
        {QByteArray("Work"), {"Work"}},
        {QByteArray("W\xc3\xb6rk\0", 6), {QString::fromUtf8("W\xc3\xb6rk")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitDesktopNames(c.value), c.names) << c.value.toHex().constData();
}

// Source: the root window of a private Xvfb server, with properties set by xprop.
TEST(VirtualDesktops, RootWindowProperties)
{
    TXSession x(false);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();
    QString error;
    EXPECT_FALSE(ReadVirtualDesktops(x.Display(), &error).has_value()) << "no window manager yet";
    EXPECT_TRUE(error.contains(QLatin1String("no window manager"))) << error.toStdString();

    const auto set = [&x](const char *name, const char *format, const QString &value) {
        return x.Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QLatin1String(name),
                                               QLatin1String(format), QStringLiteral("-set"), QLatin1String(name), value});
    };
    ASSERT_TRUE(set("_NET_NUMBER_OF_DESKTOPS", "32c", QStringLiteral("3")));
    ASSERT_TRUE(set("_NET_DESKTOP_NAMES", "8u", QString::fromUtf8("W\xc3\xb6rk")));
    ASSERT_TRUE(set("_NET_CURRENT_DESKTOP", "32c", QStringLiteral("2")));
    const std::optional<TVirtualDesktops> d = ReadVirtualDesktops(x.Display(), &error);
    ASSERT_TRUE(d.has_value()) << error.toStdString();
    TConfigItem all = MakeItem(QStringLiteral("VIRTUALDESKTOPS"));
    CollectVirtualDesktops(all, d);
    EXPECT_EQ(Rows(all), (QStringList{QString::fromUtf8("W\xc3\xb6rk ") + Guid(1), "Desktop 2 " + Guid(2), "Desktop 3 " + Guid(3)}));

    // The registered routines read $DISPLAY at each run.
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", x.Display().toLocal8Bit());
    TConfigItem current = MakeItem(QStringLiteral("VIRTUALDESKTOP"));
    GetCurrentVirtualDesktop(&current);
    EXPECT_EQ(Rows(current), (QStringList{"Desktop 3 " + Guid(3)}));
    // A current desktop of another type than a number is no current desktop.
    ASSERT_TRUE(set("_NET_CURRENT_DESKTOP", "8u", QStringLiteral("two")));
    GetCurrentVirtualDesktop(&current);
    EXPECT_EQ(Rows(current), (QStringList{QString::fromUtf8("W\xc3\xb6rk ") + Guid(1)}));

    // No display: no values.
    qunsetenv("DISPLAY");
    GetVirtualDesktops(&all);
    EXPECT_TRUE(all.RawData.RawValues.isEmpty());
    qputenv("DISPLAY", oldDisplay);
    if (oldDisplay.isEmpty())
        qunsetenv("DISPLAY");
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X64999"))) {
        EXPECT_FALSE(ReadVirtualDesktops(QStringLiteral(":64999"), &error).has_value());
        EXPECT_TRUE(error.contains(QLatin1String("cannot be reached"))) << error.toStdString();
    }
}

// Source: a real window manager (openbox) on a private Xvfb server; xprop reads the same root.
TEST(VirtualDesktops, WindowManagerDesktops)
{
    TXSession x(true);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();
    // Asked again until it holds: a window manager still setting itself up may drop the request.
    ASSERT_TRUE(WaitUntil([&x] {
        x.Run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")});
        return x.Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")}).contains(QLatin1String("= 1"));
    }, 30000));
    const QString names = x.Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_DESKTOP_NAMES")});
    QStringList expected;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("\"([^\"]*)\"")).globalMatch(names))
        expected << m.captured(1);
    ASSERT_GE(expected.size(), 2) << names.toStdString();

    const std::optional<TVirtualDesktops> d = ReadVirtualDesktops(x.Display());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->Names, expected);
    EXPECT_EQ(d->Current, std::optional<quint32>(1));
    TConfigItem current = MakeItem(QStringLiteral("VIRTUALDESKTOP"));
    CollectCurrentVirtualDesktop(current, d);
    EXPECT_EQ(Rows(current), (QStringList{expected.at(1) + QLatin1Char(' ') + Guid(2)}));
}
