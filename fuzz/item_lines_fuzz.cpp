// Item-line parsing: the input is the [items] section (one item line or directive per line),
// loaded with the engine wired in as in the program (SET, IF and BEGIN-ONLOAD run at load time).
// Each line also goes through the line forms on its own (SET rewriting, keyword split, option
// parsing).

#include "FuzzSupport.h"

#include "config/InfoFile.h"
#include "config/ItemLines.h"
#include "config/ItemLoader.h"
#include "config/Options.h"
#include "core/SharedState.h"
#include "engine/EngineWiring.h"
#include "engine/LoadEngine.h"
#include "engine/LoadEngine.h"
#include "engine/UserVariables.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    WireEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = TakeLocaleLine(FuzzBytes(data, size));

    for (const QByteArray &line : input.split('\n')) {
        const TItemLine parts = SplitItemLine(RewriteSetLine(QString::fromUtf8(line)));
        TConfigItem item;
        ParseOptions(item, parts.Options);
    }

    TOptions options;
    ClearUserVariables();
    ResetPageTitles();
    // Line ends as the file reader leaves them (CR LF).
    const QByteArray text = "[items]\r\n" + DecodeConfigText(input).toUtf8();
    TEngineLoad engine;
    LoadItems(TInfoFile::fromBytes(text), options, QStringLiteral("/fuzz/orvane.ini"), engine);
    ClearConfig(ConfigItems());
    ResetPageTitles();
    ClearUserVariables();
    return 0;
}
