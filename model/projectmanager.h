#pragma once
// The owner of the open project: its path, guid and open flag, the packs last
// written to the file and to the automatic backup, the preplan thumbnails, the
// backup timer and the crash-recovery list "backup.dat". It creates, opens,
// saves and closes projects through the project commands (so LAN peers repeat
// them), builds the "Project" pack from the managers (monitor layout,
// programs, media library, preplans, scheduled tasks, video record settings,
// the items' serialization map) and hands a loaded pack back to them, writes a
// pack as a project file with its thumbnail companion and reads one back.
//
// Project file: one XML document (UTF-8, auto-formatted, 4 spaces a level).
// Every pack node is one element named after the node, its attributes in
// insertion order as the text of their values, its children as child
// elements in order. Reading gives every attribute back as a string.
//
// Everything runs on the main thread.

#include "core/datapack.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QIODevice;
class QTimer;
class QXmlStreamReader;
class QXmlStreamWriter;

// What other parts of the program provide to the project document. Unset
// entries are said in the log when they are needed; their node is then
// written empty and read by nobody.
struct VProjectManagerServices
{
    // Fills out with the monitor manager's layout ("Ostrevane" with "Monitors"
    // and "Screens"); all: every program, not only the output ones.
    std::function<void(VDataPack out, bool all)> saveMonitorLayout;
    // Gets the "MonitorLayout" element itself.
    std::function<void(const VDataPack& layout, bool startup)> loadMonitorLayout;
    // Fills out as "ScheduledTasks".
    std::function<void(VDataPack out)> saveScheduledTasks;
    std::function<void(const VDataPack& tasks)> loadScheduledTasks;

    // The display manager's and the processor screen manager's clear, run
    // when a project closes.
    std::function<void()> clearMonitors;
    // Global controls run as commands ("Volume", "Mute", "RT_BlackOutput").
    std::function<void(int volume)> setVolume;
    std::function<void(bool mute)> setMute;
    std::function<void(bool black)> blackScreen;
    // The work-mode command (real mode, force), run by a new project.
    std::function<void(bool realMode, bool force)> setWorkMode;
    // One display port per detected display (the flag: replace existing ones).
    std::function<void(bool replace)> createDefaultMonitors;
    // The demo media of the user-interface language, added to a new project.
    std::function<void()> loadDemoMedia;
    // Copies the connected processor's cards and ports into the card model.
    std::function<void()> loadCardsFromDevice;
    // Waits for this host and the LAN peers (query kind, guids, time-out in
    // ms, whether this host is asked too); true when it timed out.
    std::function<bool(int kind, const QStringList& guids, int timeoutMs, bool includeSelf)> waitPeersReady;
    // The global settings command with a map of changed settings.
    std::function<void(const QVariantMap& settings)> sysSetting;

    // The first LAN client (the link to the backup machine) for the media
    // update after a synchronisation: whether there is one, cancelling its
    // running file transfer, asking the backup for its media list (the
    // answer's result code: 0 ready, 1 no space, 2 nothing to send, 3 not
    // connected, 4 timed out, 5 unknown) and sending it the missing files.
    std::function<bool()> hasLanClient;
    std::function<void()> cancelClientTransfer;
    std::function<int()> queryClientMedias;
    std::function<void()> startClientTransfer;
};

// The project commands, installed by the command framework. Unset, the
// operation is logged and nothing happens.
struct VProjectCommands
{
    std::function<void(const QString& path)> create;
    std::function<void(const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails,
                       bool autoOpen)>
        open;
    std::function<void()> close;
    std::function<void(const QString& path, const VDataPack& project)> save;
    // The transfer of the project to the LAN backup machine.
    std::function<void()> synchronize;
    std::function<void()> update;
};

// Limits past which a project file is refused as hostile or broken.
// The attribute count, value and name lengths are checked by a scan of the
// bytes before the XML reader sees them, so an oversized element costs no
// more than the scan.
struct VProjectReadLimits
{
    qint64 maxFileBytes = qint64(1) << 30;  // 1 GiB
    int maxDepth = 128;
    int maxAttributes = 1000;  // of one element
    qint64 maxElements = 20000000;
    // One attribute value, text run, comment or instruction, in bytes.
    qint64 maxValueBytes = qint64(32) << 20;
    // One element or attribute name, in bytes.
    int maxNameBytes = 1024;
};

