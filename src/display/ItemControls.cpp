/*
 * Makes, places and runs the controls of the displayed items. Rebuild deletes the old controls and
 * creates new ones: a hidden TColorButton for each BUTTON item and each item chained after it, and
 * a TNavigation for each NAV item. It stores each control in its item's Control, so that a control
 * can later be matched back to its item. The layout pass then calls SetButton/SetButtonXY or
 * SetNav/SetNavXY to read options, measure and place each control. A click goes through
 * UserControlClick, which finds the item by its control and either acts on a special uri or opens
 * the target.
 */
#include "display/ItemControls.h"

#include "config/ConfigLoad.h"
#include "config/Options.h"
#include "core/AppPaths.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/PageModel.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "display/BgrColor.h"
#include "display/ButtonOptions.h"
#include "display/ColorButton.h"
#include "display/FontCache.h"
#include "display/Navigation.h"
#include "engine/UserVariables.h"
#include "providers/OpenTarget.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QToolTip>
#include <QWidget>

namespace {

bool IsId(const TConfigItem &item, const char *id)
{
    return item.ID.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
}

// Dynamic property name under which PlaceButton stores the item's address on its button.
const char *const ItemProperty = "orvaneItem";

} // namespace

TItemControls::TItemControls(QWidget *window) : m_window(window) {}

TItemControls::~TItemControls()
{
    // QPointer gives null for a control already deleted elsewhere (the window owns them as
    // children), and deleting null does nothing.
    for (const QPointer<QObject> &c : std::as_const(m_controls))
        delete c.data();
}

TColorButton *TItemControls::MakeButton(TConfigItem &item)
{
    // Parented to the window and kept hidden; only PlaceButton shows it, and only when its item is
    // Active.
    auto *b = new TColorButton(m_window);
    b->setFont(TFontCache::MakeFont(item.FontFace, item.FontSize, item.Style, CurrentDpi(), Options()->fontQuality));
    b->SetFontColor(BgrToColor(item.ColourRight));
    b->SetStyle(ButtonStyle(bsCenter) | ButtonStyle(bsShowFocus) | ButtonStyle(bsSpeedKey) | ButtonStyle(bsMultiLine));
    b->SetAlignment(alMiddleCenter);
    b->setCursor(Qt::PointingHandCursor);
    b->hide();
    // The lambda passes the button itself; UserControlClick looks the item up again at click time,
    // so a button left over from an older load finds no item.
    connect(b, &TColorButton::clicked, this, [this, b] { UserControlClick(b); });
    item.Control = b;
    return b;
}

void TItemControls::Rebuild()
{
    for (const QPointer<QObject> &c : std::as_const(m_controls))
        delete c.data();
    m_controls.clear();
    for (TConfigItem &item : ConfigItems()) {
        if (IsId(item, "BUTTON")) {
            // The walk starts at the BUTTON item itself, so the head and every chained item each
            // get their own button.
            for (TConfigItem *p = &item; p; p = p->Next.get()) {
                // A CONTROL of another type has no button.
                if (OptionExists(*p, QStringLiteral("type")) && OptionInt(*p, QStringLiteral("type"), 0) > 1) {
                    p->Control = nullptr;
                    continue;
                }
                m_controls.append(MakeButton(*p));
            }
        } else if (IsId(item, "NAV")) {
            auto *nav = new TNavigation(m_window);
            connect(nav, &TNavigation::stepRequested, this, [this](int direction) {
                WriteLog(QStringLiteral("NavButtonClick"), QString::number(direction), logUI);
                if (StepPage)
                    StepPage(direction);
            });
            item.Control = nav;
            m_controls.append(nav);
        } else {
            // Clearing Control on every other item keeps ItemOf from matching a pointer left from
            // an earlier load.
            item.Control = nullptr;
        }
    }
}

TConfigItem *TItemControls::ItemOf(QObject *control) const
{
    if (!control)
        return nullptr;
    // Linear search over every item and its chain, comparing control identity; null means the
    // control no longer belongs to the configuration.
    for (TConfigItem &item : ConfigItems()) {
        for (TConfigItem *p = &item; p; p = p->Next.get()) {
            if (p->Control == control)
                return p;
        }
    }
    return nullptr;
}

