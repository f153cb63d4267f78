// The configuration reader: a whole load (LoadOptions) of orvane.ini from a private
// configuration home, with the engine wired in as in the program (SET and IF at load time,
// user variables, expressions), then a few reads of the reader itself.
//
// The input is up to four files separated by lines "====": orvane.ini, then a.ini, b.ini and
// c.ini, which the first may include ("include=a.ini"). Inputs whose include= lines name a
// path (a "/" or "\"), which could reach any file of the machine, are rejected.

#include "FuzzSupport.h"

#include "config/ConfigHome.h"
#include "config/ConfigLoad.h"
#include "config/InfoFile.h"
#include "config/ItemLoader.h"
#include "core/CommandLine.h"
#include "core/SharedState.h"
#include "engine/EngineWiring.h"
#include "engine/LoadEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *Home()
{
    static QTemporaryDir *home = new QTemporaryDir;
    return home;
}

bool Acceptable(const QByteArray &input)
{
    const QByteArray lower = input.toLower();
    for (qsizetype at = lower.indexOf("include="); at >= 0; at = lower.indexOf("include=", at + 1)) {
        qsizetype end = at + 8;
        while (end < lower.size() && lower.at(end) != '\n' && lower.at(end) != '\r')
            ++end;
        const QByteArray name = lower.mid(at + 8, end - at - 8);
        if (name.contains('/') || name.contains('\\'))
            return false;
    }
    return true;
}

void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(Home()->filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // No "log" key of the input may start logging into some file.
    SetCommandLine({QStringLiteral("-debug")});
    SetConfigHomeOverride(Home()->path());
    WireEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzBytes(data, size);
    if (!Acceptable(input))
        return -1;

    static const char *const names[] = {"orvane.ini", "a.ini", "b.ini", "c.ini"};
    QList<QByteArray> files{QByteArray(), QByteArray(), QByteArray(), QByteArray()};
    int part = 0;
    for (const QByteArray &line : input.split('\n')) {
        if ((line == "====" || line == "====\r") && part < 3) {
            ++part;
            continue;
        }
        files[part] += line + '\n';
    }
    files[part].chop(1); // the split added a line feed the input did not have
    for (int i = 0; i < 4; ++i)
        WriteFile(QString::fromLatin1(names[i]), files[i]);

    // The load makes the configuration home the current folder; libFuzzer names its files
    // relative to the folder it started in.
    const QString startFolder = QDir::currentPath();
    TEngineLoad engine;
    LoadOptions(engine);
    QDir::setCurrent(startFolder);

    const TInfoFile ini(Home()->filePath(QStringLiteral("orvane.ini")));
    ini.ReadBgr(QStringLiteral("options"), QStringLiteral("formcolor"), 0);
    ini.ReadRgb(QStringLiteral("options"), QStringLiteral("formcolor"), 0);
    ini.ReadHeader();
    ini.ReadSection(QStringLiteral("items"));
    try {
        ini.ReadSectionValues(QStringLiteral("functions"));
    } catch (const TSectionTooLarge &) {
    }

    ClearConfig(ConfigItems());
    ResetPageTitles();
    return 0;
}
