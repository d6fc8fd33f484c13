#pragma once
// The export for USB playback ("导出工程"): the page that asks for the folder
// and the playback mode and offers to replace an earlier export, and the page
// that writes the playback file "P_project.json" into the folder "P_project"
// below it and then copies every medium the file refers to beside it, under
// the mirrored names the file gives them. The file is what a separate
// playback device reads: one program per preplan, one window with its own
// play list per file entry of a kind the device plays, and one record per
// medium (usbplaybackfile.cpp).

#include "dialogs/exportpages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

class QComboBox;
class VMediaGroup;
class VMediaItemBase;
struct st_ProgramFileStru;

// The bytes the USB export counts before it starts: the recorded sizes of the
// items in use of the first media group of type 1.
qint64 usbExportEstimate();

class VExportProject2USB : public VExportFormPage
{
    Q_OBJECT

public:
    // The export folder's fixed name.
    static QString exportName() { return QStringLiteral("P_project"); }

    explicit VExportProject2USB(QWidget* parent = nullptr);

    QComboBox* modeBox() const { return m_mode; }

public slots:
    // record: an st_ExportParam; its path, when given, goes into the folder field.
    void setData(void* record) override;
    // record: an st_ExportParam: "P_project", the folder and whether the device copies the media.
    void getParam(void* record) override;
    // Refuses a missing folder; asks before replacing an earlier export and
    // refuses when it cannot be removed whole; refuses too little free space or
    // a folder that cannot be made; otherwise makes the export folder.
    bool onOk() override;

private:
    QComboBox* m_mode = nullptr;
};

class VExportWidget2USB : public VExportRunPage
{
    Q_OBJECT

public:
    // The playback file's name inside the export folder.
    static QString fileName() { return QStringLiteral("P_project.json"); }

    // Takes "version", "volume" and "mute" into the document.
    explicit VExportWidget2USB(QWidget* parent = nullptr);

    // The sources the copy takes, after the playback file was written.
    QStringList copyList() const { return m_copyList; }
    QJsonObject document() const { return m_document; }

    // ---- the playback file (usbplaybackfile.cpp) ----
    // Appends the program records of the group's preplans (sub-groups walked
    // in place), their windows and play lists, and notes the media they use.
    void buildPrograms(VMediaGroup* group);
    // Completes the document with its arrays and the media records, fills the
    // copy list and writes the file; an empty text when it was written, else
    // what went wrong.
    QString writeProjectJson();

    void fileRecord(QJsonArray& files, const st_ProgramFileStru& entry);
    void playlistEntryRecord(QJsonArray& files, const st_ProgramFileStru& entry, VMediaItemBase* media,
                             const QString& mediaId, qint64 playTime);
    void videoRecord(VMediaItemBase* item);
    void audioRecord(VMediaItemBase* item);
    void pictureRecord(VMediaItemBase* item);
    void subtitleRecord(VMediaItemBase* item);
    void digitalClockRecord(VMediaItemBase* item);
    void analogClockRecord(VMediaItemBase* item);

    // The colour as the device reads it: (alpha << 24) | (red << 16) | (green << 8) | blue, signed.
    static qint32 colorValue(const QColor& color);
    // The text size of a subtitle font on a screen of the dots per inch (0: the point size itself).
    static double subtitleTextSize(const QFont& font, double dotsPerInch);

public slots:
    // record: an st_ExportParam; writes the playback file and starts the copy.
    void setData(void* record) override;

private:
    // The path of a medium inside the export folder, as the copy names it.
    static QString jsonMediaPath(const QString& path);
    // The file the copy takes for the item: its reduced copy for a picture
    // that shows one, else its own file.
    static QString copiedFile(VMediaItemBase* item);

    QJsonObject m_document;
    QJsonArray m_programs;
    QJsonArray m_playlists;
    QJsonArray m_medias;
    QStringList m_references;
    QStringList m_copyList;
    QString m_playbackFile;
};
