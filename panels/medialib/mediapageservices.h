#pragma once
// The pages the library's entry widgets open beyond each kind's own (which
// register with the kinds' pages, panels/medialib/kindpages.h): the error page
// of a failed item, the subtitle editor and its setting command, the picture
// optimisation and the busy tip. Each is built by the panel area of its kind;
// until it connects its hook here, asking for the page logs once and shows
// nothing. Where a page's result needs a command that the area brings along,
// the hook runs the page and the command together.

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;
class VMediaItemBase;

// The frame a page runs in: title, buttons and its look.
struct VPageFrame
{
    QString title;
    int buttons = 0;        // VFrameDialog::StandardButton bits
    int defaultButton = 0;  // 0: none
    int resizeBorder = -1;  // -1: the frame's own
    bool showMaximize = false;
    QMargins contentMargins{-1, -1, -1, -1};  // negative: the frame's own
    QSize size;                               // empty: the page's own

    bool operator==(const VPageFrame& o) const
    {
        return title == o.title && buttons == o.buttons && defaultButton == o.defaultButton &&
               resizeBorder == o.resizeBorder && showMaximize == o.showMaximize &&
               contentMargins == o.contentMargins && size == o.size;
    }
};

// What a subtitle page hands back on Ok: the settings before and after the
// edit (opaque to the library) and what the re-fit rule reads of them.
struct VSubtitleEdit
{
    QVariant oldSettings;
    QVariant newSettings;
    QString oldText;
    QString newText;
    QFont newFont;
    int scrollDirection = 0;  // 0: still
    QSize area;               // the new text area
};

// A page that runs in the frame and, on Ok, applies its result (through its
// command); true when the page was closed with Ok.
using VMediaPageHook = std::function<bool(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)>;

struct VMediaPageServices
{
    // Error page of a failed item ("属性", Ok).
    VMediaPageHook errorPage;
    // Subtitle page: the edit on Ok, nothing on Cancel; the subtitle's settings
    // page runs it, then the entry's re-fit rule, then the setting command.
    std::function<std::optional<VSubtitleEdit>(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)>
        subtitlePage;
    // The subtitle setting command with the chosen settings and the re-fit flag.
    std::function<void(VMediaItemBase* item, const QVariant& settings, bool refit)> subtitleSetting;

    // Picture optimisation: the item's optimised flag, the target size page
    // (the size on Ok; with onePicture it speaks of one picture's target),
    // whether the picture is larger than a size, and the one-picture
    // optimisation command (guid, on, width, height, show progress).
    std::function<bool(VMediaItemBase* item)> isPictureOptimized;
    std::function<std::optional<QSize>(QWidget* parent, const VPageFrame& frame, QSize start, bool onePicture)>
        pictureOptPage;
    std::function<bool(VMediaItemBase* item, QSize target)> needsOptimize;
    std::function<void(const QString& guid, bool on, int width, int height, bool showProgress)> optimizeOneImage;

    // A self-closing tip with the text, run modally; placeAt gives its top-left from its size.
    std::function<void(const QString& text, const std::function<QPoint(QSize)>& placeAt)> autoHideTip;
};

VMediaPageServices& mediaPageServices();

namespace MediaPages {

// Runs the hook, or logs once per name that it is not connected and returns false.
bool run(const VMediaPageHook& hook, const char* name, QWidget* parent, VMediaItemBase* item,
         const VPageFrame& frame);
// Logs once per name that a hook is not connected.
void logUnset(const char* name);

}  // namespace MediaPages
