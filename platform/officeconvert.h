#pragma once
// Converts office documents (workbooks, text documents, presentations) with
// the headless office suite ("soffice --convert-to"). Every conversion runs
// the converter as a process of its own, in a process group of its own, with
// a private throw-away profile (macros off, links not updated, nothing fetched
// from outside, no first-start wizard, no document recovery), the document
// passed as a plain argument (no shell), confined (childconfinement.h): no
// network at all, the temporary folders read-only but for its profile, its
// output folder and a folder of the run's own that takes the suite's pipes
// (removed with the run). A conversion that outlives its time-out is killed
// with every process it started. Main thread; the result arrives through the
// event loop.

#include <QString>

#include <functional>
#include <memory>

class QEventLoop;

namespace OstPlatform {

struct OfficeConversion
{
    // The document to convert.
    QString input;
    // The converter's target: the extension of the output, optionally
    // followed by ":" and the export filter ("html:HTML (StarCalc)", "pdf").
    QString filter;
    // An existing folder that receives the converted file.
    QString outputFolder;
    // How long the converter may run before it is killed.
    int timeoutMs = 120000;
    // The converter's import filter ("MS Word 2007 XML"): the document is
    // read only as that format, never guessed as another. Empty: the
    // converter's own detection chooses.
    QString importFilter;
    // A throw-away profile folder kept by the caller for several conversions
    // in a row (the converter sets it up on its first run, so later runs
    // start sooner); empty: a new one for this conversion alone.
    QString profileFolder;
};

struct OfficeConversionResult
{
    bool ok = false;
    // The converted file inside the output folder (when ok).
    QString outputFile;
    // Why the conversion failed, in the converter's words where it gave any.
    QString error;
    bool timedOut = false;
};

// The converter program found on PATH; empty when it is not installed.
QString officeConverterProgram();

// The office program itself (soffice.bin beside the converter program found
// on PATH), which is started directly: the converter program's launcher keeps
// a pipe of its own that it may put only into the system's temporary
// folders, which the confined suite cannot write. Empty when not installed.
QString officeSuiteProgram();
// The folder in which the office suite's runs make their own folders (the
// throw-away profiles, the folders of the suite's pipes): the system's
// temporary folder unless a program of its own sets another (the office
// runner's private folder, which goes with the runner). Set at start-up,
// before any run.
QString officeTemporaryFolder();
void setOfficeTemporaryFolder(const QString& folder);
// The exit code with which the office program asks to be started again (it
// has just set up a new profile), as its launcher would do.
inline constexpr int kOfficeRestartCode = 81;

// Prepares folder as a throw-away profile of the office suite (its
// UserInstallation): no macro of a document runs, links to other files are
// not updated, nothing a document links to from outside is fetched
// (BlockUntrustedRefererLinks), no document is recovered or remembered,
// nothing greets the first start. The folders are its user's alone (0700),
// the settings file too (0600). False when it cannot be written.
bool writeOfficeProfile(const QString& folder);

class OfficeConverter
{
public:
    using Done = std::function<void(const OfficeConversionResult&)>;

    OfficeConverter();
    // Kills a conversion still running; its done function is not called.
    ~OfficeConverter();
    OfficeConverter(const OfficeConverter&) = delete;
    OfficeConverter& operator=(const OfficeConverter&) = delete;

    // The program to run instead of the one found on PATH (a stand-in).
    void setProgram(const QString& program);

    // Starts one conversion; done is called once, from the event loop, when
    // it ends (also when the converter is missing or cannot start). Returns
    // false, without calling done, while an earlier conversion still runs.
    bool start(const OfficeConversion& request, Done done);
    bool isRunning() const;
    // Kills the running conversion (and what it started) without calling done;
    // a run() waiting for it returns a failure.
    void cancel();

    // Starts a conversion and waits for it in a local event loop, so that
    // the user interface stays responsive meanwhile.
    OfficeConversionResult run(const OfficeConversion& request);

private:
    struct Run;
    std::unique_ptr<Run> m_run;
    QString m_program;
    // The local loop of run() while it waits; a cancel ends it.
    QEventLoop* m_waiting = nullptr;
    // False once the converter is destroyed; run() keeps a copy to know
    // whether it may still touch the converter after its loop.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace OstPlatform
