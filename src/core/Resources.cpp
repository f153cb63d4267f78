/*
 * Serves two named resources: the built-in configuration from a constant array, and an embedded
 * user configuration kept in a mutex-guarded holder. SetEmbeddedUserConfig fills the holder and
 * ResourceBytes reads it, returning the marker line while the holder's array is null. Any other
 * name gives a null array.
 */
#include "core/Resources.h"

#include <mutex>

namespace {

// The built-in configuration, byte for byte. Line ends are written as escapes so that no
// checkout or editor can change them.
const char DefaultConfig[] =
    "[options]\r\n"
    "top=0\r\n"
    "right=0\r\n"
    "width=340\r\n"
    "font-face=Arial\r\n"
    "font-size=10\r\n"
    "log=%appdata%\\Orvane\\orvane.log\r\n"
    "log-level=debugonerror\r\n"
    "\r\n"
    "[screen-saver]\r\n"
    "font-size=16\r\n"
    "width=800\r\n"
    "formcolor=501020\r\n"
    "font-face=Arial\r\n"
    "centerv=1\r\n"
    "centerh=1\r\n"
    "\r\n"
    "[options-w]\r\n"
    "top=100\r\n"
    "centerh=1\r\n"
    "width=850\r\n"
    "font-face=Arial\r\n"
    "font-size=10\r\n"
    "formcolor=501020\r\n"
    "log=%appdata%\\Orvane\\orvane.log\r\n"
    "log-level=debugonerror\r\n"
    "\r\n"
    "[text]\r\n"
    "noresults=<n/a>\r\n"
    "error=[error]\r\n"
    "null-result=<null>\r\n"
    "unknown=Unknown\r\n"
    "executing=<executing>\r\n"
    "menu-ini=Select Config\r\n"
    "menu-export=Export\r\n"
    "menu-reload=Reload\r\n"
    "menu-configuration=Edit Configuration\r\n"
    "menu-log=Open Log File\r\n"
    "menu-manual=Read Manual\r\n"
    "menu-wmode=Start W Mode\r\n"
    "menu-about=About Orvane\r\n"
    "menu-quit=Quit\r\n"
    "nav-previous=Previous Page\r\n"
    "nav-home=Home Page\r\n"
    "nav-next=Next Page\r\n"
    "\r\n"
    "[items]\r\n"
    "COMMENT=style:w,font-face:Comic Sans MS,font-size:120%,text:Orvane\r\n"
    "CPU=interval:3,chart:line max:100 series1:1 color1:00ff00 series2:2 color2:bb00bb,"
    "alarms:(%1 ge 80 0000ff)(%2 ge 40 0000ff),display:Tot: %1[2.0f]%\\, Krnl: %2[2.0f]%\\, Q: %3\r\n"
    "TOPPROCESSCPU=interval:10,font-size:80%,text:Top Cpu,display:%1 (pid:%2) %3[1.1f]%\r\n"
    "COMMENT=font-size:50%\r\n"
    "PHYSICALRAM=interval:20,font-size:120%,color:b0ffb0,alarms:(%3 ge 80 0000FF),"
    "display:%1[3.1b]B / %2[3.1b]B\r\n"
    "TOPPROCESSMEM=interval:10,font-size:80%,color:b0ffb0,counter:pu,text:Top Memory,"
    "display:%1 (pid:%2) %3[1.1b]B\r\n"
    "PAGEFAULTS=interval:10,color:b0ffb0,font-size:100%,alarms:(%5 le 80 2222e0),"
    "display:Tot: %1\\, Hrd: %2\\, Hit: %5%\r\n"
    "COMMENT=font-size:50%\r\n"
    "WMI=interval:3,hide-no-result:1,color:60e8ff,font-size:90%,"
    "chart:line scale:log series1:1 color1:00ff00 series2:2 color2:bb00bb,"
    "alarms:(%1 ge 4000000 2222ee)(%2 ge 4000000 1010f0),text:Wifi Traffic,namespace:root\\cimv2,"
    "query:Win32_PerfFormattedData_Tcpip_NetworkInterface where Name like \"wl%\","
    "display:R: %BytesReceivedPersec%[3.1b]Bps\\, S: %BytesSentPersec%[3.1b]Bps\r\n"
    "WMI=interval:3,hide-no-result:1,color:60e8ff,font-size:90%,"
    "chart:line scale:log series1:1 color1:00ff00 series2:2 color2:bb00bb,"
    "alarms:(%1 ge 4000000 2222ee)(%2 ge 4000000 1010f0),text:Ethernet Traffic,namespace:root\\cimv2,"
    "query:Win32_PerfFormattedData_Tcpip_NetworkInterface where Name like \"e%\","
    "display:R: %BytesReceivedPersec%[3.1b]Bps\\, S: %BytesSentPersec%[3.1b]Bps\r\n"
    "COMMENT=font-size:50%\r\n"
    "LOGICALDRIVES=interval:5,diskio:1,font-size:85%,chart:bar max:100 series1:7 threshold:75,"
    "alarms:(%11 ge 10000000 0000f0)(%13 ge 10000000 0060f0),row-text:Drive %1:%3|(%2),"
    "display:%6[1.0B]B / %5[1.0B]B|%chart%| r: %11[1.1B]B/s\\, w: %13[1.1B]B/s\\, q: %17\r\n";

// Keeps the embedded bytes and their mutex together, so the reader and the setter always lock the
// same mutex.
struct TEmbedded
{
    std::mutex mutex;
    QByteArray bytes;
};

TEmbedded &Embedded()
{
    // A function-local static is built on first use, so it exists even when called during other
    // static initialisation, and that construction is thread-safe.
    static TEmbedded e;
    return e;
}

} // namespace

QByteArray ResourceBytes(const QString &name)
{
    // fromRawData wraps the constant without copying; the constant lives for the whole program, so
    // the wrapped bytes do too. sizeof minus one leaves out the terminating zero. A caller that
    // writes into the result makes Qt detach a copy first.
    if (name == QLatin1String("DEFAULT_CONFIG"))
        return QByteArray::fromRawData(DefaultConfig, int(sizeof DefaultConfig - 1));
    if (name == QLatin1String("USER_CONFIG")) {
        TEmbedded &e = Embedded();
        std::lock_guard<std::mutex> lock(e.mutex);
        // The bytes are copied out under the lock, so a caller keeps what it got even if
        // SetEmbeddedUserConfig replaces them later. Only a null array gives the marker; an empty
        // non-null array is returned as it is.
        return e.bytes.isNull() ? QByteArray(UserConfigMarker) : e.bytes;
    }
    return QByteArray();
}

void SetEmbeddedUserConfig(const QByteArray &bytes)
{
    TEmbedded &e = Embedded();
    std::lock_guard<std::mutex> lock(e.mutex);
    // Assigning a null array returns the holder to the state in which the marker is handed out.
    e.bytes = bytes;
}
