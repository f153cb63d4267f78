// The raw-data XML reader (COLLECTOR and ORV items read other instances' documents). The input
// is one document. What reads must survive a round trip unchanged: written again with
// CreateRawDataXml and read back, every raw value has the same type and text.

#include "FuzzSupport.h"

#include "exchange/ExchangeValues.h"
#include "exchange/RawDataXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    TItemData first;
    bool raw = false, display = false;
    if (!ConvertXmlToData(text, first, raw, display))
        return 0;

    TConfigItem item;
    item.uid = QStringLiteral("fuzz");
    item.RawData = first;
    const QString written = CreateRawDataXml(item);
    FuzzCheck(!written.isEmpty(), "a document read could not be written");
    TItemData second;
    FuzzCheck(ConvertXmlToData(written, second, raw, display), "a written document does not read");
    // Places a row holds for elements other than <data> come last and have no name; written
    // back they are <data> elements without one, which read as empty names.
    FuzzCheck(second.Titles.mid(0, first.Titles.size()) == first.Titles, "value names changed on the round trip");
    for (qsizetype i = first.Titles.size(); i < second.Titles.size(); ++i)
        FuzzCheck(second.Titles.at(i).isEmpty(), "a value name appeared on the round trip");
    FuzzCheck(second.RawValues.size() == first.RawValues.size(), "rows lost on the round trip");
    for (qsizetype r = 0; r < first.RawValues.size(); ++r) {
        const TVarArray &a = first.RawValues.at(r);
        const TVarArray &b = second.RawValues.at(r);
        FuzzCheck(a.size() == b.size(), "values lost on the round trip");
        for (qsizetype c = 0; c < a.size(); ++c) {
            FuzzCheck(a.at(c).typeCode() == b.at(c).typeCode(), "a value changed its type on the round trip");
            FuzzCheck(ExchangeText(a.at(c)) == ExchangeText(b.at(c)), "a value changed on the round trip");
        }
    }
    return 0;
}
