#pragma once
// Every project file is opened through the upgrade: it reads the file, checks
// which product wrote it, loads it with the loader of the step whose version
// equals the file's "project_version" (the loader also reads the preplan
// thumbnails from the companion file) and then runs the upgrade of every later
// step, so that the pack handed on always has the current layout.
//
// The upgrade only reads: neither the project file nor its companion is ever
// written here, and a refused file leaves no half-loaded data behind (the
// result is null and the next load starts from fresh data).

#include "core/datapack.h"
#include "core/instance.h"
#include "core/questionservice.h"
#include "core/version.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QIODevice;

// The result of loading a project file: its pack and the preplan thumbnails.
struct VProjectData
{
    VDataPack project;
    QMap<QString, QImage> thumbnails;
};

struct VProjectUpgradeStep
{
    VVersion version;
    QString caption;  // what the step changes (not shown)
    std::function<bool(const QString& path)> load;
    std::function<void()> upgrade;  // empty: the step changes nothing
};

class VProjectUpgrade : public QObject, public Instance<VProjectUpgrade>
{
    Q_OBJECT
    friend class Instance<VProjectUpgrade>;

public:
    // The kinds of the operator's boxes while a file is opened; they are
    // asked through the question service (core/questionservice.h).
    enum BoxKind { QuestionBox = VQuestion::Question, WarningBox = VQuestion::Warning };

    // Images named by an upgrade step are checked before they are decoded.
    static constexpr qint64 kMaxImageFileBytes = 64ll << 20;
    static constexpr qint64 kMaxCompanionBytes = 512ll << 20;
    static constexpr int kMaxImageSide = 8192;
    static constexpr qint64 kMaxImagePixels = 8192ll * 4096;
    // All thumbnails of one companion together, decoded (4 bytes a pixel).
    static constexpr qint64 kMaxThumbnailBytes = 256ll << 20;

    // Null when the file is refused or the operator declines; the operator
    // has then been told why.
    std::shared_ptr<VProjectData> loadAndUpgrade(const QString& path);
    // The version of the last step: the "project_version" of every saved file.
    VVersion newestVersion() const;

    const QVector<VProjectUpgradeStep>& steps() const { return m_steps; }
    std::shared_ptr<VProjectData> currentData() const { return m_data; }
    // Starts the step functions on the given data (a load starts on new data).
    void setCurrentData(std::shared_ptr<VProjectData> data);

    // Loaders: check the root's child count, then read the companion file.
    bool loadV23(const QString& path);
    bool loadV25(const QString& path);
    bool loadV28(const QString& path);
    // Upgrades of the current data from the previous step's layout.
    void upgradeV24();
    void upgradeV26();
    void upgradeV27();
    void upgradeV28();
    void upgradeV29();

    // Reads a thumbnail map in the companion's stream form: count, then key
    // and image pairs. Every image header is checked before it is decoded;
    // a stream error, an unreadable image or one beyond the limits empties the
    // map and ends the reading (false).
    static bool readThumbnails(QIODevice* device, QMap<QString, QImage>& map);
    // Loads an image file when it is a regular file within the size limits
    // and its header gives dimensions within the limits; else a null image.
    static QImage loadImageChecked(const QString& path);

private:
    VProjectUpgrade();

    bool loadWithCompanion(const QString& path, int children, const QString& suffix);
    // Logs the box, then asks the operator; returns the button chosen.
    int ask(BoxKind kind, const QString& title, const QString& text, int buttons, int defaultButton);
    void refuseIncomplete(const QString& path);

    QVector<VProjectUpgradeStep> m_steps;
    std::shared_ptr<VProjectData> m_data;
};
