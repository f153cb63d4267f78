// Cost of one BTDEVICES run against BlueZ played by python3-dbusmock's bluez5 template on a
// private bus started by the benchmark: an adapter with 20 paired devices (half of them
// connected) and 20 seen but not paired. A run connects to the bus, asks whether BlueZ is
// there, fetches every object and builds the rows.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "providers/Bluetooth.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The bus and the mock, for the program's run.
struct MockBluez
{
    QTemporaryDir dir;
    QProcess daemon;
    QProcess mock;
    QString error;

    // Starts a private bus whose socket lies in the temporary dir. With --print-address=1 the
    // daemon writes its address to stdout, and the first line is read back.
    MockBluez()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--address=unix:path=") + dir.filePath(QStringLiteral("bus")),
                                                     QStringLiteral("--print-address=1")});
        // On failure the mock is never started, and error makes the benchmark skip.
        if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
            error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        const QByteArray address = daemon.readLine().trimmed();
        // Set before the mock starts, so the child inherits it. Code in this process that opens
        // the system bus then reaches the private daemon.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The mock's stdout is discarded while its stderr still reaches the terminal.
        mock.setStandardOutputFile(QProcess::nullDevice());
        mock.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                                        QStringLiteral("--template"), QStringLiteral("bluez5")});
        Populate(QString::fromUtf8(address));
        // Closes the named setup connection, so only the provider's own connections remain during
        // timing.
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-setup"));
    }

    void Populate(const QString &address)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bench-setup"));
        QElapsedTimer t;
        t.start();
        // Polls every 50 ms for up to 20 s, since the mock registers its name asynchronously after
        // starting.
        while (!bus.interface()->isServiceRegistered(QStringLiteral("org.bluez")) && t.elapsed() < 20000)
            QThread::msleep(50);
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.bluez"))) {
            error = QStringLiteral("no BlueZ mock (python3-dbusmock installed?)");
            return;
        }
        // Blocks for up to 10 s per call and keeps only the first error, so later failures do not
        // hide the cause.
        const auto call = [&](const char *method, const QVariantList &args) {
            QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                                                            QLatin1String(method));
            m.setArguments(args);
            const QDBusMessage r = bus.call(m, QDBus::Block, 10000);
            if (r.type() != QDBusMessage::ReplyMessage && error.isEmpty())
                error = r.errorMessage();
        };
        call("AddAdapter", {QStringLiteral("hci0"), QStringLiteral("bench")});
        // Forty devices: even indexes are paired (20), and every fourth is also connected (10).
        // For example, i = 26 formats as 1a and becomes "AA:BB:CC:DD:00:1A".
        for (int i = 0; i < 40; ++i) {
            const QString address = QStringLiteral("AA:BB:CC:DD:00:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            call("AddDevice", {QStringLiteral("hci0"), address, QStringLiteral("Device %1").arg(i)});
            if (i % 2 == 0)
                call("PairDevice", {QStringLiteral("hci0"), address, 5898764});
            if (i % 4 == 0)
                call("ConnectDevice", {QStringLiteral("hci0"), address});
        }
    }
    ~MockBluez()
    {
        // The mock is stopped before its bus, and each process gets up to 5 s to exit.
        for (QProcess *p : {&mock, &daemon}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
};

// Set by main around RunSpecifiedBenchmarks; the benchmark reads it only while it points at the
// live mock.
MockBluez *bluez = nullptr;

void BM_BtDevices(benchmark::State &state)
{
    if (!bluez->error.isEmpty()) {
        state.SkipWithError(bluez->error.toStdString().c_str());
        return;
    }
    TConfigItem item = GetItemTemplate(QStringLiteral("BTDEVICES"));
    for (auto _ : state) {
        GetBluetoothDevices(&item);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    // Expects one row per paired device, that is the 20 even indexes.
    if (item.RawData.RawValues.size() != 20)
        state.SkipWithError("the mock's paired devices were not all listed");
}
// Real time is used because most of a run is spent waiting on bus replies.
BENCHMARK(BM_BtDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after benchmark::Initialize has parsed the flags, and destroyed when main returns,
    // which stops both processes.
    MockBluez mock;
    bluez = &mock;
    benchmark::RunSpecifiedBenchmarks();
    bluez = nullptr;
    return 0;
}