void TItemControls::PlaceButton(TConfigItem &item, int x, int y, int windowY, int w, int h, bool hyperlink,
                                const QString &hint, const TButtonOptions &o)
{
    auto *b = qobject_cast<TColorButton *>(item.Control);
    if (!b)
        return;
    b->setProperty(ItemProperty, QVariant::fromValue<void *>(&item));
    qint32 colour = o.Color;
    qint32 face = o.ButtonColor;
    bool showHint = false;
    // Inclusive bounds in window coordinates: with x = 10 and w = 50, pointer x from 10 to 60
    // counts as over the link.
    if (hyperlink) {
        const QPoint mouse = m_window->mapFromGlobal(QCursor::pos());
        if (mouse.x() >= x && mouse.x() <= x + w && mouse.y() >= windowY && mouse.y() <= windowY + h) {
            colour = o.HoverColor;
            showHint = true;
        } else {
            face = 0; // black: see-through
        }
    }
    qint8 style = o.FontStyle;
    if (hyperlink)
        style |= StyleUnderline;
    const QFont font = TFontCache::MakeFont(o.FontFace, o.FontSize, style, CurrentDpi(), Options()->fontQuality);
    const int spacing = hyperlink ? 0 : 4;
    const TButtonBevel bevel = hyperlink ? bbNone : TButtonBevel(o.Bevel);
    const QColor caption = BgrToColor(colour);
    const QColor faceColour = BgrToColor(face);
    // isHidden() equal to Active means the visibility is wrong. When every setting already
    // matches, nothing is touched, so an unchanged layout pass causes no repaint.
    const bool changed = b->isHidden() == item.Active || b->geometry() != QRect(x, windowY, w, h) ||
                         b->toolTip() != hint || b->font() != font || b->FontColor() != caption ||
                         b->Transparent() != hyperlink || b->Caption() != o.Caption || b->Color() != faceColour ||
                         b->Spacing() != spacing || b->BevelStyle() != bevel;
    (void)y;
    if (!changed)
        return;
    // Repaints are held back until EndUpdate, so the whole group of setters below costs one
    // repaint rather than one per setter.
    b->BeginUpdate();
    b->setGeometry(x, windowY, w, h);
    b->setToolTip(hint);
    b->setFont(font);
    b->SetFontColor(caption);
    b->SetTransparent(hyperlink);
    b->SetCaption(o.Caption);
    b->SetColor(faceColour);
    b->SetBevelStyle(bevel);
    b->SetSpacing(spacing);
    b->SetBevelSize(hyperlink ? 0 : 2);
    if (showHint)
        QToolTip::showText(QCursor::pos(), hint, b);
    b->setVisible(item.Active);
    // Keeps the button above the window's other children.
    b->raise();
    b->EndUpdate();
}

namespace {

// The button's size: the caption's extent (lines broken only at line breaks), with room for
// bevel and spacing unless it is a link; "width" 0 or more and "height" above 1 replace it.
QSize ButtonSize(const TButtonOptions &o)
{
    qint8 style = o.FontStyle;
    if (o.Hyperlink)
        style |= StyleUnderline;
    const QFontMetrics fm(TFontCache::MakeFont(o.FontFace, o.FontSize, style, CurrentDpi(), Options()->fontQuality));
    // Left alignment without word wrap breaks lines only at explicit line breaks. The huge
    // rectangle lets the text take its natural extent.
    const QRect r = fm.boundingRect(QRect(0, 0, 0x7fffff, 0x7fffff), Qt::AlignLeft | Qt::TextShowMnemonic, o.Caption);
    int w = r.width();
    int h = r.height();
    if (!o.Hyperlink) {
        // Room for bevel and spacing: a 60×15 caption becomes a 72×27 button.
        w += 2 * 4 + 4;
        h += 2 * 4 + 4;
    }
    const int width = ScaleValue(o.Width);
    const int height = ScaleValue(o.Height);
    // A scaled width of 0 or more replaces the measured one. A height replaces it only above 1, so
    // 0 and 1 keep the measured height.
    if (width >= 0)
        w = width;
    if (height > 1)
        h = height;
    return QSize(w, h);
}

} // namespace

