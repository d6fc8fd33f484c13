#pragma once
// A socat pty pair and a Python peer on its far end, for the serial tests.
// PtyPair makes two linked ptys in a fresh temporary folder (one end for the
// program, one for the peer); SerialPeer runs serialpeer.py on "b" and asks it
// one line at a time, keeping this thread's event loop running meanwhile, so
// the controller under test reads and answers on its own.

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class PtyPair
{
public:
    PtyPair()
    {
        m_socat.setProgram(QStringLiteral("socat"));
        m_socat.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                              QStringLiteral("pty,raw,echo=0,link=%1").arg(programEnd()),
                              QStringLiteral("pty,raw,echo=0,link=%1").arg(peerEnd())});
        m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socat.start();
        m_ready = m_socat.waitForStarted(30000) && QTest::qWaitFor(
                                                        [this] {
                                                            return QFileInfo::exists(programEnd()) &&
                                                                   QFileInfo::exists(peerEnd());
                                                        },
                                                        30000);
    }
    ~PtyPair()
    {
        m_socat.terminate();
        if (!m_socat.waitForFinished(10000))
            m_socat.kill();
        m_socat.waitForFinished(10000);
    }
    bool ready() const { return m_ready && m_dir.isValid(); }
    // Named after the unique folder: the serial port's lock file is named
    // after the last part of the path alone.
    QString programEnd() const { return m_dir.filePath(QFileInfo(m_dir.path()).fileName() + QStringLiteral("-a")); }
    QString peerEnd() const { return m_dir.filePath(QFileInfo(m_dir.path()).fileName() + QStringLiteral("-b")); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ready = false;
};

class SerialPeer
{
public:
    explicit SerialPeer(const QString& pty)
    {
        m_python.setProgram(QStringLiteral("python3"));
        m_python.setArguments({QStringLiteral(OST_SERIAL_PEER_SCRIPT), pty});
        m_python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_python.start();
        m_ready = m_python.waitForStarted(30000) && answer() == "ready";
    }
    ~SerialPeer()
    {
        m_python.write("quit\n");
        if (!m_python.waitForFinished(10000))
            m_python.kill();
        m_python.waitForFinished(10000);
    }
    bool ready() const { return m_ready; }

    // Writes the bytes; true once they are on the line.
    bool send(const QByteArray& bytes) { return ask("send " + bytes.toHex()).startsWith("sent"); }
    // Up to count bytes, or what came within seconds.
    QByteArray read(int count, double seconds = 5)
    {
        return reply(ask("read " + QByteArray::number(count) + ' ' + QByteArray::number(seconds)));
    }
    // Everything that comes within seconds.
    QByteArray drain(double seconds) { return reply(ask("drain " + QByteArray::number(seconds))); }
    // Any command of the peer; its answer line, empty when none came in time.
    QByteArray command(const QByteArray& line, int waitMs = 60000)
    {
        m_python.write(line + '\n');
        return answer(waitMs);
    }

private:
    static QByteArray reply(const QByteArray& line)
    {
        return line.startsWith("got") ? QByteArray::fromHex(line.mid(3).trimmed()) : QByteArray();
    }
    QByteArray ask(const QByteArray& line)
    {
        m_python.write(line + '\n');
        return answer();
    }
    QByteArray answer(int waitMs = 60000)
    {
        if (!QTest::qWaitFor([this] { return m_python.canReadLine(); }, waitMs))
            return QByteArray();
        return m_python.readLine().trimmed();
    }

    QProcess m_python;
    bool m_ready = false;
};
