#pragma once

#include <QString>

#include <memory>

// The process-wide options of the configuration, in the order they are read. Defaults are the
// values before a configuration is read. The main thread builds a new record at every load and
// publishes it; any thread reads the record in force with Options().
struct TOptions
{
    qint32 monitorMode = 0;
    qint32 monitorNum = 0;
    // Window edges; not reset by ResetOptions (the program cycle resets them).
    qint32 left = -1;
    qint32 right = -1;
    qint32 top = -1;
    qint32 bottom = -1;
    qint32 width = -1;  // display width; -1 read becomes 400
    qint32 height = -1; // display height; -1 fits the content
    bool centerV = false;
    bool centerH = false;
    qint32 column1Width = -1;
    qint32 formColor = 0; // BGR; not reset
    qint32 displayOffsetX = 0;
    qint32 displayOffsetY = 0;
    QString fontFace = QStringLiteral("Arial");
    qint32 fontCharset = 1; // not reset
    qint32 fontSize = 8;
    bool fontRtl = false;
    qint32 fontQuality = 4;
    qint32 align = 0;
    qint32 textAlign = 0;
    qint32 lineSpacing = 1;
    QString smtpHost;
    QString smtpPort;
    QString smtpSubject = QStringLiteral("Orvane Notification");
    QString smtpTo;
    QString smtpFrom;
    QString smtpPassword;
    QString smtpText = QStringLiteral("%1");
    bool toolbar = false;
    qint32 wWidth = 550;  // window width (the key "width" read a second time)
    qint32 wHeight = 600; // window height (the key "height" read a second time)
    qint32 transparency = 100;
    bool autoScale = false;
    bool displayChange = false;
    bool topmost = false;
    bool contextMenu = true;
    bool allowDrag = true;
    qint32 iniMonitorTime = 5; // not reset
    QString textEditor;
    qint32 initialPage = 1;
    qint32 autoHome = 0;
    bool server = false;
    QString serverIp;
    qint32 serverPort = 0;
    qint32 serverSslPort = 0;
    QString serverSslCertificate;
    bool metrics = true; // the data server's /metrics page
    bool shareData = false;
    // Logging keys as read (the file name expanded and absolute); empty when not read.
    QString log;
    QString logLevel;
    QString eventLogLevel;
    // Base of percentage font sizes: the "font-size" option as read.
    qint32 baseFontSize = 8;
};

// The options in force; take one snapshot per use.
std::shared_ptr<const TOptions> Options();
void PublishOptions(const TOptions &options);

// A record with every option at its default, keeping from `previous` the options that a
// reload does not reset (left, right, top, bottom, formcolor, font-charset, inimonitortime).
TOptions ResetOptions(const TOptions &previous);

// Copies the options in force, lets `change` edit the copy and publishes it (main thread; for
// the window's own changes between loads, such as a dragged position).
template <class F>
void UpdateOptions(F change)
{
    TOptions o = *Options();
    change(o);
    PublishOptions(o);
}
