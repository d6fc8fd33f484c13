// The LAN link as the command manager sees it: every command offered to the
// peers is kept here instead of being sent. A test installs it with
// VCMD::VCommandManager::instance()->setLanLink(&link) and puts the program's
// link back when it ends.
#pragma once

#include "core/commandmanager.h"

#include <QList>

class RecordingLink : public VCMD::VLanLink
{
public:
    // With backupLinked: a backup linked to its master, as linkBackup(true).
    explicit RecordingLink(bool backupLinked = false) { linkBackup(backupLinked); }

    int deviceRole() const override { return role; }
    bool hasServer() const override { return server; }
    bool isMasterConnected() const override { return masterConnected; }
    void forwardCommand(VCMD::CommandPtr command) override { commands << command; }

    // A backup linked to its master (role 1, its link's server up and the
    // master connected), or a host alone (role 0) with false.
    void linkBackup(bool linked)
    {
        role = linked ? 1 : 0;
        server = masterConnected = linked;
    }

    // The type ids of the commands offered, in order.
    QList<int> types() const
    {
        QList<int> ids;
        for (const VCMD::CommandPtr& command : commands)
            ids << command->typeId();
        return ids;
    }
    // The commands offered of one type, in order.
    QList<VCMD::CommandPtr> ofType(int type) const
    {
        QList<VCMD::CommandPtr> found;
        for (const VCMD::CommandPtr& command : commands)
            if (command->typeId() == type)
                found << command;
        return found;
    }
    // What the peers are sent for the commands offered, in order (a command
    // array as an open and a close around its children).
    QList<VCMD::VPeerMessage> messages() const
    {
        QList<VCMD::VPeerMessage> all;
        for (const VCMD::CommandPtr& command : commands)
            all << VCMD::peerMessages(command);
        return all;
    }
    void clear() { commands.clear(); }

    QList<VCMD::CommandPtr> commands;
    int role = 0;
    bool server = false;
    bool masterConnected = false;
};
