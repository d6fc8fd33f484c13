#pragma once
// The dialogs and commands the media library's add operations and its
// picture-optimisation bar hand over to: each dialog runs modally in the frame
// dialog (Ok and Cancel) with the panel as parent and the title it is given;
// each command hook runs its command and hands back what it created. Until the
// dialog or command is connected here, the operation logs once that it is
// missing and adds nothing.

#include "media/ndiconnectdata.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;
class VMediaGroup;
class VMediaItemBase;

// What the subtitle editor hands back on Ok: the text and the subtitle
// properties it filled (opaque to the library; an invalid value stands for the
// properties' defaults).
struct VSubtitleAnswer
{
    QString text;
    QVariant properties;
};

// The capture dialog's selection.
struct VCaptureDeviceChoice
{
    QString name;  // given by the operator
    QString deviceName;
    int deviceIndex = -1;  // DirectShow devices first, then DeckLink devices
    QString option;
    QString settings;  // input, colour format, resolution and frame rate joined by
                       // commas
};

// The playlist dialog's record on Ok (opaque to the library) and what the
// library reads of it.
struct VPlaylistAnswer
{
    QVariant record;
    int entryCount = 0;
    bool matchingSystemTime = false;
    bool useSamePlayTime = false;
};

struct VMediaAddServices
{
    // ---- dialogs: empty on Cancel ----
    std::function<std::optional<VSubtitleAnswer>(QWidget* parent, const QString& title)> subtitleEditor;
    // Refreshes the cached DirectShow list and enumerates the DeckLink devices;
    // how many there are.
    std::function<int()> captureDeviceCount;
    std::function<std::optional<VCaptureDeviceChoice>(QWidget* parent, const QString& title)> captureDialog;
    std::function<std::optional<QString>(QWidget* parent, const QString& title)> streamAddressDialog;
    // The media manager's check of a stream address; shows its own warning over
    // the parent when it fails.
    std::function<bool(QWidget* parent, const QString& address)> checkStreamAddress;
    std::function<std::optional<st_NDIConnectDataStru>(QWidget* parent, const QString& title)> ndiChooser;
    // Runs the dialog for a new playlist.
    std::function<std::optional<VPlaylistAnswer>(QWidget* parent, const QString& title)> playlistDialog;
    // Runs the embedded browser modally over the parent; on Ok the browser,
    // moved off screen and kept alive for the item; null on Cancel (the hook
    // disposes of it).
    std::function<QWidget*(QWidget* parent)> browserDialog;

    // ---- commands: the item created, or null ----
    std::function<VMediaItemBase*(const QString& guid, VMediaGroup* group, const QVariant& properties)> addSubtitle;
    std::function<VMediaItemBase*(const QString& guid, VMediaGroup* group, const QString& source)> addScreenShots;
    std::function<VMediaItemBase*(const QString& guid, const QString& groupGuid, int deviceIndex, const QString& option,
                                  const QString& settings)>
        addCapDev;
    std::function<VMediaItemBase*(const QString& guid, VMediaGroup* group, const QString& address)> addNetLiveStream;
    std::function<VMediaItemBase*(const QString& guid, VMediaGroup* group, const st_NDIConnectDataStru& source)> addNdi;
    std::function<VMediaItemBase*(const QString& guid, const QVariant& record)> addPlaylist;
    // Sets a new playlist's matchingSystemTime and useSamePlayTime.
    std::function<void(VMediaItemBase* playlist, bool matchingSystemTime, bool useSamePlayTime)> setPlaylistTimes;
    std::function<VMediaItemBase*(const QString& guid, VMediaGroup* group, QWidget* browser)> addWebBrowser;

    // ---- picture optimisation ----
    std::function<void(bool on, int width, int height)> setImageAutoOptimize;
    std::function<void(int width, int height)> optimizeAllImage;
    std::function<void()> cancelImageOptimize;
};

VMediaAddServices& mediaAddServices();
