#pragma once

// The records every layer shares: one configured item and what it carries.
// Containers are Qt's implicitly shared ones, so copying a record is cheap and a change to a
// copy never shows in the original. Pointers to GUI objects are non-owning handles: records
// travel between threads, GUI objects never do.

#include "core/DateTime.h"
#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <memory>

class QImage;
class QObject;
class TChartHistory;
class TProcThread;

using TStringArray = QStringList;

struct TConfigItem;
using PConfigItem = TConfigItem *;
using TItemFunction = void (*)(PConfigItem pItem);

struct TItemOption
{
    QString key; // as written in the configuration, case preserved; empty = free slot
    Variant val;
};
constexpr int ItemOptionSlots = 21;
using TItemOptionArray = std::array<TItemOption, ItemOptionSlots>;

struct TItemData
{
    TDateTime CollectedTime = 0;
    TStringArray Titles;
    TDataArray RawValues;
    TDataArray LastRawValues;
    TStringArray Text;
    TStringArray Results;
    QString LastError;
    quint32 hMapping = 0; // shared-memory block this item reads (see exchange)
};

enum TChartTyp { ctNone, ctBar, ctLine, ctVbar, ctVbarFilled, ctScatter, ctFilled, ct3d };
enum TChartScale { csNone, csLinear, csLog2 };

struct TChartData
{
    TChartTyp ChartType = ctNone;
    TChartScale Scale = csNone;
    Variant Max;
    Variant Min;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 Points = 0;
    bool Border = false;
    qint32 Color1 = 0;
    qint32 Color2 = 0;
    qint32 Color3 = 0;
    Variant Series1;
    Variant Series2;
    Variant Series3;
    qint64 TValue = 0; // currency, value * 10000
    Variant RowId;
    // The chart histories of the item's rows, made on the first feed (null until then).
    // Shared by copies of the record: the reload hands them to the new item of an unchanged
    // line; the collector's copy and global items' copies do not carry them.
    std::shared_ptr<TChartHistory> Charts;
};

struct TAlarmRec
{
    Variant value1;
    Variant value2;
    QString comp;
    QString color;
};

struct TAlarmDisplayRecord
{
    qint32 DisplayLine = 0;
    qint32 Colour = 0;
};

struct TAlarmsRec
{
    TDateTime dt = 0;
    QString txt;
    QString dis;
};

struct TUserVariable
{
    QString Key;
    Variant Value;
};

struct TMenuEntry
{
    bool Enabled = false;
    quint32 wId = 0;
    QString id;
    QString Caption;
};

constexpr int ItemIdLength = 23;

// The owning link from an item to the next of its chain (BUTTON2 after BUTTON). Copying a
// record copies its chain; destroying it frees the chain, one call deep per link: a chain comes
// from the lines of one [items] section, so it is short (see TInfoFile::MaxSectionEntries).
// The controls the chained items point to are not owned (see FreeItemObjects).
class TItemLink
{
public:
    TItemLink() = default;
    TItemLink(std::nullptr_t) {}
    explicit TItemLink(std::unique_ptr<TConfigItem> item);
    TItemLink(const TItemLink &other);
    TItemLink(TItemLink &&other) noexcept;
    TItemLink &operator=(const TItemLink &other);
    TItemLink &operator=(TItemLink &&other) noexcept;
    ~TItemLink();

    TConfigItem *get() const { return m_item.get(); }
    TConfigItem *operator->() const { return m_item.get(); }
    TConfigItem &operator*() const { return *m_item; }
    explicit operator bool() const { return m_item != nullptr; }
    friend bool operator==(const TItemLink &link, std::nullptr_t) { return link.m_item == nullptr; }

private:
    std::unique_ptr<TConfigItem> m_item;
};

struct TConfigItem
{
    QString ID; // keyword in upper case, at most ItemIdLength characters
    TItemFunction Proc = nullptr;
    bool NoProcess = false;
    bool Global = false;
    QString Display;
    QString NoResultDisplay;
    QString Desc;
    qint32 Interval = 0;
    qint32 BackgroundInterval = 0;
    qint32 TextOffset = 0;
    qint32 Threaded = 0;
    quint64 ThreadTimeout = 0;
    QString uid;
    bool Active = false;
    qint32 Page = 0;
    qint32 Hidden = 0;
    bool HideNoResult = false;
    qint32 ColourLeft = 0;
    qint32 ColourRight = 0;
    qint32 AlignLeft = 0;
    qint32 AlignRight = 0;
    QChar Align; // 'l', 'r', 'c' or #0
    QString FontFace;
    qint32 OriginalFontSize = 0;
    qint32 FontSize = 0;
    qint32 TextHeight = 0;
    qint32 TextWidth = 0;
    qint8 Style = 0; // 1 bold, 2 italic, 4 underline, 8 separator line
    TChartData ChartData;
    bool Wide = false;
    QList<TAlarmRec> Alarms;
    TStringArray GroupItems;
    QString LogFile;
    QString LogText;
    quint32 Crc32 = 0;
    TItemOptionArray Options;
    TItemData RawData;
    QObject *Control = nullptr; // non-owning
    // An IMAGE item's picture, loaded by its provider on the collector thread into a new image
    // and swapped in by the merge; never changed once made, so a painting may go on using it.
    std::shared_ptr<const QImage> Image;
    TItemLink Next;
    QList<TAlarmDisplayRecord> AlarmsDisplay;
    // Per condition of Alarms: whether it held for some row at the last processing.
    QList<bool> AlarmsActive;
    quint64 ProcStartTime = 0;
    quint64 ProcEndTime = 0;
    quint64 ProcRunTime = 0;
    quint64 ProcLastUpdate = 0;
    // Asked for by the user (a button's item action): collected on the collector's next pass
    // whatever its page and interval; cleared when the collector takes its copy.
    bool CollectNow = false;
    // Worker of a threaded collection in progress (or abandoned and still running).
    std::shared_ptr<TProcThread> ProcThread;
};

using TConfigArray = QList<TConfigItem>;

inline TItemLink::TItemLink(std::unique_ptr<TConfigItem> item) : m_item(std::move(item)) {}
inline TItemLink::TItemLink(const TItemLink &other)
    : m_item(other.m_item ? std::make_unique<TConfigItem>(*other.m_item) : nullptr)
{
}
inline TItemLink::TItemLink(TItemLink &&other) noexcept = default;
inline TItemLink &TItemLink::operator=(const TItemLink &other)
{
    if (this != &other)
        m_item = other.m_item ? std::make_unique<TConfigItem>(*other.m_item) : nullptr;
    return *this;
}
inline TItemLink &TItemLink::operator=(TItemLink &&other) noexcept = default;
inline TItemLink::~TItemLink() = default;

// Style bits.
enum : qint8 { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleSeparator = 8 };
