/*
 * Keeps the recent-projects list in memory and mirrors it to a settings file. The one shared
 * object reads the file when it is first requested, sorts the entries by their time text and cuts
 * the list to kMaxProjects. Adding, removing or deleting an entry changes the vector first and
 * then rewrites the file through save(). Readers get copies, so an index or a copied list is
 * outdated once the list changes. Deleting also touches the disk, and its checks decide which
 * files may go.
 */
#include "core/configloader.h"

#include "core/registrations/startuptables.h"

#include "platform/inifile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// MM is the month and mm the minute; hh runs from 00 to 23 because the format has no AM/PM marker.
// Text in another form still loads but sorts last.
constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

constexpr char kProjectSuffix[] = "orv";
constexpr char kSidecarSuffix[] = "vdat";

// An existing regular file (not a link, folder, device or pipe) with the suffix.
bool isOwnFile(const QString& path, const char* suffix)
{
    // isFile() follows links and is true for a link to a file, so links need their own test.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && !info.isSymLink() &&
           info.suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

}  // namespace

VConfigLoader* VConfigLoader::instance()
{
    static std::once_flag once;
    static VConfigLoader* loader = nullptr;
    std::call_once(once, [] { loader = new VConfigLoader; });
    return loader;
}

VConfigLoader::VConfigLoader()
{
    load();
}

int VConfigLoader::count() const
{
    return int(m_projects.size());
}

void VConfigLoader::project(int index, QString& name, QString& path, QString& cover, QString& time) const
{
    if (index < 0 || index >= count())
        return;
    const RecentProject& p = m_projects[size_t(index)];
    name = p.name;
    path = p.path;
    cover = p.cover;
    time = p.time;
}

void VConfigLoader::projects(std::vector<RecentProject>& out) const
{
    out = m_projects;
}

void VConfigLoader::addProject(const RecentProject& entry)
{
    // Without this removal a reopened project would be listed twice. The front position lasts only
    // until the next load(), which orders by time, so the entry must carry its time of use.
    auto it = std::find_if(m_projects.begin(), m_projects.end(),
                           [&](const RecentProject& p) { return p.path == entry.path; });
    if (it != m_projects.end())
        m_projects.erase(it);
    m_projects.insert(m_projects.begin(), entry);
    save();
}

void VConfigLoader::removeProject(const QString& path)
{
    auto it = std::find_if(m_projects.begin(), m_projects.end(),
                           [&](const RecentProject& p) { return p.path == path; });
    if (it != m_projects.end())
        m_projects.erase(it);
    save();
}

QString VConfigLoader::sidecarPath(const QString& projectPath)
{
    const QFileInfo info(projectPath);
    const QString fileName = info.fileName();
    const int dot = fileName.lastIndexOf('.');
    if (fileName.isEmpty() || dot < 0)
        return {};
    // For "D:/a/show.orv" the sizes are 13 and 8 and the dot is at 4, so left(10) keeps
    // "D:/a/show." and the suffix follows.
    return projectPath.left(projectPath.size() - fileName.size() + dot + 1) + kSidecarSuffix;
}

QString VConfigLoader::storagePath()
{
    // GenericConfigLocation carries no application name, so the product folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" + kProductNameAndEdition +
           "/Projects.conf";
}

void VConfigLoader::deleteProject(int index)
{
    if (index < 0 || index >= count())
        return;
    // A copy, since the entry is erased below.
    const QString path = m_projects[size_t(index)].path;
    // The list file is outside input: only a project file and its own
    // companion are ever deleted through it, and only inside the folder the
    // entry names once links and "." or ".." are resolved.
    if (!isOwnFile(path, kProjectSuffix)) {
        qWarning("recent projects: %s is not a project file; nothing deleted", qPrintable(path));
    } else if (!QFileInfo(path).isAbsolute() || QDir::cleanPath(path) != path) {
        qWarning("recent projects: %s is no plain absolute path; nothing deleted", qPrintable(path));
    } else {
        // Both sides are resolved before they are compared, so a project reached through a linked
        // folder still matches.
        const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        if (folder.isEmpty() || QFileInfo(resolved).absolutePath() != folder) {
            qWarning("recent projects: %s resolves outside its folder; nothing deleted", qPrintable(path));
        } else {
            QFile::remove(resolved);
            const QString sidecar = sidecarPath(path);
            const QString resolvedSidecar = QFileInfo(sidecar).canonicalFilePath();
            if (isOwnFile(sidecar, kSidecarSuffix) && QFileInfo(resolvedSidecar).absolutePath() == folder)
                QFile::remove(resolvedSidecar);
        }
    }
    // The entry goes even when a check above refused to delete the file.
    m_projects.erase(m_projects.begin() + index);
    save();
}

bool VConfigLoader::load()
{
    m_projects.clear();
    OstPlatform::IniFile store;
    store.load(storagePath());
    for (const QString& group : store.sections()) {
        // A missing key becomes an empty string, so an incomplete group still yields an entry.
        auto text = [&](const char* key) { return store.value(group, key).value_or(QVariant()).toString(); };
        m_projects.push_back({text("name"), text("path"), text("cover"), text("time")});
    }
    // Newest first; a time that does not parse sorts after every valid one.
    // Each time is parsed once.
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(m_projects.size());
    for (size_t i = 0; i < m_projects.size(); ++i) {
        const QDateTime t = QDateTime::fromString(m_projects[i].time, kTimeFormat);
        // The lowest possible key puts unparsable times last in the descending sort.
        keys.emplace_back(t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
    }
    // Stable, so entries with equal times keep the order in which they were read.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<RecentProject> sorted;
    sorted.reserve(std::min(keys.size(), size_t(kMaxProjects)));
    for (size_t i = 0; i < keys.size() && i < size_t(kMaxProjects); ++i)
        sorted.push_back(std::move(m_projects[keys[i].second]));
    m_projects = std::move(sorted);
    return true;
}

bool VConfigLoader::save()
{
    if (m_projects.size() > size_t(kMaxProjects))
        m_projects.resize(size_t(kMaxProjects));
    OstPlatform::IniFile store;
    for (size_t i = 0; i < m_projects.size(); ++i) {
        const RecentProject& p = m_projects[i];
        if (!QFileInfo(p.path).isFile())
            continue;
        // Skipped entries leave gaps: if the second of three files is missing, the groups are
        // "project 0" and "project 2".
        const QString group = QString("project %1").arg(i);
        store.setValue(group, "name", p.name);
        store.setValue(group, "path", p.path);
        store.setValue(group, "cover", p.cover);
        store.setValue(group, "time", p.time);
    }
    const QString file = storagePath();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !store.save(file))
        qWarning("recent projects: could not write %s", qPrintable(file));
    return true;
}
