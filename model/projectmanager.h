#pragma once
// The owner of the open project's document: it builds the "Project" pack from
// the managers (monitor layout, programs, media library, preplans, scheduled
// tasks, video record settings, the items' serialization map), writes a pack
// as a project file with its thumbnail companion, reads a project file back
// into a pack, and keeps the crash-recovery list "backup.dat".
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

#include <functional>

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
};

// Limits past which a project file is refused as hostile or broken.
struct VProjectReadLimits
{
    qint64 maxFileBytes = qint64(1) << 30;  // 1 GiB
    int maxDepth = 128;
    int maxAttributes = 10000;  // of one element
    qint64 maxElements = 20000000;
};

class VProjectManager : public QObject
{
    Q_OBJECT
public:
    // Created on first use (on the main thread) and living until exit.
    static VProjectManager* instance();
    ~VProjectManager() override;

    void setServices(VProjectManagerServices services);
    VProjectManagerServices services() const;

    // ---- identity and paths ----
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid) { m_guid = guid; }
    QString projectPath() const { return m_projectPath; }
    QString backupPath() const { return m_backupPath; }
    // Stores the path and names its automatic backup copy: the folder of
    // setting AutoBackupPath (made when missing), "/", a new guid in braces,
    // the file name with its extension, ".orv". Empty clears both.
    void setProjectPath(const QString& path);
    // The packs last written to the project path and to the backup path.
    VDataPack lastSavedPack() const { return m_lastSavedPack; }
    VDataPack lastBackupPack() const { return m_lastBackupPack; }
    void setLastSavedPack(const VDataPack& pack) { m_lastSavedPack = pack; }

    // The preplan thumbnails that travel in the companion file, by resource id.
    QMap<QString, QImage>& thumbnailMap() { return m_thumbnails; }

    // ---- the project pack ----
    // The root "Project" with its attributes and its seven children. all is
    // false for saves and backups, true for a synchronisation to the peers.
    VDataPack buildProjectPack(bool all);
    // The items' serialization map (bus 1626) as the Base64 text of "data".
    QString gatherSerialization();
    // Decodes "data" of a "Serialization" node and hands the map to the items
    // (bus 1627). A damaged map is handed over empty.
    void applySerialization(const VDataPack& node);
    // Hand child 0 ("MonitorLayout" itself) and child 4 of a loaded pack to
    // their owners.
    void loadMonitorLayout(const VDataPack& layout, bool startup);
    void loadScheduledTasks(const VDataPack& tasks);
    static QByteArray encodeVariantMap(const QMap<QString, QVariant>& map);
    // False (and an emptied map) when the bytes do not hold a whole map.
    static bool decodeVariantMap(const QByteArray& bytes, QMap<QString, QVariant>& map);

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

private:
    VProjectManager();

    VProjectManagerServices m_services;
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
