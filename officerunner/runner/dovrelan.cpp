#include "officerunner/runner/dovrelan.h"

#include "core/invoker.h"
#include "officerunner/runner/runnerfolder.h"
#include "officerunner/runner/runnerlog.h"
#include "platform/officeconvert.h"

#include <QCoreApplication>
#include <QtEndian>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace {


bool isCaptureKind(int kind)
{
    return kind == OfficeKindPptCapture || kind == OfficeKindPptSharedCapture;
}

}  // namespace

Dovrelan::Dovrelan(const DovrelanOptions& options, QObject* parent) : QObject(parent), m_options(options)
{
    m_socket = new QLocalSocket(this);
    VThreadHelper::instance()->start(QThread::InheritPriority);
    InvokerHelper::instance()->enable();

    connect(m_socket, &QLocalSocket::connected, this, &Dovrelan::onConnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &Dovrelan::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &Dovrelan::quitLater);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // Without a connection nothing can reach the runner: end at once
        // rather than wait for the watchdog.
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            writeRunnerLog(QStringLiteral("连接服务器失败:%1").arg(m_socket->errorString()));
            quitLater();
        }
    });
    m_socket->connectToServer(m_options.serverName, QIODevice::ReadWrite);
    restartWatchdog();
}

Dovrelan::~Dovrelan()
{
    // Finish actions of every converter, newest first, on the worker thread
    // where their objects were made; bounded.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QList<VOfficeConverterBase*> converters;
    for (int i = m_converters.size() - 1; i >= 0; --i) {
        if (m_converters.at(i))
            converters.append(m_converters.at(i).data());
    }
    VThreadHelper::instance()->invokeAndWait(
        [converters, finished] {
            writeRunnerLog(QStringLiteral("准备收尾工作"));
            for (VOfficeConverterBase* converter : converters)
                converter->finish();
            finished->store(true);
        },
        static_cast<std::uint32_t>(m_options.finishWaitMs));

    if (!finished->load())
        writeRunnerLog(QStringLiteral("收尾工作超时"));
    m_converters.clear();

    // A conversion may still be inside its convert (the finish step can run in
    // the event loop the conversion waits in): the converters are deleted only
    // once the worker has stopped, else left to the end of the process.
    VThreadHelper* worker = VThreadHelper::instance();
    worker->quit();
    if (worker->wait(static_cast<unsigned long>(m_options.finishWaitMs))) {
        qDeleteAll(converters);
    } else {
        writeRunnerLog(QStringLiteral("工作线程未能结束"));
        for (VOfficeConverterBase* converter : converters)
            converter->setParent(nullptr);
    }
    InvokerHelper::instance()->disable();
    writeRunnerLog(QStringLiteral("Dovrelan运行结束!"));

    // Replies still on their way to the server get a bounded moment.
    QMutexLocker guard(&m_lock);
    if (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(1000);
    m_socket->disconnect(this);
    m_socket->abort();
}

void Dovrelan::quitLater()
{
    // Safe from any thread: the main loop ends after the events already queued
    // (replies on their way included).
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

void Dovrelan::onConnected()
{
    OfficeHello hello;
    hello.token = m_options.token;
    hello.pid = QCoreApplication::applicationPid();
    writeFrame(hello.encode());
}

void Dovrelan::restartWatchdog()
{
    delete m_watchdog;
    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, [] {
        writeRunnerLog(tr("检测不到心跳，终止程序!"));
        quitLater();
    });
    m_watchdog->start(m_options.watchdogMs);
}

void Dovrelan::onReadyRead()
{
    {
        QMutexLocker guard(&m_lock);
        if (!m_reader.append(m_socket->readAll())) {
            // A peer that sends more than the buffer holds without ending a
            // frame is not the office server.
            writeRunnerLog(QStringLiteral("接收缓冲区溢出，终止程序!"));
            quitLater();
            return;
        }
    }
    while (std::optional<QByteArray> text = m_reader.takeFrameText()) {
        if (text->isEmpty()) {
            // A heartbeat, alone or glued to a frame.
            restartWatchdog();
            continue;
        }
        std::optional<OfficeMessage> message;
        qint32 type = 0;
        if (std::optional<QByteArray> blob = OfficeProtocol::decodeFrameText(*text)) {
            message = OfficeMessage::decode(*blob);
            // The type as sent, also for a message that is not one of ours.
            if (blob->size() >= 4)
                type = qFromBigEndian<qint32>(blob->constData());
        }
        writeRunnerLog(QStringLiteral("msgType:%1").arg(type));
        if (message)
            dispatch(*message);
    }
}

void Dovrelan::dispatch(const OfficeMessage& message)
{
    const auto type = static_cast<OfficeMessageType>(message.type);
    if (type == OfficeMessageType::Open) {
        open(message);
        return;
    }
    VOfficeConverterBase* converter = m_converter.data();
    switch (type) {
    case OfficeMessageType::Previous:
    case OfficeMessageType::Next:
    case OfficeMessageType::GotoPage:
        if (converter) {
            const QVariant value = type == OfficeMessageType::GotoPage ? QVariant(message.page) : QVariant();
            VThreadHelper::instance()->post([converter, type = message.type, key = message.key, value] {
                converter->command(type, key, value);
            });
        }
        break;
    case OfficeMessageType::Close:
        // The server is done with this runner; with nothing open the runner ends too.
        if (converter)
            converter->close(message.key);
        else
            quitLater();
        break;
    case OfficeMessageType::Shown:
    case OfficeMessageType::Hidden:
        if (converter)
            converter->command(message.type, message.key, QVariant());
        break;
    default:
        break;
    }
}

void Dovrelan::open(const OfficeMessage& message)
{
    // The shared capture runner takes every further slide show into the
    // converter that runs the first one; commands and closes reach each by
    // its key there.
    if (message.kind == OfficeKindPptSharedCapture && m_converter &&
        m_converter->metaObject()->indexOfMethod("addDocument(QString,QString)") >= 0) {
        // The show replies for itself, failures included.
        QMetaObject::invokeMethod(m_converter.data(), "addDocument", Qt::DirectConnection,
                                  Q_ARG(QString, message.path), Q_ARG(QString, message.argument));
        return;
    }
    VOfficeConverterBase* converter = createConverter(message.kind, message.path, message.argument, this);
    m_converter = converter;
    m_converters.append(converter);
    // A capture's reply carries its capture key, failures included: the
    // server tells its requests apart by it.
    const QString replyKey =
        isCaptureKind(message.kind) ? VOfficeOpenRequest::parse(message.kind, message.path, message.argument).target
                                    : QString();
    // Each conversion step works on the converter of its own open message; the
    // converters live until the ending, which waits for the worker.
    VThreadHelper::instance()->post([this, converter, replyKey, kind = message.kind] {
        bool ok = false;
        try {
            ok = converter->convert();
        } catch (const std::exception& error) {
            replyFailure(converter, tr("转换失败:%1").arg(QString::fromLocal8Bit(error.what())), replyKey);
        } catch (...) {
            replyFailure(converter, tr("转换失败"), replyKey);
        }
        // A conversion ends the runner, and so does the one show of a runner
        // of its own that failed. The shared capture runner ends on the close
        // of its last show, a failed one's included: the server may have sent
        // it the next show already.
        if (kind == OfficeKindPptSharedCapture)
            return;
        if (!isCaptureKind(kind) || !ok)
            quitLater();
    });
}

bool Dovrelan::sendReply(qint32 code, const QString& key, const QString& reason)
{
    writeRunnerLog(QStringLiteral("回复 key:%1 code:%2 reason:%3").arg(key).arg(code).arg(reason));
    OfficeReply reply;
    reply.key = key;
    reply.code = code;
    reply.reason = reason;
    const QByteArray blob = reply.encode();
    // The socket belongs to the main thread; a reply from the worker is
    // written there, ahead of a quit the worker asks for afterwards.
    if (QThread::currentThread() == thread())
        writeFrame(blob);
    else
        InvokerHelper::instance()->invoke([this, blob] { writeFrame(blob); });
    return code == 0;
}

void Dovrelan::writeFrame(const QByteArray& blob)
{
    QMutexLocker guard(&m_lock);
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(OfficeProtocol::frame(blob));
    m_socket->flush();
}

int runnerMain(int argc, char** argv)
{
    // What the runner and its office suites write is their user's alone.
    ::umask(077);
    // The runner shows nothing; its pictures are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::optional<OfficeRunnerArguments> arguments = OfficeRunnerArguments::fromList(app.arguments().mid(1));
    if (!arguments) {
        std::fprintf(stderr, "usage: dovrelan <server name> <log folder> <token>\n");
        return 2;
    }

    RunnerLog log;
    initRunnerLog(log, arguments->logFolder);

    // The office suite's folders (profiles, pipes, exports, the X servers'
    // authority files) lie in the runner's private folder, which goes with
    // it. TMPDIR stays: the frame blocks' keys are made in the system's
    // temporary folder, where the main program looks for them.
    VRunnerFolder folder;
    if (!folder.error().isEmpty())
        writeRunnerLog(folder.error());
    if (!folder.path().isEmpty()) {
        OstPlatform::setOfficeTemporaryFolder(folder.path());
        writeRunnerLog(QStringLiteral("私有目录:%1").arg(folder.path()));
    }

    DovrelanOptions options;
    options.serverName = arguments->serverName;
    options.token = arguments->token;
    // Tests shorten the heartbeat watch.
    bool ok = false;
    const int watchdogMs = qEnvironmentVariableIntValue("OST_DOVRELAN_WATCHDOG_MS", &ok);
    if (ok && watchdogMs > 0)
        options.watchdogMs = watchdogMs;

    auto runner = std::make_unique<Dovrelan>(options);
    const int result = app.exec();
    runner.reset();
    if (!VThreadHelper::instance()->isFinished() && VThreadHelper::instance()->isRunning()) {
        // The worker is stuck inside a converter: end without waiting for it.
        folder.remove();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return result;
}