void TItemControls::SetButton(TConfigItem &item, int y, int left, int right, int windowY)
{
    if (!qobject_cast<TColorButton *>(item.Control))
        return;
    try {
        TButtonOptions o = ReadButtonOptions(item);
        item.FontFace = o.FontFace;
        item.FontSize = o.FontSize;
        const QSize size = ButtonSize(o);
        // The layout reads TextHeight and TextWidth afterwards to advance past the button.
        item.TextHeight = size.height();
        item.TextWidth = size.width();
        // The left edge follows the item's alignment within left..right, from the button width and
        // the scaled "left" option.
        const int x = FlowingButtonX(item.Align, item.AlignRight, left, right, size.width(), ScaleValue(o.Left));
        PlaceButton(item, x, y, windowY, size.width(), size.height(), o.Hyperlink, o.Hint, o);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetButton"), item.uid, e, logError);
    }
}

void TItemControls::SetButtonXY(TConfigItem &item, int x, int y, int windowY)
{
    if (!qobject_cast<TColorButton *>(item.Control))
        return;
    try {
        TButtonOptions o = ReadButtonOptions(item);
        item.FontFace = o.FontFace;
        item.FontSize = o.FontSize;
        const QSize size = ButtonSize(o);
        item.TextHeight = size.height();
        item.TextWidth = size.width();
        PlaceButton(item, AnchoredX(item.Align, x, size.width()), y, windowY, size.width(), size.height(), o.Hyperlink,
                    o.Hint, o);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetButtonXY"), item.uid, e, logError);
    }
}

namespace {

// The NAV item's settings, as its provider left them in its raw data (name = value).
QString NavSetting(const TConfigItem &item, const QString &name)
{
    const TItemData &d = item.RawData;
    const qsizetype i = d.Titles.indexOf(name);
    // An empty string when the name is absent, there is no row, or the first row is too short for
    // that index.
    if (i < 0 || d.RawValues.isEmpty() || i >= d.RawValues.first().size())
        return QString();
    return d.RawValues.first().at(i).toString();
}

void ApplyNavSettings(TNavigation &nav, TConfigItem &item, qint32 background)
{
    const QString face = NavSetting(item, QStringLiteral("font-face"));
    bool ok = false;
    int size = NavSetting(item, QStringLiteral("font-size")).toInt(&ok);
    // A non-number or a size of 0 or less falls back to the item's own size if positive, else 10.
    // The result is written back to the item.
    if (!ok || size <= 0)
        size = item.FontSize > 0 ? item.FontSize : 10;
    item.FontSize = size;
    int width = NavSetting(item, QStringLiteral("button-width")).toInt(&ok);
    // Only a non-number gives 32; zero or negative values pass through to ScaleValue unchanged.
    if (!ok)
        width = 32;
    const QStringList captions{NavSetting(item, QStringLiteral("caption-prev")), NavSetting(item, QStringLiteral("caption-home")),
                               NavSetting(item, QStringLiteral("caption-next"))};
    const QStringList hints{NavSetting(item, QStringLiteral("hint-prev")), NavSetting(item, QStringLiteral("hint-home")),
                            NavSetting(item, QStringLiteral("hint-next"))};
    const QString colourText = NavSetting(item, QStringLiteral("color"));
    const QFont font = TFontCache::MakeFont(face.isEmpty() ? item.FontFace : face, size, 0, CurrentDpi(), Options()->fontQuality);
    const QFontMetrics fm(font);
    // At least 24 pixels: a font height of 15 gives 24, and 26 gives 30.
    const int height = qMax(24, fm.height() + 4);
    nav.SetButtonWidth(ScaleValue(width));
    for (int i = 0; i < 3; ++i) {
        TColorButton *b = nav.Button(i);
        b->BeginUpdate();
        b->setFont(font);
        b->resize(b->width(), height);
        b->SetCaption(captions.at(i));
        b->setToolTip(hints.at(i));
        b->SetColor(BgrToColor(background));
        // The caption colour changes only when "color" is given; text that is not an integer
        // converts to 0.
        if (!colourText.isEmpty())
            b->SetFontColor(BgrToColor(colourText.toInt()));
        b->EndUpdate();
    }
    item.TextHeight = height;
    // The width is read after SetButtonWidth, so it reflects the new button width.
    item.TextWidth = nav.Width();
}

} // namespace

