#pragma once
// The LAN peer wait that the model asks before a change every machine makes
// together (syncing the project to the backup), for tests without a LAN. It
// answers as the installed wait (lanPeerWait) does: true when the time ran
// out before the peers were ready, false when they were ready; with no peer
// and the machine itself ready, false at once. A test scripts time-outs one
// answer at a time. Checked against the installed wait on the same calls in
// tests/network/lanlink_test.cpp.

#include <QList>
#include <QString>
#include <QStringList>

class PeerWaitDouble
{
public:
    QList<bool> timedOut;  // the next answers; ready once used up
    QStringList asked;     // "kind:guids:timeout:checkLocal" of every call, in order

    bool operator()(int kind, const QStringList& guids, int timeoutMs, bool checkLocal)
    {
        asked << QStringLiteral("%1:%2:%3:%4")
                     .arg(kind)
                     .arg(guids.join(QLatin1Char('|')))
                     .arg(timeoutMs)
                     .arg(checkLocal ? 1 : 0);
        return timedOut.isEmpty() ? false : timedOut.takeFirst();
    }
};
