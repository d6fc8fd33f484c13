#pragma once
// Commands that play, pause, position and re-open single file items and set
// their sound. Each finds its file items by guid when it runs.

#include "commands/commandpattern.h"
#include "engine/playrecords.h"

#include <QList>
#include <QString>

namespace CmdImpl::ProgramFile {

// Plays or pauses file items at an engine time; the first guid that names no
// file item ends the command.
class PlayPause : public VCommand
{
public:
    enum { Type = 509 };
    PlayPause(const QString& guid, bool play, qint64 time);
    explicit PlayPause(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Bool}, {ArgKind::Time}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QList<QString> m_guids;
    bool m_play = false;
    qint64 m_time = 0;
};

// Seeks a file item, two frames ahead of the engine's master time.
class Seek : public VCommand
{
public:
    enum { Type = 510 };
    Seek(const QString& guid, qint64 position);
    explicit Seek(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Time}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    qint64 m_position = 0;
};

class SetVolume : public VCommand
{
public:
    enum { Type = 512 };
    SetVolume(const QString& guid, int volume);
    explicit SetVolume(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_volume = 0;
};

// Mutes or unmutes a file item; with "AudioMode" 0 unmuting silences the
// program's other sounding item first.
class SetMute : public VCommand
{
public:
    enum { Type = 513 };
    SetMute(const QString& guid, bool mute);
    explicit SetMute(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    bool m_mute = false;
};

// Plays or pauses a play-list item; playing makes the chosen entry current.
class PlayListSpecifyPlayPause : public VCommand
{
public:
    enum { Type = 529 };
    PlayListSpecifyPlayPause(const QString& guid, bool play, int entry, qint64 time);
    explicit PlayListSpecifyPlayPause(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Int}, {ArgKind::Time}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    bool m_play = false;
    int m_entry = 0;
    qint64 m_time = 0;
};

// Closes and reopens the engine media of a file item and of every other user
// of its media item.
class Reload : public VCommand
{
public:
    enum { Type = 525 };
    explicit Reload(const QString& guid);
    explicit Reload(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
};

// Replaces a file item's play-time block, carried field by field.
class SetPlayProperty : public VCommand
{
public:
    enum { Type = 530 };
    SetPlayProperty(const QString& guid, const pellumar::PLAY_PROPERTY& block);
    explicit SetPlayProperty(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Time}, {ArgKind::Time}, {ArgKind::Time}, {ArgKind::Time}, {ArgKind::Int},
                {ArgKind::Int},  {ArgKind::Int},  {ArgKind::Int},  {ArgKind::Int},  {ArgKind::Time}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    pellumar::PLAY_PROPERTY m_block{};
};

}  // namespace CmdImpl::ProgramFile
