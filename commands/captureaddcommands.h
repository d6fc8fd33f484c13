#pragma once
// Commands that add a live capture to the media library: a capture device, a
// network video source and the screen. The issuer picks the new item's resource id, so that every LAN
// peer that replays the command makes the item under the same id.

#include "commands/commandpattern.h"
#include "media/ndiconnectdata.h"

class VMediaGroup;
class VMediaItemBase;

namespace CmdImpl::Media {

// Adds a capture-card item of the device at an index of the capture device
// list, opened with the option text; the settings text ("input,colour,size,
// rate") restores the capture dialog. Result: the item as an untyped pointer
// (null when none was made).
class AddCapDev : public VCommand
{
public:
    enum { Type = 207 };
    AddCapDev(const QString& resourceId, const QString& groupGuid, int deviceIndex, const QString& option,
              const QString& settings);
    explicit AddCapDev(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int, true, -1, 4096}, {ArgKind::Text}, {ArgKind::Text}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    QString m_resourceId;
    QString m_groupGuid;
    int m_deviceIndex = -1;
    QString m_option;
    QString m_settings;
    VMediaItemBase* m_created = nullptr;
};

// Adds a network video source item to the group: its source text is "NDI:" +
// the entry's network name + "," + its address, its name the entry's shown
// name. Result: bool, whether the item was made (created() gives it).
class AddNDI : public VCommand
{
public:
    enum { Type = 208 };
    AddNDI(const QString& resourceId, VMediaGroup* group, const st_NDIConnectDataStru& source);
    explicit AddNDI(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Child}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;
    VMediaItemBase* created() const { return m_created; }

private:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    st_NDIConnectDataStru m_source;
    VMediaItemBase* m_created = nullptr;
};

// Adds a screen capture item to the group. Result: the item (null when none was made).
class AddScreenShots : public VCommand
{
public:
    enum { Type = 210 };
    AddScreenShots(const QString& resourceId, VMediaGroup* group, const QString& source);
    explicit AddScreenShots(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

private:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    QString m_source;
    VMediaItemBase* m_created = nullptr;
};

}  // namespace CmdImpl::Media
