#include "core/configloader.h"

#include "core/registrations/startuptables.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <mutex>

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

QSettings openStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kProductNameAndEdition, "Projects");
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
    return projectPath.left(projectPath.size() - fileName.size() + dot + 1) + "vdat";
}

void VConfigLoader::deleteProject(int index)
{
    if (index < 0 || index >= count())
        return;
    const QString path = m_projects[size_t(index)].path;
    QFile::remove(path);
    const QString sidecar = sidecarPath(path);
    if (!sidecar.isEmpty())
        QFile::remove(sidecar);
    m_projects.erase(m_projects.begin() + index);
    save();
}

bool VConfigLoader::load()
{
    m_projects.clear();
    QSettings settings = openStore();
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        RecentProject p;
        p.name = settings.value("name").toString();
        p.path = settings.value("path").toString();
        p.cover = settings.value("cover").toString();
        p.time = settings.value("time").toString();
        settings.endGroup();
        m_projects.push_back(p);
    }
    // Newest first; a time that does not parse sorts after every valid one.
    auto key = [](const RecentProject& p) {
        const QDateTime t = QDateTime::fromString(p.time, kTimeFormat);
        return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(m_projects.begin(), m_projects.end(),
                     [&](const RecentProject& a, const RecentProject& b) { return key(a) > key(b); });
    return true;
}

bool VConfigLoader::save()
{
    QSettings settings = openStore();
    settings.clear();
    for (size_t i = 0; i < m_projects.size(); ++i) {
        const RecentProject& p = m_projects[i];
        if (!QFileInfo(p.path).isFile())
            continue;
        settings.beginGroup(QString("project %1").arg(i));
        settings.setValue("name", p.name);
        settings.setValue("path", p.path);
        settings.setValue("cover", p.cover);
        settings.setValue("time", p.time);
        settings.endGroup();
    }
    settings.sync();
    return true;
}
