#pragma once

#include "core/ItemModel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class TColorButton;
class TNavigation;

// The controls of the displayed items: the buttons of BUTTON items (and of the items chained
// to them) and the navigation buttons of NAV items. They are made, placed and changed on the
// main thread only: after a load (Rebuild) and by the layout pass (Set...). A click on an item
// button runs its action (UserControlClick).
class TItemControls : public QObject
{
    Q_OBJECT
public:
    explicit TItemControls(QWidget *window);
    ~TItemControls() override;

    // After a load: frees the controls of the items gone and makes those of ConfigItems.
    void Rebuild();

    // Places the button of a flowing row at canvas y between `left` and `right`; sets the
    // item's TextHeight and TextWidth to the button's size.
    void SetButton(TConfigItem &item, int y, int left, int right, int windowY);
    // Places the button of a positioned item anchored at x, y.
    void SetButtonXY(TConfigItem &item, int x, int y, int windowY);
    // Places a NAV item's buttons in a flowing row starting at `base`, or anchored at x.
    void SetNav(TConfigItem &item, int base, int windowY, int clientWidth, qint32 background);
    void SetNavXY(TConfigItem &item, int x, int windowY, qint32 background);

    // The action of the item that owns button `sender`.
    void UserControlClick(QObject *sender);

    // What a click may ask of the window and the program cycle.
    std::function<void(int)> SelectPage;  // zero-based page
    std::function<void(int)> StepPage;    // TPageStep
    std::function<void()> Restart;        // load the configuration again

private:
    TColorButton *MakeButton(TConfigItem &item);
    // The item behind a button, when it is still one of ConfigItems (or of their chains).
    TConfigItem *ItemOf(QObject *control) const;
    void PlaceButton(TConfigItem &item, int x, int y, int windowY, int w, int h, bool hyperlink, const QString &hint,
                     const struct TButtonOptions &o);

    QWidget *m_window;
    QList<QPointer<QObject>> m_controls;
};
