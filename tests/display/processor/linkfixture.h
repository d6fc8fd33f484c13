#pragma once
// What the tests of the processor link share: waiting on a condition while the
// event loop runs, the link settings put back after each test, pointing them
// at a stand-in processor, and processor mode switched through its command.

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "display/processor/r6manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace processortest {

// Runs the event loop until the condition holds; false when the time ran out.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Lets queued work run for a while, for the cases that show that nothing happens.
inline void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

inline VConfiger* settings()
{
    return VConfiger::instance();
}

// The link settings and the switch length, put back when it goes.
class KeepLinkSettings
{
public:
    KeepLinkSettings()
    {
        for (const char* key : {"N2ConnectModeWithR6", "N2BaudRateWithR6", "SwitchEffLen"})
            m_saved.emplace_back(QLatin1String(key), QVariant(settings()->getInt(QLatin1String(key))));
        for (const char* key : {"R6OfIpAddressSplitPort", "N2AdapterMacAddressWithR6", "N2COMNameWithR6"})
            m_saved.emplace_back(QLatin1String(key), QVariant(settings()->getString(QLatin1String(key))));
    }
    ~KeepLinkSettings()
    {
        for (const auto& [key, value] : m_saved)
            settings()->setValue(key, value);
    }

private:
    std::vector<std::pair<QString, QVariant>> m_saved;
};

// A network link to 127.0.0.1:port; the stored adapter is the settings' own
// default, which names no adapter, so that the system picks the local address.
inline void useNetwork(int port)
{
    settings()->setValue(QStringLiteral("N2ConnectModeWithR6"), 0);
    settings()->setValue(QStringLiteral("R6OfIpAddressSplitPort"), QStringLiteral("127.0.0.1:%1").arg(port));
    settings()->setValue(QStringLiteral("N2AdapterMacAddressWithR6"), QStringLiteral("无效Mac地址"));
}

inline void useSerial(int portNumber)
{
    settings()->setValue(QStringLiteral("N2ConnectModeWithR6"), 1);
    settings()->setValue(QStringLiteral("N2COMNameWithR6"), QStringLiteral("COM%1").arg(portNumber));
    settings()->setValue(QStringLiteral("N2BaudRateWithR6"), 7);
}

inline void setProcessorMode(bool on)
{
    // Commands run through the invoker, as in the program.
    InvokerHelper::instance()->enable();
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(on, false));
    QCoreApplication::sendPostedEvents();
}

// The texts of the processor module's operation-log records, oldest first.
inline QStringList processorLog()
{
    QStringList texts;
    for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records([](const VLogMsgInfoPtr& r) {
             return r->module == R6Manager::kLogModule;
         }))
        texts << r->text;
    return texts;
}

}  // namespace processortest
