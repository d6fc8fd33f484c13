#pragma once
// Commands on the project document: create, open, close and save the project,
// and the removal id kept for peers. They order the steps around the project
// manager, which builds, writes, reads and applies the project pack; a peer
// that receives one keeps the project at its standby project file.

#include "commands/commandpattern.h"

#include <QImage>
#include <QMap>

#include <functional>

namespace CmdImpl::Project {

// The one path a peer keeps a received project at.
QString standbyProjectPath();

// Argument pack form of a thumbnail map: a node holding, as argument 0, the
// position of its only child, which holds one child per thumbnail in key order
// (argument 0 the key, argument 1 the position of the child keeping the image).
VDataPack packThumbnails(const QMap<QString, QImage>& thumbnails);
QMap<QString, QImage> unpackThumbnails(const VDataPack& node);

// Creates a new empty project at the path and saves it.
class Create : public VCommand
{
public:
    enum { Type = 101 };
    explicit Create(const QString& path);
    // A peer's project goes to the standby file; the issuer's path is not read.
    explicit Create(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text, false}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }
    QString path() const { return m_path; }

private:
    QString m_path;
};

// Closes the open project and applies a loaded one.
class Open : public VCommand
{
public:
    enum { Type = 102 };
    Open(const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails, bool autoOpen,
         bool sync);
    // Takes the project and thumbnails of a peer's pack; its run first saves
    // the project to the standby file while this host has a project open.
    explicit Open(VDataPack pack);
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

    QString path() const { return m_path; }
    VDataPack project() const { return m_project; }
    const QMap<QString, QImage>& thumbnails() const { return m_thumbnails; }
    bool sync() const { return m_sync; }
    bool autoOpen() const { return m_autoOpen; }

    // The factory's check: the project and the thumbnails as children 0 and 1.
    static VCMD::CommandPtr create(VDataPack pack);

private:
    QString m_path;
    VDataPack m_project{std::shared_ptr<_Package>()};
    QMap<QString, QImage> m_thumbnails;
    bool m_sync = false;
    bool m_autoOpen = false;
};

// Closes the open project; only on the host that issued it.
class Close : public VCommand
{
public:
    enum { Type = 103 };
    Close() = default;
    explicit Close(VDataPack pack) : VCommand(std::move(pack)) {}
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }
};

// Writes a project pack to a file. The pack stays in the command; a peer
// writes its own open project to its standby file.
class Save : public VCommand
{
public:
    enum { Type = 104 };
    Save(const QString& path, const VDataPack& project);
    explicit Save(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text, false}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }
    QString path() const { return m_path; }
    VDataPack project() const { return m_project; }
    // Whether the last redo wrote the file.
    bool written() const { return m_written; }

private:
    QString m_path;
    VDataPack m_project{std::shared_ptr<_Package>()};
    bool m_written = false;
};

// Received from peers and kept; does nothing.
class Remove : public VCommand
{
public:
    enum { Type = 105 };
    explicit Remove(VDataPack pack) : VCommand(std::move(pack)) {}
    static PackLayout layout() { return {}; }
    void redo() override {}
    void undo() override {}
    int typeId() const override { return Type; }
};

// Carries the whole project to the peers: a peer keeps it at its standby file
// and opens it from there without starting playback. On the issuing host it
// does nothing.
class Synchronize : public VCommand
{
public:
    enum { Type = 106 };
    // The project as sent to the peers and a copy of the preplan thumbnails.
    Synchronize();
    explicit Synchronize(VDataPack pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    VDataPack project() const { return m_project; }
    const QMap<QString, QImage>& thumbnails() const { return m_thumbnails; }

    // The factory's check: the project and the thumbnails as children 0 and 1.
    static VCMD::CommandPtr create(VDataPack pack);

private:
    VDataPack m_project{std::shared_ptr<_Package>()};
    QMap<QString, QImage> m_thumbnails;
};

// On the issuing host: sends the backup machine the media files it lacks. Its
// argument pack is the project pack itself; a peer does nothing with it.
class Update : public VCommand
{
public:
    enum { Type = 107 };
    Update();
    explicit Update(VDataPack pack) : VCommand(std::move(pack)) {}
    static PackLayout layout() { return {}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
};

// Makes the project manager run the commands above.
void installProjectCommands();

}  // namespace CmdImpl::Project