class VProjectManager : public QObject
{
    Q_OBJECT
public:
    // Created on first use (on the main thread) and living until exit.
    static VProjectManager* instance();
    // Whether instance() has made the object (never makes it).
    static bool exists();
    ~VProjectManager() override;

    void setServices(VProjectManagerServices services);
    VProjectManagerServices services() const;
    void setCommands(VProjectCommands commands);
    VProjectCommands commands() const;

    // ---- project operations (main thread) ----
    // Opens a project file through the Open command. False for an empty path,
    // the project already open (either separator) and a refused file; true
    // once the command ran. startup: the most recent project loaded by itself
    // at start-up.
    bool openProject(const QString& path, bool startup);
    // What keeps a loaded pack from being opened, empty when nothing does:
    // fewer than the seven children, a media library that would be refused
    // (VMediaManager::checkMedialibs: misplaced or unreadable nodes, two items
    // under one resource id) or damaged saved item states.
    static QString checkProjectPack(const VDataPack& pack);
    // Distributes a loaded pack to the managers (run by the Open command after
    // the previous project closed and the new path was set). A pack that
    // checkProjectPack refuses, or whose library clashes with items the
    // library holds, is refused whole: logged, false, nothing applied.
    bool applyProjectPack(const VDataPack& pack, const QMap<QString, QImage>& thumbnails, bool startup);
    // Saves through the Save command; an empty path is the project path, a
    // null pack is built now. resolve: keep media paths absolute (false:
    // relative to the project folder); allMedia: every library item, not only
    // the used ones. False when no project is open, the pack is unchanged
    // since the last write to that path, or the write failed (lastSaveError()
    // then says why, and the project still counts as unsaved).
    bool saveProject(const QString& path = QString(), bool resolve = true, bool allMedia = true,
                     const VDataPack& pack = VDataPack(std::shared_ptr<_Package>()));
    // The first step of the Create command: a new guid; an open project is
    // saved and closed; the path is set; 1153 and 2102 are posted.
    void newProject(const QString& path);
    // Run by the Close command: announces the close (1158), empties the
    // programs, the library and the displays, posts 1159 and clears the path.
    void closeProject();
    // Runs the Create command for the path (true) / the Close command.
    bool createProjectCommand(const QString& path);
    void closeProjectCommand();
    // False when the operator cancelled.
    bool askSaveProject();
    // For a close no one can be asked about (the system ends the program): a
    // project with unsaved changes is written to its automatic backup copy
    // and kept on the crash-recovery list through the close, so that the next
    // open offers it back ("自动恢复"); the project file itself is not written.
    // True when nothing is lost: no project, no changes, or the copy is on disk.
    bool keepUnsavedForRecovery();
    // Records the open project at the head of the recent-project list.
    void addToRecentProjects();
    bool isProjectOpen() const { return m_open; }
    // Why the last save wrote nothing although it ran; empty after a good or
    // skipped one (cleared as every save begins).
    QString lastSaveError() const { return m_lastSaveError; }
    // A save that ran and failed is told to the operator at once: a line in
    // the operation log and a warning box with the reason in words (an
    // automatic backup's box only at the first of several failures in a row).
    // A caller that reports the failure itself (the export lists it among its
    // problems) holds one of these while it saves; the log line is written
    // all the same.
    class CallerReportsSaveErrors
    {
    public:
        CallerReportsSaveErrors() { ++VProjectManager::instance()->m_callerReportsSaveErrors; }
        ~CallerReportsSaveErrors() { --VProjectManager::instance()->m_callerReportsSaveErrors; }
        CallerReportsSaveErrors(const CallerReportsSaveErrors&) = delete;
        CallerReportsSaveErrors& operator=(const CallerReportsSaveErrors&) = delete;
    };
    // The operator's words for why a write failed (a full disk, a read-only
    // disk, no permission, ...) from the error text of a failed write; the
    // error text itself when it names no cause known here.
    static QString saveFailureReason(const QString& error);
    // Whether two project paths name the same file (either separator).
    static bool sameProjectPath(const QString& a, const QString& b);
    // Logs, once per hook, that a step provided by another part is missing.
    static void noteUnset(const char* what);
    // One line of the operation log (module "工程") for what the operator did
    // with a project: text, translated, with %1 the project file's path.
    static void logProjectAct(const char* text, const QString& path);

