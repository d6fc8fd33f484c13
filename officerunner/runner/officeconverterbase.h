#pragma once
// The base of the runner's document converters, and the registry that picks
// a converter for the document kind of an open message.
//
// The runner (dovrelan) drives every converter through four operations:
//   convert()  once, on the runner's worker thread: does the conversion and
//              answers the office server with exactly one reply through
//              replySuccess / replyFailure; returns whether it went through.
//   command()  slide commands of the office protocol (ignored by the base).
//   close()    the close message (main thread): the base ends the runner.
//   finish()   once, on the worker thread, when the runner ends: runs the
//              finish actions newest first (what was opened last is closed
//              first). The runner waits for it at most a bounded time.
// While a converter works it registers its clean-up with addFinishAction
// (close the document, stop the office process it started, ...). A converter
// stops only processes it started itself: with OstPlatform::OfficeConverter
// that is the converter's own process group, ended by cancel() or by
// destroying the OfficeConverter.
//
// A converter class registers its kind from its source file's registration
// function, which the runner's start-up calls (officerunner/runner/
// converterinstall.h):
//
//   class VWordConverter : public VOfficeConverterBase { ... };
//   registerOfficeConverter<VWordConverter>(OfficeKindWord);
//
// with a constructor VWordConverter(const VOfficeOpenRequest&, QObject* parent).
// Every converter's parent is the runner, which receives the replies.

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QTimer;

// Document kinds of the open message.
enum VOfficeDocumentKind : int {
    OfficeKindWord = 0,           // text document to "1.png", "2.png", ... and "done.txt"
    OfficeKindExcel = 1,          // workbook to one sheet cache file
    OfficeKindPptImages = 2,      // presentation to "1.png", ... and "done.txt"
    OfficeKindPptCapture = 3,     // live slide show into the frame block, one per runner
    OfficeKindPptSharedCapture = 4,  // live slide shows by capture key, one runner for all
};

// What an open message asks for, with its argument taken apart.
struct VOfficeOpenRequest
{
    int kind = 0;
    QString path;      // the document, exactly as the message gave it
    QString argument;  // the whole argument of the message
    // The converter's target: the whole argument for kinds 0 and 1 (cache
    // folder, cache file), the part before the first "," for the others.
    QString target;
    // Parts 1 and 2 of a ","-separated argument (0 when missing or no number).
    int width = 0;
    int height = 0;

    static VOfficeOpenRequest parse(int kind, const QString& path, const QString& argument);
};

// Where converters send their replies: the runner.
class VOfficeReplySink
{
public:
    virtual ~VOfficeReplySink() = default;
    // Writes one reply frame (code 0 success, 1 failure); true when code is 0.
    virtual bool sendReply(qint32 code, const QString& key, const QString& reason) = 0;
};

class VOfficeConverterBase : public QObject
{
    Q_OBJECT

public:
    VOfficeConverterBase(const QString& path, const QString& argument, QObject* parent);
    // Runs no finish action.
    ~VOfficeConverterBase() override;

    // A slide command (2 previous, 3 next, 4 go to slide with the number in
    // value, 6 shown, 7 hidden). The document converters ignore them.
    virtual void command(int type, QString key, QVariant value);
    // Does the conversion and replies once; true when it went through.
    virtual bool convert() = 0;
    // Sets finished and runs the finish actions, newest first. Only the first
    // call runs them.
    virtual void finish();
    // The close message: ends the runner's event loop whatever the key.
    virtual void close(QString key);

    // Adds a clean-up step that finish() runs before the steps added earlier.
    void addFinishAction(std::function<void()> action);

    QString path;      // the document's path as the open message gave it
    QString argument;  // the target: cache folder or cache file
    std::function<void()> finishAction;  // the composed finish actions
    QTimer* stepTimer = nullptr;         // the armed step watch (main thread only)
    std::atomic<bool> finished{false};   // written by finish() on the worker thread
    std::atomic<bool> stuck{false};      // set on the main thread when a step watch expired
};

// Logs "转换成功!" and replies code 0 with key and reason to the converter's
// runner. Returns true.
bool replySuccess(VOfficeConverterBase* converter, const QString& reason, const QString& key = QString());
// Logs the reason and replies code 1. Returns false.
bool replyFailure(VOfficeConverterBase* converter, const QString& reason, const QString& key = QString());

// Builds a converter for one open message.
using VOfficeConverterFactory = std::function<VOfficeConverterBase*(const VOfficeOpenRequest&, QObject* parent)>;

class VOfficeConverterRegistry
{
public:
    // Registers the factory of a kind; a second registration of a kind replaces the first.
    static bool registerKind(int kind, VOfficeConverterFactory factory);
    static VOfficeConverterFactory factory(int kind);
    static QList<int> kinds();
};

// The converter for an open message, parent the runner; never null. A kind
// without a registered converter gets one whose convert() replies failure.
VOfficeConverterBase* createConverter(qint32 kind, const QString& path, const QString& argument, QObject* runner);

// Registers Class as the converter of an open message's kind.
template <class Class>
void registerOfficeConverter(int kind)
{
    VOfficeConverterRegistry::registerKind(
        kind, [](const VOfficeOpenRequest& request, QObject* parent) -> VOfficeConverterBase* {
            return new Class(request, parent);
        });
}
