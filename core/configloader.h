#pragma once
// The list of recently used projects, newest first, kept in the per-user
// settings "Ostrevane M7" / "Projects" apart from the settings store. One group
// "project %1" per saved entry, %1 its position in the list when saved.

#include <QObject>
#include <QString>

#include <vector>

struct RecentProject
{
    QString name;   // display name (the project file's name)
    QString path;   // full path of the project file; identifies the entry
    QString cover;  // cover text
    QString time;   // last use, "yyyy-MM-dd hh:mm:ss" local time
};

class VConfigLoader : public QObject
{
    Q_OBJECT
public:
    static VConfigLoader* instance();

    int count() const;
    // Copies the entry's fields; an index outside the list leaves them unchanged.
    void project(int index, QString& name, QString& path, QString& cover, QString& time) const;
    void projects(std::vector<RecentProject>& out) const;

    // Records a use: an entry of the same path (exact case) moves to the front
    // with the new fields. Saves.
    void addProject(const RecentProject& entry);
    // Removes the first entry of the path, if any. Saves in any case.
    void removeProject(const QString& path);
    // Deletes the project file and its ".vdat" sidecar in the same folder, each
    // only when it is an existing regular file with its own suffix, and the
    // entry; then saves. An index outside the list does nothing.
    void deleteProject(int index);

    // Most entries kept; older ones are dropped on load and save.
    static constexpr int kMaxProjects = 100;

    // Re-reads the list, newest first (entries whose time does not parse go
    // last), read as plain text from storagePath().
    bool load();
    // Writes the list; entries whose project file does not exist are left out
    // but stay in memory until the next load.
    bool save();

    // The sidecar of a project file: same folder, the file name's last suffix
    // replaced by "vdat"; empty when the file name has no ".".
    static QString sidecarPath(const QString& projectPath);
    // The file holding the list (the per-user settings file "Projects").
    static QString storagePath();

private:
    VConfigLoader();
    std::vector<RecentProject> m_projects;
};
