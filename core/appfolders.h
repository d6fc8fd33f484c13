#pragma once
// Where the program's files go and how it meets its surroundings: the
// per-user folders, the translation files of a language, the display
// topology and switch, the project named on the command line and the
// branding lookup.

#include <QObject>
#include <QString>
#include <QStringList>

// Folders; each is created with its missing parents when it does not exist
// (a folder that cannot be created is still returned). Built with "/".
QString appDataPath();      // per-user application data of the application
QString documentsPath();    // the user's documents
QString dumpDir();          // appDataPath + "/dump"
QString logDir();           // appDataPath + "/Log"
QString mediaCacheDir();    // appDataPath + "/mediaCache"
QString pictureCacheDir();  // appDataPath + "/KVPic"
QString backupDir();        // appDataPath + "/backup"
QString appDirPath();       // folder of the running executable; creates nothing

// True when path names appDataPath itself or lies inside it.
bool isInsideAppData(const QString& path);

// The program's own data is the user's alone (see platform/filemodes.h):
// makes appDataPath's folders 0700 and its files 0600 where an earlier run
// left them readable by others; false when some entry could not be changed.
bool makeAppDataPrivate();
// A file or folder the operator saves outside the program's data (a
// project, an export, a produced video) gets the permissions the user's
// other programs give; inside it, it stays the user's alone. False when the
// mode could not be set.
bool giveOperatorsMode(const QString& path);
// Makes a folder the operator asked for, with its missing parents, as
// giveOperatorsMode says; false when it does not exist afterwards.
bool makeOperatorsFolders(const QString& path);

// True when folder is an existing folder in which files can be made (tried
// with a real file, since the permission bits do not tell for every file
// system and user).
bool folderTakesFiles(const QString& folder);

// Translation files of a language index (0 Chinese, 1 English); empty for others.
QStringList loadTranslations(int languageIndex);

// Name of a language index; empty for an index without a name.
QString languageName(int index);

// The current display topology: 1 one display, 2 cloned, 4 extended; 0 when
// it cannot be told.
int currentDisplayTopology();

// Switches the displays ("/clone", "/extend"); after a successful switch keeps
// processing events for 3 s. False when the switch could not be run.
bool runDisplaySwitch(const QString& parameters);

// Posts a project file named as argument 1 (bus message 1154). Empty list:
// the process's own arguments. False when there is no argument 1.
bool openProjectFromArguments(QStringList arguments = {});

// Branding lookup: answers every name with an empty text, so callers keep
// their built-in texts and pictures.
class VFileIniManager : public QObject
{
    Q_OBJECT
public:
    static VFileIniManager* instance();
    QString value(const QString& name, int kind) const;

private:
    VFileIniManager() = default;
};