void TItemControls::SetNav(TConfigItem &item, int base, int windowY, int clientWidth, qint32 background)
{
    auto *nav = qobject_cast<TNavigation *>(item.Control);
    if (!nav || !IsId(item, "NAV"))
        return;
    WriteLog(QStringLiteral("SetNav"), item.uid, logDebug);
    try {
        ApplyNavSettings(*nav, item, background);
        const int x = NavigationX(item.Align, item.AlignRight, base, clientWidth, nav->Width());
        // The buttons are repositioned only when hidden or moved, so an unchanged pass leaves them
        // alone.
        if (!nav->IsVisible() || nav->Left() != x || nav->Top() != windowY)
            nav->SetButtons(x, windowY);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetNav"), item.uid, e, logError);
    }
}

void TItemControls::SetNavXY(TConfigItem &item, int x, int windowY, qint32 background)
{
    auto *nav = qobject_cast<TNavigation *>(item.Control);
    if (!nav || !IsId(item, "NAV"))
        return;
    WriteLog(QStringLiteral("SetNavXY"), item.uid, logDebug);
    try {
        ApplyNavSettings(*nav, item, background);
        const int left = AnchoredX(item.Align, x, nav->Width());
        if (!nav->IsVisible() || nav->Left() != left || nav->Top() != windowY)
            nav->SetButtons(left, windowY);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetNavXY"), item.uid, e, logError);
    }
}

void TItemControls::UserControlClick(QObject *sender)
{
    const QString method = QStringLiteral("MainForm.UserControlClick");
    WriteLog(method, QString(), logUI);
    try {
        TConfigItem *item = ItemOf(sender);
        if (!item)
            return;
        // The uri has user variables replaced before it is matched case-insensitively against the
        // three special forms.
        const QString uri = ReplaceUserVariables(OptionText(*item, QStringLiteral("uri")));
        const QString args = OptionText(*item, QStringLiteral("args"));
        if (uri.compare(QLatin1String("{page}"), Qt::CaseInsensitive) == 0) {
            const std::optional<int> index = PageIndexForArgument(args, ShownPageIndex(), PageCount());
            // Nothing happens when the argument resolves to no page or no SelectPage callback is
            // set.
            if (index && SelectPage)
                SelectPage(*index);
            return;
        }
        if (uri.compare(QLatin1String("{config}"), Qt::CaseInsensitive) == 0) {
            WriteLog(method, args, logDebug);
            if (!Restart)
                return;
            const QString current = ConfigFileName();
            const QString folder = current.isEmpty() ? ExecutableDir() : QFileInfo(current).absolutePath();
            QString file = args;
            file.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Tried first as given (relative paths against the working directory), then relative
            // to the current configuration's folder, or the executable's when none is loaded. If
            // neither file exists, the chosen file stays as it was and the restart reloads it.
            if (!file.isEmpty() && QFileInfo(file).isFile())
                SetChosenConfigFile(QFileInfo(file).absoluteFilePath());
            else if (!file.isEmpty() && QFileInfo(QDir(folder).filePath(file)).isFile())
                SetChosenConfigFile(QDir(folder).filePath(file));
            // Set before Restart so that the reloaded configuration does not keep the old page
            // index.
            CurrentPage() = -1;
            Restart();
            return;
        }
        if (uri.compare(QLatin1String("{item}"), Qt::CaseInsensitive) == 0) {
            WriteLog(method, args, logDebug);
            // The collector runs it on its next pass, with its own thread and time-out.
            if (PConfigItem target = FindItemByUid(args)) {
                target->Active = true;
                target->CollectNow = true;
            }
            return;
        }
        OpenTarget(OptionText(*item, QStringLiteral("uri")), args);
    } catch (const std::exception &e) {
        WriteLog(method, QString(), e, logError);
    }
}
