#include "platform/officeconvert.h"

#include "platform/childconfinement.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace OstPlatform {

namespace {

// How much of the converter's output is kept for the error text.
constexpr int kOutputKept = 4096;
// The exit code of a run whose confinement could not be made.
constexpr int kConfinementFailed = 126;
// How often a run starts the office program again when it asks for it.
constexpr int kMaxRestarts = 2;

}  // namespace

// The converter starts helper processes of its own (a launcher starts the
// office process and restarts it after the profile is first set up): each
// run leads a process group so that a kill reaches all of them.
class GroupProcess : public QProcess
{
public:
    // The converter enters it before it runs; it must outlive the start.
    const ChildConfinement* confinement = nullptr;

protected:
    void setupChildProcess() override
    {
        ::setsid();
        if (!confinement)
            return;
        const char* step = "";
        const int error = confinement->enter(&step);
        if (error == 0)
            return;
        // The run ends at once with the reason on its output, which the
        // result's error takes.
        const char said[] = "the office suite's confinement could not be made: ";
        [[maybe_unused]] ssize_t n = ::write(2, said, sizeof said - 1);
        n = ::write(2, step, ::strlen(step));
        const char* why = ::strerror(error);
        n = ::write(2, ": ", 2);
        n = ::write(2, why, ::strlen(why));
        n = ::write(2, "\n", 1);
        ::_exit(kConfinementFailed);
    }
};

namespace {

// Settings of the throw-away profile: no macro of a document runs, links to
// other files are not updated on loading, nothing a document links to from
// outside (a picture given by its address) is fetched, the document is not
// recovered or remembered, nothing greets a first start.
const char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="CreateBackup" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

}  // namespace

