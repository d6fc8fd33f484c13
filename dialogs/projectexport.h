#pragma once
// The project export ("工程打包"): the page that asks for the export's name,
// parent folder and media scope and checks them, and the page that copies the
// project's media into the new export folder under their mirrored names and
// then writes the project file there in its export form, so that the folder
// opens on another machine with every media path pointing at the copies.

#include "dialogs/exportpages.h"

#include <QStringList>

class QComboBox;
class QLineEdit;

// The bytes the project export would copy: the recorded sizes of the items of
// the media groups (every item, or only those in use), whether their files
// exist or not.
qint64 projectExportEstimate(bool allMedia);
// The files the project export copies, in order: the existing files of the
// video, audio, picture and office items of the media groups (every item, or
// only those in use), each picture followed by its reduced copy when that is
// switched on and exists. Two items of one file list it twice.
QStringList projectExportFiles(bool allMedia);

class VExportProject : public VExportFormPage
{
    Q_OBJECT

public:
    explicit VExportProject(QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* scopeBox() const { return m_scope; }
    // The name the page offers: the open project's (without the characters
    // a folder name cannot hold), else "工程".
    static QString defaultName();

public slots:
    // record: an st_ExportParam; its name and path, when given, go into the fields.
    void setData(void* record) override;
    // record: an st_ExportParam: the name, the folder and the media scope.
    void getParam(void* record) override;
    // Refuses an empty name, a missing folder, an existing export, too little
    // free space or a folder that cannot be made, each with its message;
    // otherwise makes the export folder.
    bool onOk() override;

private:
    QLineEdit* m_name = nullptr;
    QComboBox* m_scope = nullptr;
};

class VExportWidget : public VExportRunPage
{
    Q_OBJECT

public:
    explicit VExportWidget(QWidget* parent = nullptr);

public slots:
    // record: an st_ExportParam; lists the files and starts the copy.
    void setData(void* record) override;

protected:
    // Writes the project file in its export form into the export folder.
    void completeExport(QStringList& problems) override;

private:
    QString m_projectFile;
    bool m_allMedia = false;
};
