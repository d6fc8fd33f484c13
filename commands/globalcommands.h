#pragma once
// Commands on the state of the whole system rather than one object of the
// show: mute and volume, black output, the user-interface lock, named
// settings, the window layout, the work mode and the processor mode, and the
// host information a LAN master announces to its backup. None has a target
// object or a result. On a LAN host (device role 0 or 1) mute, volume, black
// output, lock and work mode are also handed to the UDP senders for the slaves.

#include "commands/commandpattern.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace CmdImpl::GlobalCtrl {

// What other parts of the program provide to these commands. Unset entries
// are said once in the log when they are needed.
struct VGlobalCtrlServices
{
    // UDP senders to the slave machines (called on a LAN host only).
    std::function<void(bool mute)> sendMute;
    std::function<void(int volume)> sendVolume;
    std::function<void(bool black)> sendBlackScreen;
    std::function<void(bool locked)> sendLock;
    std::function<void(bool realMode)> sendEditMode;
    // The displays' black switch; it sets "RT_BlackOutput" itself.
    std::function<void(bool black)> blackScreen;
    // The LAN server's record of the announcing master (name, address).
    std::function<void(const QStringList& hostInfo)> masterConnected;
    // The system volume (speakers, 0..100); false when it could not be set.
    // The program connects the platform's mixer; unset, nothing is set.
    std::function<bool(int volume)> setSystemVolume;
};
void setGlobalCtrlServices(VGlobalCtrlServices services);
VGlobalCtrlServices globalCtrlServices();

// Whether a setting received from a LAN peer may be written here: show-level
// settings only, never folders, addresses, identity or the device role.
bool peerMayChangeSetting(const QString& name);

// Runs these commands for the project manager's global controls (volume,
// mute, black output, work mode, settings) and the engine's clock switch.
void installGlobalCtrlCommands();

class SetMute : public VCommand
{
public:
    enum { Type = 1 };
    explicit SetMute(bool mute);
    explicit SetMute(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_mute = true;
};

// The volume is kept within 0..100, also when it comes from a peer.
class SetVolume : public VCommand
{
public:
    enum { Type = 2 };
    explicit SetVolume(int volume);
    explicit SetVolume(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    int volume() const { return m_volume; }

private:
    int m_volume = 100;
};

class BlackScreen : public VCommand
{
public:
    enum { Type = 3 };
    explicit BlackScreen(bool black);
    explicit BlackScreen(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_changed = false;
    bool m_black = true;
};

class Lock : public VCommand
{
public:
    enum { Type = 4 };
    explicit Lock(bool locked);
    explicit Lock(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_locked = false;
};

// Writes named settings and announces the names written (1102). Replayed
// from a peer, only show-level settings are taken (peerMayChangeSetting) and
// the backup files stay where they are. The packed arguments, which peers
// receive, leave out the settings that are never synchronised.
class SysSetting : public VCommand
{
public:
    enum { Type = 5 };
    explicit SysSetting(const QVariantMap& settings);
    explicit SysSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Map, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QVariantMap m_settings;
    QStringList m_applied;
};

// Moves the project backups (regular files ending in the project suffix)
// from one folder to another, which must exist and take files: each file is
// copied (an existing file of the same name in the new folder is not
// overwritten), the copy's size is checked, and only then is the original
// deleted. Returns the names that were not moved (empty: all moved).
QStringList moveBackupFiles(const QString& fromFolder, const QString& toFolder);

class SetWindowLayout : public VCommand
{
public:
    enum { Type = 6 };
    explicit SetWindowLayout(const QString& layout);
    explicit SetWindowLayout(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_layout;
};

// Received from a peer only; running it changes nothing.
class Quit : public VCommand
{
public:
    enum { Type = 9 };
    explicit Quit(VDataPack pack);
    static PackLayout layout() { return {}; }
    void redo() override {}
    void undo() override {}
    int typeId() const override { return Type; }
};

// Real-time (output) or pre-edit work mode; force re-applies an unchanged mode.
class SetWorkMode : public VCommand
{
public:
    enum { Type = 10 };
    SetWorkMode(bool realMode, bool force);
    explicit SetWorkMode(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Bool, false}, {ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_changed = false;
    bool m_realMode = false;
    bool m_force = false;
};

// The processor (R6) mode; force re-applies an unchanged mode.
class SetR6Mode : public VCommand
{
public:
    enum { Type = 11 };
    SetR6Mode(bool r6Mode, bool force);
    explicit SetR6Mode(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Bool, false}, {ArgKind::Bool, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_changed = false;
    bool m_r6Mode = false;
    bool m_force = false;
};

// This host's name and address, announced to the host running the LAN server.
class SendHostInfo : public VCommand
{
public:
    enum { Type = 12 };
    explicit SendHostInfo(const QStringList& hostInfo);
    explicit SendHostInfo(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::TextList, false}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QStringList m_hostInfo;
};

}  // namespace CmdImpl::GlobalCtrl