    // ---- media path transforms (active only while a pack is built) ----
    // Applies the media path transform when one is set.
    void applyPathTransform(QString& path) const;
    // An empty function removes it.
    void setPathTransform(std::function<void(QString&)> transform);
    bool hasPathTransform() const { return bool(m_pathTransform); }
    // The name of a media file's copy inside an export folder, which the
    // exports copy the file to and the export form of the save writes: a path
    // that begins with "_" stands as it is, any other loses its colons and gets
    // "_" in front ("D:/media/a.mp4" -> "_D/media/a.mp4"). Backslashes count as
    // separators; the name is given with "/" and cleaned of "." and ".." steps.
    // Empty when the cleaned name would lead out of the export folder.
    static QString exportMirrorPath(const QString& mediaPath);
    // The export form of a media path: exportMirrorPath with "\" separators
    // ("D:/media/a.mp4" -> "_D\media\a.mp4"), relative to the project folder.
    static void toRelativePath(QString& path);
    // A "_" path becomes absolute under the current working folder unless
    // target lies inside that folder; other paths are left alone.
    static std::function<void(QString&)> absolutePathTransform(const QString& target);

    // ---- automatic backup, crash recovery, LAN backup, black output ----
    // Timer slot: saves to the backup path and records it for crash recovery.
    void autoBackup();
    // Starts (restarts) or stops the backup timer when setting AutoBackup is on.
    void setAutoBackupTimer(bool on);
    QTimer* backupTimer() const { return m_backupTimer; }
    // Offers the backup of a project that was not closed normally.
    void checkCrashRecovery(const QString& path);
    // Sends the project to the LAN backup machine.
    void syncProjectToBackup();
    // Leaves black output with a switch of that length.
    void switchBlackOutput(int length);
    // The global settings dialog at that page.
    void openSettingsDialog(int row);

