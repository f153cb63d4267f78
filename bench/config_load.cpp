// Cost of a full configuration load with 1000 item lines (options, directives, items).
#include "config/ConfigHome.h"
#include "config/ConfigLoad.h"
#include "config/InfoFile.h"
#include "config/ItemLoader.h"
#include "config/Options.h"
#include "core/SharedState.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray ThousandLines()
{
    QByteArray text = "[options]\r\nwidth=340\r\nfont-face=Arial\r\nfont-size=10\r\n[text]\r\nmenu-quit=Quit\r\n[items]\r\n";
    const char *lines[] = {
        "CPU=interval:3,chart:line max:100 series1:1 color1:00ff00,alarms:(%1 ge 80 0000ff),display:Tot: %1[2.0f]%\\, Krnl: %2[2.0f]%",
        "TOPPROCESSCPU=interval:10,font-size:80%,text:Top Cpu,display:%1 (pid:%2) %3[1.1f]%",
        "PHYSICALRAM=interval:20,font-size:120%,color:b0ffb0,display:%1[3.1b]B / %2[3.1b]B",
        "COMMENT=font-size:50%",
        "HOST=text:Host,id:host,style:b",
        "SET limit = 80",
    };
    // 1000 lines, the most one section may hold: 986 items and 14 directives.
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 == 0)
            text += "FONT-SIZE=110%";
        else if (i % 250 == 1)
            text += "PAGE=" + QByteArray::number(i / 250 + 1);
        else
            text += lines[i % 6];
        text += "\r\n";
    }
    return text;
}

void BM_LoadOptionsThousandItems(benchmark::State &state)
{
    QTemporaryDir home;
    QFile f(home.filePath(QStringLiteral("orvane.ini")));
    f.open(QIODevice::WriteOnly);
    f.write(ThousandLines());
    f.close();
    SetConfigHomeOverride(home.path());
    for (auto _ : state) {
        TLoadEngine plain; // texts as written, no load-time runs
        LoadOptions(plain);
        benchmark::DoNotOptimize(ConfigItems().size());
    }
    state.counters["items"] = double(ConfigItems().size());
    ClearConfig(ConfigItems());
    SetConfigHomeOverride(QString());
}
BENCHMARK(BM_LoadOptionsThousandItems)->Unit(benchmark::kMillisecond);

void BM_ReadItemsSection(benchmark::State &state)
{
    const TInfoFile ini = TInfoFile::fromBytes(ThousandLines());
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadSectionValues(QStringLiteral("items")));
}
BENCHMARK(BM_ReadItemsSection)->Unit(benchmark::kMicrosecond);

// Global items on many pages: 45 global items, placed first, second or last on each of 450
// pages (20,250 copies; 945 lines, within the section's limit). Target: under 1 s; placing each
// copy by inserting it into the array used to take minutes.
void BM_GlobalItemsOnManyPages(benchmark::State &state)
{
    QByteArray lines;
    for (int page = 1; page <= 450; ++page)
        lines += "PAGE=" + QByteArray::number(page) + "\r\nHOST=text:p" + QByteArray::number(page) + "\r\n";
    for (int i = 0; i < 15; ++i)
        lines += "USER=global:0\r\nUPTIME=global:2\r\nCPU=global:-1\r\n";
    const TInfoFile ini = TInfoFile::fromBytes("[items]\r\n" + lines);
    for (auto _ : state) {
        TOptions options;
        ResetPageTitles();
        TLoadEngine plain;
        LoadItems(ini, options, QString(), plain);
        benchmark::DoNotOptimize(ConfigItems().size());
    }
    state.counters["items"] = double(ConfigItems().size());
    ClearConfig(ConfigItems());
    ResetPageTitles();
}
BENCHMARK(BM_GlobalItemsOnManyPages)->Unit(benchmark::kMillisecond);

} // namespace
