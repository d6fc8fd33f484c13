/*
 * Runs one office process and one Python bridge process that talk over a randomly named pipe, and
 * exchanges JSON lines with the bridge. start() launches the suite, then the bridge, and waits
 * until the bridge says it is connected; only then can call() send numbered requests, one at a
 * time. While an answer is awaited, waitForLine() also watches the suite and starts it again when
 * it asks for that. kill() sets a flag that nothing here clears, so an ended session cannot be
 * used again.
 */
#include "officerunner/converters/officesession.h"

#include "officebridge_script.h"
#include "platform/childprocess.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace OfficeConversion {

namespace {

using Clock = std::chrono::steady_clock;

// The suite asks its launcher for a new start after it set up a new
// profile; the runner starts the office program itself and does the same.
constexpr int kMaxOfficeStarts = 3;
// An answer of the bridge is one line; a page count or a slide number fits
// in far less.
constexpr int kMaxAnswerBytes = 64 * 1024;
// The longest name the suite gives a pipe of its own in the work folder:
// "OSL_PIPE_<uid>_SingleOfficeIPC_" and a hash of up to 32 digits.
constexpr int kLongestPipeName = 30 + 32;

// The interpreter the suite's Python binding is installed for.
QString pythonProgram()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

QString randomName()
{
    // Two 32-bit numbers, each padded to 8 hex digits, give a name of 25 characters, so that
    // sessions running side by side do not meet on one pipe.
    return QStringLiteral("ostoffice%1%2")
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// The entries the suite and its bridge take in their confinement, in place of
// those of the same names.
void confinedEnvironment(QProcessEnvironment& environment, const QString& socketFolder)
{
    // Only the first "=" divides an entry: "A=b=c" becomes the name "A" with the value "b=c".
    for (const QString& entry : OstPlatform::officeConfinementEnvironment(socketFolder))
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
}

int remainingMs(Clock::time_point deadline)
{
    // The cast drops fractions, so with 0.9 ms left the result is already 0, which callers take as
    // the deadline having passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

QString bridgeError(const std::optional<QJsonObject>& answer, const QString& reason)
{
    if (!answer)
        return reason;
    return answer->value(QStringLiteral("error")).toString() + QStringLiteral(": ") +
           answer->value(QStringLiteral("message")).toString();
}

QString OfficeSession::workFolderTemplate()
{
    // The X's are the part a temporary-folder class such as QTemporaryDir fills in. The name is
    // kept short because start() counts the folder's whole path against the limit for socket
    // paths.
    return OstPlatform::officeTemporaryFolder() + QStringLiteral("/w-XXXXXX");
}

OfficeSession::OfficeSession() = default;

OfficeSession::~OfficeSession()
{
    kill();
}

bool OfficeSession::startOffice(QString* error)
{
    // Counted before anything can fail, so a failed attempt uses up a start as well. The profile
    // is written at the first start only; a restart must find what the suite has set up in it
    // since.
    ++m_officeStarts;
    const QString profile = QDir(m_setup.workFolder).filePath(QStringLiteral("profile"));
    if (m_officeStarts == 1 && !OstPlatform::writeOfficeProfile(profile)) {
        *error = QStringLiteral("cannot prepare the office profile in %1").arg(profile);
        return false;
    }
    QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"),
                          QStringLiteral("--nodefault"),
                          QStringLiteral("--nolockcheck"),
                          QStringLiteral("--nofirststartwizard"),
                          QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipe)};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As the suite's launcher sets it up: its own locale handling, file locks.
    environment.insert(QStringLiteral("LO_SAVE_LC_ALL"), environment.value(QStringLiteral("LC_ALL")));
    // The original value has to be saved by the line above before it is overwritten here.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("SAL_ENABLE_FILE_LOCKING"), QStringLiteral("1"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without a display the suite runs headless and DISPLAY is removed, so it cannot open windows
    // on the runner's own desktop.
    if (m_setup.display.isEmpty()) {
        arguments << QStringLiteral("--headless") << QStringLiteral("--invisible");
        environment.remove(QStringLiteral("DISPLAY"));
    } else {
        environment.insert(QStringLiteral("DISPLAY"), m_setup.display);
        environment.insert(QStringLiteral("XAUTHORITY"), m_setup.authorityFile);
        // Its own X11 windows, drawn without OpenGL or Skia (no GPU here).
        environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gen"));
        environment.insert(QStringLiteral("SAL_DISABLEGL"), QStringLiteral("1"));
        environment.insert(QStringLiteral("SAL_DISABLESKIA"), QStringLiteral("1"));
    }
    OstPlatform::ChildProcess::Options options;
    options.newSession = true;
    // Comes after all the other settings, because insert() replaces entries of the same name and
    // the confinement's values must win, and before the environment is copied into the options.
    confinedEnvironment(environment, m_setup.workFolder);
    options.environment = environment.toStringList();
    options.confinement = &*m_confinement;
    auto office = std::make_unique<OstPlatform::ChildProcess>();
    QString why;
    // Held from the check of m_killed until m_office is set. A kill() from another thread thus
    // either comes first and is seen in the flag, or comes later and finds the process to end.
    std::lock_guard<std::mutex> guard(m_processLock);
    // A kill() that came first leaves nothing to start.
    if (m_killed.load()) {
        *error = QStringLiteral("the office session was ended");
        return false;
    }
    if (!office->start(OstPlatform::officeSuiteProgram(), arguments, options, &why)) {
        *error = QStringLiteral("the office suite could not start: %1").arg(why);
        return false;
    }
    // At a restart this replaces the process object that has already ended.
    m_office = std::move(office);
    return true;
}

bool OfficeSession::start(const Setup& setup, QString* error)
{
    m_setup = setup;
    // Links are resolved so that the confinement, the pipe folder and the length check all use the
    // same real path. The folder must exist: for a missing one canonicalFilePath() is empty.
    m_setup.workFolder = QFileInfo(setup.workFolder).canonicalFilePath();
    m_pipe = randomName();
    QString why;
    if (OstPlatform::officeSuiteProgram().isEmpty()) {
        *error = QStringLiteral("the office suite (soffice) is not installed");
        return false;
    }
    // Counts encoded bytes, not characters, plus one for the slash: a folder path of 40 bytes
    // needs 40 + 1 + 62 = 103. Checked before any process starts, as the suite could not create
    // its pipe on a longer path.
    if (QFile::encodeName(m_setup.workFolder).size() + 1 + kLongestPipeName > OstPlatform::kMaxSocketPath) {
        *error = QStringLiteral("the work folder's path leaves no room for the office suite's pipes: %1")
                     .arg(setup.workFolder);
        return false;
    }
    // Needed before either process starts: both get a pointer to this one member, so it must not
    // be replaced while they are being launched.
    m_confinement = OstPlatform::ChildConfinement::prepare({m_setup.workFolder}, &why);
    if (!m_confinement) {
        *error = QStringLiteral("cannot confine the office suite: %1").arg(why);
        return false;
    }
    if (!startOffice(error))
        return false;
    // The bridge finds the suite's pipe where the suite put it: in the same
    // confinement, with the same folder for pipes.
    OstPlatform::ChildProcess::Options options;
    options.pipeInput = true;
    options.pipeOutput = true;
    QProcessEnvironment bridgeEnvironment = QProcessEnvironment::systemEnvironment();
    confinedEnvironment(bridgeEnvironment, m_setup.workFolder);
    options.environment = bridgeEnvironment.toStringList();
    options.confinement = &*m_confinement;
    {
        // The block releases the lock before the kill() calls below, which take the same
        // non-recursive mutex and would otherwise deadlock.
        auto bridge = std::make_unique<OstPlatform::ChildProcess>();
        std::lock_guard<std::mutex> guard(m_processLock);
        const bool started = !m_killed.load() &&
                             bridge->start(pythonProgram(),
                                           {QStringLiteral("-I"), QStringLiteral("-c"),
                                            QString::fromUtf8(kOfficeBridgeScript), m_pipe},
                                           options, &why);
        if (started)
            m_bridge = std::move(bridge);
    }
    if (!m_bridge) {
        *error = m_killed.load() ? QStringLiteral("the office session was ended")
                                 : QStringLiteral("the office bridge (python3) could not start: %1").arg(why);
        kill();
        return false;
    }
    // Interruptible, so other events of this thread may run before start() returns.
    const std::optional<QByteArray> line = waitForLine(setup.startTimeoutMs, true, error);
    if (!line) {
        kill();
        return false;
    }
    // A line that is not JSON gives an empty object, in which "connected" reads as false, so the
    // start is refused.
    const QJsonObject answer = QJsonDocument::fromJson(*line).object();
    if (!answer.value(QStringLiteral("connected")).toBool()) {
        *error = bridgeError(answer, QStringLiteral("the office bridge did not connect"));
        kill();
        return false;
    }
    return true;
}

// Waits for one line of the bridge by one of two ways: a blocking poll, or a local event loop that
// lets the thread's other events run. Both end early when the session is killed, the bridge's
// output closes or the suite ends for good. On nullopt the reason is in error.
std::optional<QByteArray> OfficeSession::waitForLine(int timeoutMs, bool interruptible, QString* error)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
    // True when waiting has no more use, with error set. The flag is tested first, so a suite that
    // ended because of kill() is neither reported as a failure nor started again.
    auto notRunning = [this, error]() -> bool {
        if (m_killed.load()) {
            *error = QStringLiteral("the office session was ended");
            return true;
        }
        // An office process that asks for a new start (a new profile) gets
        // one; one that ended otherwise has failed.
        if (m_office && !m_office->isRunning()) {
            // With a limit of 3 the suite gets two restarts; a third request for one counts as a
            // failure. The new process listens on the same pipe name, and the wait goes on under
            // its old deadline.
            if (m_office->exitCode() == OstPlatform::kOfficeRestartCode && m_officeStarts < kMaxOfficeStarts) {
                QString why;
                if (startOffice(&why))
                    return false;
                *error = why;
                return true;
            }
            *error = QStringLiteral("the office suite ended (code %1)").arg(m_office->exitCode());
            return true;
        }
        return false;
    };
    if (!interruptible) {
        while (remainingMs(deadline) > 0) {
            // Slices of at most 200 ms let a kill or the suite's end be noticed in between: 500 ms
            // are waited as 200, 200 and 100.
            if (std::optional<QByteArray> line = m_bridge->readLine(qMin(200, remainingMs(deadline)), kMaxAnswerBytes))
                return line;
            if (m_bridge->outputDescriptor() < 0) {
                *error = m_killed.load() ? QStringLiteral("the office session was ended")
                                         : QStringLiteral("the office bridge ended");
                return std::nullopt;
            }
            if (notRunning())
                return std::nullopt;
        }
        *error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        return std::nullopt;
    }

