#pragma once
// Who may read what the program writes. The program's own files (its data
// folder with the page pictures, thumbnails, caches and logs, its settings,
// crash dumps) are the user's alone: from start-up on, the process's file
// creation mask is 077, so every file and folder it makes, whoever writes it
// (the toolkit, glog, FFmpeg, the helper programs it starts), is 0600 / 0700.
// What the operator saves elsewhere (a project, an export, a produced video)
// is given the permissions the user's other programs give, from the mask the
// program was started with; so are the programs started for the operator
// (the file manager, a browser, an installer).

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace OstPlatform {

// Sets the mask to 077, remembering the one the program was started with
// (the first call's; later calls keep it).
void keepNewFilesPrivate();
// The mask the program was started with (the current one before keepNewFilesPrivate).
mode_t startMask();
// 0666 and 0777 less the start mask: what a file and a folder the operator
// saves get.
mode_t usualFileMode();
mode_t usualFolderMode();
// Gives an existing file or folder the usual mode of its kind (a link is not
// followed); false when it could not.
bool giveUsualMode(const QString& path);
// Makes the folder with its missing parents, each folder it makes with the
// usual mode; false when the folder does not exist afterwards.
bool makeUsualFolders(const QString& path);
// A folder's existing tree made the user's alone: folders 0700, files 0600
// (links are not followed, nothing else is touched). False when some entry
// could not be changed.
bool makeTreePrivate(const QString& folder);
// Starts a program detached from this one (platform/childprocess.h), with the
// start mask, so that what it writes for the operator is as the operator's
// other programs write it; false with the reason when it could not run.
bool startDetachedWithUsualMask(const QString& program, const QStringList& arguments, QString* error = nullptr);

}  // namespace OstPlatform