    // ---- identity and paths ----
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid) { m_guid = guid; }
    QString projectPath() const { return m_projectPath; }
    QString backupPath() const { return m_backupPath; }
    // Stores the path and names its automatic backup copy: the folder of
    // setting AutoBackupPath (made when missing), "/", a new guid in braces,
    // the file name without its ".orv", ".orv". Empty clears both. Either
    // way the pack last written to a backup path is forgotten.
    void setProjectPath(const QString& path);
    // The pack last written to the project path.
    VDataPack lastSavedPack() const { return m_lastSavedPack; }
    void setLastSavedPack(const VDataPack& pack) { m_lastSavedPack = pack; }

    // The preplan thumbnails that travel in the companion file, by resource id.
    QMap<QString, QImage>& thumbnailMap() { return m_thumbnails; }

    // ---- the project pack ----
    // The root "Project" with its attributes and its seven children. all is
    // false for saves and backups, true for a synchronisation to the peers.
    VDataPack buildProjectPack(bool all);
    // The items' serialization map (bus 1626) as the Base64 text of "data".
    QString gatherSerialization();
    // Decodes "data" of a "Serialization" node (core/statemapstream.h). A
    // node without data gives an empty map; damaged data false, with error set.
    static bool readSerialization(const VDataPack& node, QMap<QString, QVariant>& map, QString* error = nullptr);
    // Decodes the node and hands the map to the items (bus 1627). Damaged
    // data is logged and nothing is handed over (false).
    bool applySerialization(const VDataPack& node);
    // Hand child 0 ("MonitorLayout" itself) and child 4 of a loaded pack to
    // their owners.
    void loadMonitorLayout(const VDataPack& layout, bool startup);
    void loadScheduledTasks(const VDataPack& tasks);
    // The saved item states in their stream form; entries that are not byte
    // arrays are left out and logged.
    static QByteArray encodeVariantMap(const QMap<QString, QVariant>& map);
    // False (and an emptied map, error saying why) when the bytes do not hold
    // a whole map of byte arrays (the bounded reader of core/statemapstream.h).
    static bool decodeVariantMap(const QByteArray& bytes, QMap<QString, QVariant>& map, QString* error = nullptr);

    // ---- the project file ----
    // Writes the XML to a temporary file beside path, flushes it to disk and
    // renames it over path, then writes the companion (".vdat") the same way.
    // On any failure the file at path is left as it was, error says why and
    // false is returned. A successful write to the project path (or the backup
    // path) makes pack the last saved (last backup) pack.
    bool writeProjectFile(const QString& path, const VDataPack& pack, QString* error = nullptr);
    // Writes one node and, recursively, its children.
    static void writeXmlElement(const VDataPack& pack, QXmlStreamWriter& writer);
    // Reads a project file into a new tree. A null pack, with error set, when
    // the file cannot be opened, is no well-formed XML (the reader's message
    // and line), holds no element, or passes one of the limits.
    static VDataPack readProjectXml(const QString& path, QString* error = nullptr,
                                    const VProjectReadLimits& limits = VProjectReadLimits());
    // The same from an open, seekable device (what the path form does once
    // the file is open); name is the file named in messages.
    static VDataPack readProjectXml(QIODevice* device, const QString& name, QString* error = nullptr,
                                    const VProjectReadLimits& limits = VProjectReadLimits());
    // Scans the bytes of a project file for the limits the XML reader cannot
    // keep itself (attribute count and lengths, name lengths, a document type
    // declaration, NUL bytes); empty when they pass, else what is wrong. Reads
    // the device to its end in chunks.
    static QString scanProjectBytes(QIODevice* device, const VProjectReadLimits& limits = VProjectReadLimits());
    // With the reader on a start element: names pack, sets its attributes and
    // reads its child elements. False when the element passes a limit (the
    // reader then carries the error).
    static bool readXmlElement(VDataPack pack, QXmlStreamReader& reader,
                               const VProjectReadLimits& limits = VProjectReadLimits());

    // ---- the companion file and the crash-recovery list ----
    static bool writeThumbnailFile(const QString& path, const QMap<QString, QImage>& thumbnails,
                                   QString* error = nullptr);
    // "backup.dat" in the backup folder.
    static QString backupListPath();
    QMap<QString, QString>& backupList() { return m_backupList; }
    // Reads the list; a missing file gives an empty list, a damaged one an
    // empty list and false.
    bool readBackupList();
    bool writeBackupList(QString* error = nullptr);

    // The temporary name a project file is written under.
    static QString temporaryPath(const QString& path);

protected:
    void customEvent(QEvent* event) override;

private:
    VProjectManager();
    bool writeProjectFileTo(const QString& path, const VDataPack& pack, QString* error);
    // Tells the operator that the save to target failed (lastSaveError says why).
    void tellSaveFailure(const QString& target);

    VProjectManagerServices m_services;
    VProjectCommands m_commands;
    bool m_open = false;
    bool m_syncBusy = false;
    QString m_lastSaveError;
    int m_callerReportsSaveErrors = 0;
    bool m_backupFailureTold = false;
    bool m_keepRecoveryEntry = false;
    QTimer* m_backupTimer = nullptr;
    std::function<void(QString&)> m_pathTransform;
    QString m_guid;
    QString m_projectPath;
    QString m_backupPath;
    VDataPack m_lastSavedPack{std::shared_ptr<_Package>()};
    VDataPack m_lastBackupPack{std::shared_ptr<_Package>()};
    QMap<QString, QImage> m_thumbnails;
    QMap<QString, QString> m_backupList;
};

// The path up to and including its last ".", followed by suffix.
QString replaceSuffix(const QString& path, const QString& suffix);

// Writes bytes to a temporary file beside path (its name: temporary), flushes
// them to disk and renames the file over path in one step. False with error
// set, and path untouched, on any failure.
bool writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes,
                         QString* error);
