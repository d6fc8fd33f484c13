#pragma once
// The runner's private folder. The office suite's folders lie in it
// (OstPlatform::officeTemporaryFolder()): its profiles, pipes and exports,
// the X servers' authority files. It is made at the runner's start
// (0700) below the user's folder of runner folders in the system's temporary
// folder ("ostoffice-<uid>", the user's alone), held while the runner lives
// (an exclusive lock on its "lock" file) and removed at the runner's end.
//
// A runner that was killed leaves its folder: the next runner's start
// removes every folder there whose lock nobody holds. It also removes the
// pipe files that office suites started by earlier runners put straight into
// the temporary folders ("OSL_PIPE_<uid>_ostoffice…") and left when they were
// killed: those of this user that nobody listens on any more.

#include <QString>

class VRunnerFolder
{
public:
    // Makes the folder (and removes what earlier runs left); path() is empty
    // when it could not be made, error() says why.
    VRunnerFolder();
    // Removes the folder.
    ~VRunnerFolder();
    VRunnerFolder(const VRunnerFolder&) = delete;
    VRunnerFolder& operator=(const VRunnerFolder&) = delete;

    QString path() const { return m_path; }
    QString error() const { return m_error; }
    // Removes the folder now (also before a hasty exit); later calls do nothing.
    void remove();

    // The user's folder of runner folders.
    static QString baseFolder();
    // Removes the folders of runners that are gone, and the pipe files of
    // their suites; how many of each were removed.
    struct Leftovers
    {
        int folders = 0;
        int pipes = 0;
    };
    static Leftovers removeLeftovers(const QString& base);

private:
    QString m_path;
    QString m_error;
    int m_lock = -1;
};
