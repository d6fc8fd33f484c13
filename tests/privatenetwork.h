#pragma once
// Two machines on one computer: the running test case is started again inside
// a new user and network namespace (this machine), which holds a second
// network namespace for the other machine; a veth pair joins the two. Inside,
// the case finds itself by the environment variable it named, and the other
// machine's namespace by the process id in the second variable (enter it with
// nsenter -t <pid> -n; end that process when the case ends).

#include "platform/machineload.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace privatenetwork {

struct Layout
{
    QStringList localAddresses;  // this machine's, on /24
    QStringList peerAddresses;   // the other machine's, on /24
    bool multicast = false;      // routes 224.0.0.0/4 over the link on both sides
};

// Runs the case given by filter (gtest's --gtest_filter) in the private
// network and reports its outcome as this case's; it may take timeoutMs on a
// quiet machine, longer on a loaded one. A machine that cannot make the
// namespaces skips the case and says why.
inline void runCase(const char* insideVariable, const char* peerVariable, const Layout& layout,
                    const QString& filter, int timeoutMs)
{
    QStringList tools;
    for (const char* tool : {"unshare", "nsenter", "ip"}) {
        const QString path =
            QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (path.isEmpty())
            GTEST_SKIP() << tool << " is needed for the private networks (util-linux, iproute2)";
        tools << path;
    }
    QString local;
    for (const QString& address : layout.localAddresses)
        local += QStringLiteral("$IP addr add %1/24 dev vethA\n").arg(address);
    QString peer;
    for (const QString& address : layout.peerAddresses)
        peer += QStringLiteral(" && $IP addr add %1/24 dev vethB").arg(address);
    const QString localRoute = layout.multicast ? QStringLiteral("$IP route add 224.0.0.0/4 dev vethA\n") : QString();
    const QString peerRoute = layout.multicast ? QStringLiteral(" && $IP route add 224.0.0.0/4 dev vethB") : QString();

    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(env);
    const QString script = QStringLiteral(R"(set -e
UNSHARE=%1; NSENTER=%2; IP=%3
$IP link set lo up
pidfile=$(mktemp)
$UNSHARE -n sh -c "echo \$\$ > $pidfile; exec sleep 600" </dev/null >/dev/null 2>&1 &
while [ ! -s "$pidfile" ]; do sleep 0.05; done
peer=$(cat "$pidfile"); rm -f "$pidfile"
$IP link add vethA type veth peer name vethB netns "$peer"
%4$IP link set vethA up
%5$NSENTER -t "$peer" -n sh -c "$IP link set lo up%6 && $IP link set vethB up%7"
export %8=$peer
exec "$0" --gtest_filter=%9
)")
                               .arg(tools[0], tools[1], tools[2], local, localRoute, peer, peerRoute,
                                    QString::fromLatin1(peerVariable), filter);
    inner.start(tools[0], {"-rn", "sh", "-c", script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(inner.waitForStarted(30000));
    ASSERT_TRUE(inner.waitForFinished(OstPlatform::MachineLoad::stretchedMs(timeoutMs)))
        << "the case in the private network did not end";
    const QString output = QString::fromUtf8(inner.readAll());
    if (inner.exitCode() != 0 && !output.contains(QLatin1String("[ RUN      ]")))
        GTEST_SKIP() << "no private network namespaces here: " << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace privatenetwork
