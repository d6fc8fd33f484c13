#pragma once
// The capture-card item: a video capture device of the system shown as a live
// source. All layers that show it share one engine media object, kept open
// while the item is always open. Its path is the source text the engine opens:
// "DEVICE:" + the device node + "," + the option text of the capture dialog.

#include "media/corebases.h"

// The record through which a saved capture item is read.
struct st_DeviceMediaStru final : st_MediaInfoStru
{
    QString inputFormat;
    QString colorFormat;
    QString resolusion;
    QString fps;
    int index = 0;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

// The option text with only what the engine's device input takes:
// "video_size=%1&pixel_format=%2&framerate=%3", each value kept when it holds
// only letters, digits, "*" and "." (or is the dialog's default entry), else
// left empty. Nothing of it can turn the source text into another kind of
// input or name another file.
QString normalizedCaptureOptions(const QString& option);

// The source text of the device at index of the cached device list with the
// option text; "DEVICE:error" for an index the list does not hold. name, when
// given, takes the device's name.
QString captureSourceText(int index, const QString& option, QString* name = nullptr);

class VDeviceMediaItem : public VCoreSingleCoreMediaItemBase
{
    Q_OBJECT
public:
    VDeviceMediaItem(const QString& resourceId, int deviceIndex, const QString& option, const QString& format);

    // Builds the source text anew from the cached device list.
    void setDevice(int deviceIndex, const QString& option);
    int deviceIndex() const { return m_deviceIndex; }
    QString formatText() const { return m_format; }
    void setFormatText(const QString& format) { m_format = format; }

    int openCore(VEngineObject* core) override;
    void onCoreEvent(VEngineObject* core, int code) override;
    void save(VDataPack node) override;

    // The saved source text, when it is one this item opens; "DEVICE:error" otherwise.
    static QString checkedSourceText(const QString& path);

signals:
    void reciveCoreClosed();

private:
    friend VMediaItemBase* createDeviceMediaItem(VDataPack node);
    void applyKind();

    int m_deviceIndex = 0;
    QString m_format;
};

VMediaItemBase* createDeviceMediaItem(VDataPack node);
