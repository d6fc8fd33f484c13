/*
 * Maps open kinds to converter factories and holds what converters share: request parsing, replies
 * and finish actions. createConverter parses the open message, asks the locked registry for a
 * factory and falls back to a converter that only replies with a failure. Replies leave through
 * the converter's parent, so that parent must be a VOfficeReplySink for them to be sent.
 */
#include "officerunner/runner/officeconverterbase.h"

#include "officerunner/runner/runnerlog.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace {

struct Registry
{
    QMutex lock;
    QHash<int, VOfficeConverterFactory> factories;
};

Registry& registry()
{
    // Built on first use, so registration works even during static initialisation.
    static Registry r;
    return r;
}

bool sendToRunner(VOfficeConverterBase* converter, qint32 code, const QString& key, const QString& reason)
{
    auto* sink = converter ? dynamic_cast<VOfficeReplySink*>(converter->parent()) : nullptr;
    // With no converter or no sink nothing is sent, but the result still follows the code: 0 gives
    // true, 1 gives false.
    if (!sink)
        return code == 0;
    return sink->sendReply(code, key, reason);
}

// Stands in for a kind this platform has no converter for: it answers the
// office server with a failure, so the client is not left waiting.
class VUnsupportedConverter : public VOfficeConverterBase
{
public:
    VUnsupportedConverter(int kind, const QString& path, const QString& argument, QObject* parent)
        : VOfficeConverterBase(path, argument, parent), m_kind(kind)
    {
    }

    bool convert() override
    {
        return replyFailure(this, QCoreApplication::translate("Dovrelan", "不支持的文档类型:%1").arg(m_kind));
    }

private:
    int m_kind;
};

}  // namespace

VOfficeOpenRequest VOfficeOpenRequest::parse(int kind, const QString& path, const QString& argument)
{
    VOfficeOpenRequest request;
    request.kind = kind;
    request.path = path;
    request.argument = argument;
    // The whole argument is the target here, so a path containing commas stays intact.
    if (kind == OfficeKindWord || kind == OfficeKindExcel) {
        request.target = argument;
        return request;
    }
    // "a,800,600" gives target "a", width 800 and height 600; a missing or non-numeric size
    // becomes 0.
    const QStringList parts = argument.split(QLatin1Char(','), Qt::KeepEmptyParts);
    request.target = parts.value(0);
    request.width = parts.value(1).toInt();
    request.height = parts.value(2).toInt();
    return request;
}

VOfficeConverterBase::VOfficeConverterBase(const QString& path, const QString& argument, QObject* parent)
    : QObject(parent), path(path), argument(argument)
{
}

VOfficeConverterBase::~VOfficeConverterBase() = default;

void VOfficeConverterBase::command(int, QString, QVariant) {}

void VOfficeConverterBase::finish()
{
    // The exchange lets one caller through; a second returns at once, even while the first is
    // still running the actions.
    if (finished.exchange(true))
        return;
    if (finishAction)
        finishAction();
}

void VOfficeConverterBase::close(QString)
{
    QCoreApplication::quit();
}

void VOfficeConverterBase::addFinishAction(std::function<void()> action)
{
    std::function<void()> earlier = std::move(finishAction);
    // Each new action wraps the earlier chain: adding A, then B runs B before A. Add actions
    // before finish(), which runs the chain only once.
    finishAction = [action = std::move(action), earlier = std::move(earlier)]() {
        if (action)
            action();
        if (earlier)
            earlier();
    };
}

bool replySuccess(VOfficeConverterBase* converter, const QString& reason, const QString& key)
{
    writeRunnerLog(QCoreApplication::translate("Dovrelan", "转换成功!"));
    return sendToRunner(converter, 0, key, reason);
}

bool replyFailure(VOfficeConverterBase* converter, const QString& reason, const QString& key)
{
    writeRunnerLog(reason);
    sendToRunner(converter, 1, key, reason);
    // False whatever the sink answers, so convert() can return this call directly.
    return false;
}

bool VOfficeConverterRegistry::registerKind(int kind, VOfficeConverterFactory factory)
{
    Registry& r = registry();
    QMutexLocker guard(&r.lock);
    // A second registration of a kind replaces the first.
    r.factories.insert(kind, std::move(factory));
    return true;
}

VOfficeConverterFactory VOfficeConverterRegistry::factory(int kind)
{
    Registry& r = registry();
    QMutexLocker guard(&r.lock);
    // An unknown kind gives an empty function, which createConverter tests for. The copy is called
    // after the lock is released.
    return r.factories.value(kind);
}

QList<int> VOfficeConverterRegistry::kinds()
{
    Registry& r = registry();
    QMutexLocker guard(&r.lock);
    return r.factories.keys();
}

VOfficeConverterBase* createConverter(qint32 kind, const QString& path, const QString& argument, QObject* runner)
{
    const VOfficeOpenRequest request = VOfficeOpenRequest::parse(kind, path, argument);
    if (VOfficeConverterFactory make = VOfficeConverterRegistry::factory(kind)) {
        if (VOfficeConverterBase* converter = make(request, runner))
            return converter;
    }
    writeRunnerLog(QStringLiteral("no converter for kind %1").arg(kind));
    // Also reached when a factory returns null, so the caller gets a converter it can use
    // unchecked.
    return new VUnsupportedConverter(kind, path, argument, runner);
}
