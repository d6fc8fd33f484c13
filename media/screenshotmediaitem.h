#pragma once
// The screen capture item: the computer's own desktop as a live source. The
// engine grabs the primary display at 10 frames per second into one engine media
// object shared by every layer that shows the item; when the first screen
// changes its size the capture is reopened at the new size and every user
// shows the whole of it again.

#include "media/corebases.h"

#include <QRect>
#include <QSize>

#include <functional>

// The record of the kind: the base keys only are saved; the window handle and
// the capture rectangle live with the item.
struct st_ScreenShotMediaStru final : st_MediaInfoStru
{
    quintptr window = 0;
    int left = 0;
    int top = 0;
    int captureWidth = 0;
    int captureHeight = 0;
};
std::shared_ptr<st_MediaInfoStru> createScreenShotMediaInfo();

// What the display and the program model provide to the item; filled at start-up.
struct VScreenShotServices
{
    // Where the primary display lies on the desktop: the primary monitor as
    // the display detection finds it (one part of a screen split into monitors).
    std::function<QRect()> primaryScreenArea;
    // Calls changed (screen index, width, height) whenever a screen changes its
    // size, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void(int, int, int)> changed)> watchScreenSize;
    // A user that acquired the reopened core again takes it and the new size
    // (program file items re-place their render rect on the whole capture).
    std::function<void(VCoreMediaUser* user, VMediaItemBase* item, VEngineObject* core, int width, int height)>
        userReacquired;
};
VScreenShotServices& screenShotServices();

class VScreenShotMediaItem : public VCoreSingleCoreMediaItemBase
{
    Q_OBJECT
public:
    VScreenShotMediaItem(const QString& resourceId, int width, int height);
    // Grabs the area of the desktop (the primary display's, which need not
    // begin at the desktop's corner).
    VScreenShotMediaItem(const QString& resourceId, const QRect& area);

    int openCore(VEngineObject* core) override;
    QRect captureRect() const;

public slots:
    void onScreenSizeChanged(int screen, int width, int height);

private:
    st_ScreenShotMediaStru& record() const;
};

// The item of a saved node, at the present primary screen's size.
VMediaItemBase* createScreenShotMediaItem(VDataPack node);
// The present primary display's area on the desktop (0, 0, 1920 x 1080 when
// no display says otherwise) and its size.
QRect primaryScreenArea();
QSize primaryScreenSize();
