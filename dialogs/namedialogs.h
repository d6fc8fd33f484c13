#pragma once
// The two small pages that ask for a name: the name and folder of a new
// project (turned into the path of its project file) and the name under
// which the edited program is saved as a program. Neither page touches the
// disk; each hands its answer to the caller through getParam, and the caller
// checks and acts on it.

#include "ui/dialogcontentbase.h"

#include <QString>

class QLineEdit;
class QObject;
class QPushButton;
class QValidator;

// The validator of a name that becomes a file or folder name: while typing it
// refuses the characters \ / : * ? " < > | and a 33rd character.
QValidator* newFileNameValidator(QObject* parent);

// The caller's record that getParam fills; every field starts empty.
struct NameDialogResult
{
    // New project: the folder field's text as entered (not trimmed).
    QString folder;
    // New project: the project file's name ("Vprogram" for an empty name,
    // with the project extension). Program name: the trimmed name.
    QString name;
    // New project: the folder, a separator and the name.
    QString filePath;
};

class VProjectNameDialog : public VDialogContentBase
{
    Q_OBJECT

public:
    VProjectNameDialog();

    // The name field trimmed ("Vprogram" when empty) with the project extension.
    QString fileName() const;
    // The folder the chooser starts in: the default folder, then the last chosen one.
    QString currentFolder() const { return m_currentFolder; }

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* folderEdit() const { return m_folder; }
    QPushButton* chooseButton() const { return m_choose; }

public slots:
    // Lets the operator pick the folder; a pick is remembered as ProjectPath.
    void openPath();
    void getParam(void* record) override;
    // Refuses an empty name or folder with a warning, focusing the field.
    bool onOk() override;

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QString m_currentFolder;
};

class VProgramNameDialog : public VDialogContentBase
{
    Q_OBJECT

public:
    VProgramNameDialog();

    QLineEdit* nameEdit() const { return m_name; }

public slots:
    // An empty name is handed on as it is: the caller refuses it.
    void getParam(void* record) override;

private:
    QLineEdit* m_name = nullptr;
};