bool writeOfficeProfile(const QString& folder)
{
    if (!QDir().mkpath(folder + QStringLiteral("/user")))
        return false;
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(folder, owner);
    QFile::setPermissions(folder + QStringLiteral("/user"), owner);
    QFile file(folder + QStringLiteral("/user/registrymodifications.xcu"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(kProfileSettings) > 0;
}

namespace {

QString outputFileOf(const OfficeConversion& request)
{
    const QString extension = request.filter.section(QLatin1Char(':'), 0, 0).trimmed();
    return QDir(request.outputFolder).absoluteFilePath(QFileInfo(request.input).completeBaseName() +
                                                      QLatin1Char('.') + extension);
}

void killGroup(QProcess* process)
{
    const qint64 pid = process->processId();
    if (pid > 0 && process->state() != QProcess::NotRunning)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

QString officeConverterProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString officeSuiteProgram()
{
    const QString launcher = officeConverterProgram();
    if (launcher.isEmpty())
        return {};
    const QFileInfo program(
        QFileInfo(QFileInfo(launcher).canonicalFilePath()).dir().filePath(QStringLiteral("soffice.bin")));
    return program.isExecutable() ? program.filePath() : launcher;
}

namespace {

QString& temporaryFolderSetting()
{
    static QString folder;
    return folder;
}

}  // namespace

QString officeTemporaryFolder()
{
    const QString& folder = temporaryFolderSetting();
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

void setOfficeTemporaryFolder(const QString& folder)
{
    temporaryFolderSetting() = folder;
}

struct OfficeConverter::Run
{
    OfficeConversion request;
    Done done;
    QString expectedOutput;
    GroupProcess* process = nullptr;
    QTimer timer;
    QTemporaryDir profile{officeTemporaryFolder() + QStringLiteral("/c-XXXXXX")};
    // Where the confined suite puts its pipes: a short path of the run's own.
    QTemporaryDir sockets{officeTemporaryFolder() + QStringLiteral("/p-XXXXXX")};
    std::optional<ChildConfinement> confinement;
    QByteArray output;
    bool timedOut = false;
    int restarts = 0;

    ~Run()
    {
        if (process) {
            process->disconnect();
            killGroup(process);
            process->waitForFinished(5000);
            delete process;
        }
    }
};

OfficeConverter::OfficeConverter() = default;

OfficeConverter::~OfficeConverter()
{
    cancel();
    *m_alive = false;
}

void OfficeConverter::setProgram(const QString& program)
{
    m_program = program;
}

bool OfficeConverter::isRunning() const
{
    return m_run != nullptr;
}

void OfficeConverter::cancel()
{
    m_run.reset();
    if (m_waiting) {
        m_waiting->quit();
        m_waiting = nullptr;
    }
}

bool OfficeConverter::start(const OfficeConversion& request, Done done)
{
    if (m_run)
        return false;
    m_run = std::make_unique<Run>();
    Run* run = m_run.get();
    run->request = request;
    run->done = std::move(done);
    run->request.input = QFileInfo(request.input).absoluteFilePath();
    run->request.outputFolder = QFileInfo(request.outputFolder).absoluteFilePath();
    run->expectedOutput = outputFileOf(run->request);

    // Ends the run once: the result goes to done after the run is released,
    // so that done may start the next conversion.
    auto finish = [this](OfficeConversionResult result) {
        std::unique_ptr<Run> ended = std::move(m_run);
        if (!ended)
            return;
        if (ended->process) {
            ended->process->disconnect();
            ended->process->deleteLater();
            ended->process = nullptr;
        }
        Done done = std::move(ended->done);
        ended.reset();
        if (done)
            done(result);
    };
    auto failLater = [run, finish](const QString& error) {
        QTimer::singleShot(0, &run->timer, [finish, error] {
            OfficeConversionResult result;
            result.error = error;
            finish(result);
        });
    };

    const QString program = m_program.isEmpty() ? officeSuiteProgram() : m_program;
    if (program.isEmpty()) {
        failLater(QStringLiteral("the office converter (soffice) is not installed"));
        return true;
    }
    if (!QFileInfo(run->request.input).isFile()) {
        failLater(QStringLiteral("no such document: %1").arg(run->request.input));
        return true;
    }
    if (!QFileInfo(run->request.outputFolder).isDir()) {
        failLater(QStringLiteral("no such output folder: %1").arg(run->request.outputFolder));
        return true;
    }
    const QString profile = request.profileFolder.isEmpty() ? run->profile.path() : request.profileFolder;
    if ((request.profileFolder.isEmpty() && !run->profile.isValid()) || !writeOfficeProfile(profile)) {
        failLater(QStringLiteral("cannot prepare the converter's profile folder"));
        return true;
    }
    // A file of the output's name left from before would pass for a result.
    if (QFileInfo::exists(run->expectedOutput) && !QFile::remove(run->expectedOutput)) {
        failLater(QStringLiteral("cannot replace %1").arg(run->expectedOutput));
        return true;
    }
    // The suite writes only its profile, the output and its pipes, and
    // reaches no network.
    QString why;
    if (run->sockets.isValid())
        run->confinement = ChildConfinement::prepare({profile, run->request.outputFolder, run->sockets.path()}, &why);
    if (!run->confinement) {
        failLater(QStringLiteral("cannot confine the office converter: %1")
                      .arg(run->sockets.isValid() ? why : run->sockets.errorString()));
        return true;
    }

    run->process = new GroupProcess;
    run->process->confinement = &*run->confinement;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As the suite's launcher sets it up: its own locale handling, file locks.
    environment.insert(QStringLiteral("LO_SAVE_LC_ALL"), environment.value(QStringLiteral("LC_ALL")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("SAL_ENABLE_FILE_LOCKING"), QStringLiteral("1"));
    for (const QString& entry : officeConfinementEnvironment(run->sockets.path()))
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    run->process->setProcessEnvironment(environment);
    run->process->setProcessChannelMode(QProcess::MergedChannels);
    run->process->setProgram(program);
    // Both paths are absolute, so neither can be read as an option or a URL.
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"), QStringLiteral("--norestore"), QStringLiteral("--nofirststartwizard"),
        QStringLiteral("--nolockcheck")};
    if (!run->request.importFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + run->request.importFilter;
    arguments << QStringLiteral("--convert-to") << run->request.filter << QStringLiteral("--outdir")
              << run->request.outputFolder << run->request.input;
    run->process->setArguments(arguments);

    QObject::connect(run->process, &QProcess::readyRead, run->process, [run] {
        run->output += run->process->readAll();
        if (run->output.size() > kOutputKept)
            run->output = run->output.right(kOutputKept);
    });
    QObject::connect(run->process, &QProcess::errorOccurred, run->process,
                     [run, finish](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         OfficeConversionResult result;
                         result.error = QStringLiteral("the office converter could not start: %1")
                                            .arg(run->process->errorString());
                         finish(result);
                     });
    QObject::connect(
        run->process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), run->process,
        [run, finish](int code, QProcess::ExitStatus status) {
            run->output += run->process->readAll();
            // The office program set up its new profile and asks to be
            // started again, as its launcher would.
            if (!run->timedOut && status == QProcess::NormalExit && code == kOfficeRestartCode &&
                run->restarts < kMaxRestarts) {
                ++run->restarts;
                run->process->start(QIODevice::ReadOnly);
                return;
            }
            const QString said = QString::fromLocal8Bit(run->output).trimmed();
            OfficeConversionResult result;
            result.timedOut = run->timedOut;
            if (run->timedOut) {
                result.error = QStringLiteral("the office converter did not finish within %1 s and was stopped")
                                   .arg(run->request.timeoutMs / 1000.0);
            } else if (status != QProcess::NormalExit || code != 0) {
                result.error = QStringLiteral("the office converter ended with code %1: %2").arg(code).arg(said);
            } else if (!QFileInfo(run->expectedOutput).isFile()) {
                // The converter says why on its output ("source file could
                // not be loaded") and still ends with code 0.
                result.error = said.isEmpty() ? QStringLiteral("the office converter wrote no result") : said;
            } else {
                result.ok = true;
                result.outputFile = run->expectedOutput;
            }
            finish(result);
        });

    run->timer.setSingleShot(true);
    QObject::connect(&run->timer, &QTimer::timeout, run->process, [run] {
        run->timedOut = true;
        killGroup(run->process);
    });
    run->timer.start(qMax(0, request.timeoutMs));
    run->process->start(QIODevice::ReadOnly);
    return true;
}

OfficeConversionResult OfficeConverter::run(const OfficeConversion& request)
{
    OfficeConversionResult result;
    result.error = QStringLiteral("the conversion was cancelled");
    QEventLoop loop;
    bool ended = false;
    const bool started = start(request, [&](const OfficeConversionResult& r) {
        result = r;
        ended = true;
        m_waiting = nullptr;
        loop.quit();
    });
    if (!started) {
        result.error = QStringLiteral("another conversion is still running");
        return result;
    }
    // The converter may be gone when the loop ends (its owner closed
    // meanwhile): nothing of it is touched afterwards.
    if (!ended) {
        const std::shared_ptr<bool> alive = m_alive;
        m_waiting = &loop;
        loop.exec();
        // The loop also ends from outside (its thread told to quit) while the
        // conversion still runs: the converter must not keep the loop.
        if (*alive && m_waiting == &loop)
            m_waiting = nullptr;
    }
    return result;
}

}  // namespace OstPlatform