    // The thread's own events run while the answer is awaited: the runner's
    // ending reaches a session that waits for the suite.
    std::optional<QByteArray> line = m_bridge->readLine(0, kMaxAnswerBytes);
    if (line)
        return line;
    QEventLoop loop;
    QTimer tick;
    // The tick finds what the descriptor cannot tell, the suite's end, a kill and the deadline,
    // which may therefore be noticed about 100 ms late.
    tick.setInterval(100);
    const int fd = m_bridge->outputDescriptor();
    std::unique_ptr<QSocketNotifier> notifier;
    if (fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, [&] {
            line = m_bridge->readLine(0, kMaxAnswerBytes);
            // Part of a line keeps the loop running. The notifier is switched off before quitting,
            // since a closed descriptor stays readable and would fire again and again.
            if (line || m_bridge->outputDescriptor() < 0) {
                notifier->setEnabled(false);
                loop.quit();
            }
        });
    }
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (notRunning() || remainingMs(deadline) <= 0)
            loop.quit();
    });
    tick.start();
    if (fd >= 0)
        loop.exec();
    // A line that came in counts even when the deadline passed in the same round.
    if (line)
        return line;
    // A session ended on purpose says so, whatever its processes did then.
    if (m_killed.load())
        *error = QStringLiteral("the office session was ended");
    else if (error->isEmpty())
        *error = m_bridge->outputDescriptor() < 0 ? QStringLiteral("the office bridge ended")
                                                  : QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    return std::nullopt;
}

