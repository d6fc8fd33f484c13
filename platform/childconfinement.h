#pragma once
// A child process kept apart from what it has no business with, for a
// program that reads untrusted files (the office suite reading an outsider's
// document): the child gets a network of its own with nothing in it (a new
// network namespace whose loopback is down), so no address of this machine
// or of its network can be reached; the system's temporary folders ("/tmp",
// "/var/tmp") are read-only to it, all but the folders it is given to write
// (a mount namespace of its own); and what it creates is readable by its
// user alone (umask 077). Its files elsewhere stay as they are: it reads the
// document wherever it lies.
//
// An unprivileged user gets the two namespaces inside a user namespace of
// its own that maps only the user to itself; root needs none. The work is
// done in the forked child before it runs the program: the plan is made
// beforehand, and enter() uses only system calls.
//
// The office suite, confined, puts its named pipes into the folder named by
// OSL_SOCKET_PATH once it cannot write "/tmp" and "/var/tmp", so they go with
// that folder (OfficeConfinementEnvironment).

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace OstPlatform {

class ChildConfinement
{
public:
    // The plan for a child that may write only into writable (existing
    // folders, also below the temporary ones); nothing, with the reason,
    // when a folder does not exist.
    static std::optional<ChildConfinement> prepare(const QStringList& writable, QString* error = nullptr);

    // In the forked child, before the program runs: enters the confinement.
    // 0 when it holds, otherwise the error number, with step naming what
    // failed. Uses system calls only (async-signal-safe).
    int enter(const char** step) const noexcept;

    const std::vector<std::string>& writableFolders() const { return m_writable; }

private:
    bool m_userNamespace = false;
    std::string m_uidMap;
    std::string m_gidMap;
    std::vector<std::string> m_readOnly;
    std::vector<std::string> m_writable;
};

// The environment entries the office suite and its bridge take in a
// confinement: OSL_SOCKET_PATH (where the suite's pipes go) and TMPDIR (its
// temporary files), both socketFolder, which must be among the writable ones.
QStringList officeConfinementEnvironment(const QString& socketFolder);

// How long a path a local socket may have (sun_path, less its terminating 0).
inline constexpr int kMaxSocketPath = 107;

}  // namespace OstPlatform