// Sends one request and returns the answer with the same number, or nullopt with the reason in
// error, which may be null. An answer that reports a failure of the bridge's own is still returned
// as an answer; bridgeError() puts it into words.
std::optional<QJsonObject> OfficeSession::call(const QJsonObject& request, int timeoutMs, bool interruptible,
                                               QString* error)
{
    QString why;
    if (!error)
        error = &why;
    if (!m_bridge || m_killed.load()) {
        *error = QStringLiteral("the office session has ended");
        return std::nullopt;
    }
    // An interruptible wait runs other events, and one of them may come back into call(). It is
    // turned away here, as two waits would take each other's lines.
    if (m_busy.exchange(true)) {
        *error = QStringLiteral("the office session is busy");
        return std::nullopt;
    }
    std::optional<QJsonObject> answer;
    QJsonObject numbered = request;
    const qint64 id = ++m_lastRequest;
    numbered.insert(QStringLiteral("id"), id);
    // The newline ends the request; compact JSON has none inside, so a request is always a single
    // line.
    if (m_bridge->write(QJsonDocument(numbered).toJson(QJsonDocument::Compact) + '\n')) {
        // Lines whose number is not this request's are skipped: they answer
        // an earlier request whose wait ran out.
        const auto deadline = Clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
        // All rounds share one deadline, so skipped lines do not lengthen the wait. If request 4
        // ran out of time, request 5 may first read the answer numbered 4, drop it and read on for
        // its own.
        for (;;) {
            const std::optional<QByteArray> line = waitForLine(remainingMs(deadline), interruptible, error);
            if (!line)
                break;
            QJsonParseError parsed;
            const QJsonDocument document = QJsonDocument::fromJson(*line, &parsed);
            if (!document.isObject()) {
                *error = QStringLiteral("the office bridge answered \"%1\"").arg(QString::fromUtf8(line->left(200)));
                break;
            }
            // A line without a number reads as -1 and is skipped like a late answer.
            if (qint64(document.object().value(QStringLiteral("id")).toDouble(-1)) == id) {
                answer = document.object();
                answer->remove(QStringLiteral("id"));
                break;
            }
            // Stops here with the full time-out in the text instead of going round again with 0 ms
            // left.
            if (remainingMs(deadline) <= 0) {
                *error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
                break;
            }
        }
    } else {
        *error = QStringLiteral("the office bridge is gone");
    }
    // Every way out of the loop is a break that leads here; a return inside it would leave the
    // session busy for good.
    m_busy.store(false);
    return answer;
}

void OfficeSession::kill()
{
    // Flag and processes change under one lock, so a start under way in another thread cannot slip
    // a new process past this call. The process objects are kept, because a call() still waiting
    // goes on using m_bridge until it sees the flag.
    std::lock_guard<std::mutex> guard(m_processLock);
    m_killed.store(true);
    if (m_bridge)
        m_bridge->kill();
    if (m_office)
        m_office->kill();
}

}  // namespace OfficeConversion
