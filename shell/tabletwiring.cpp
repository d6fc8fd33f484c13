// The tablet's remote control in the running program: the play page hands
// it the program edit panel (which makes the tablet link), and the link ends
// with the main window. The operation log names the tablet that takes control
// and the end of its link.
#include "shell/shellinstall.h"

#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "shell/mainwindow.h"
#include "shell/playpage.h"
#include "tablet/tabletservices.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace {

// The link's lines in the operation log (module "全局"): a tablet that gave
// the password and controls the show, and its leaving, sent away here (断开连接,
// a project load, the program's close) or lost.
class TabletLinkLog : public QObject
{
public:
    TabletLinkLog()
    {
        for (int id : {int(MsgId::TabletConnected), int(MsgId::TabletDisconnect), int(MsgId::TabletLost)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~TabletLinkLog() override { VMsgEngine::instance()->unsubscribeAll(this); }

protected:
    void customEvent(QEvent* event) override
    {
        constexpr int kGlobalModule = 1;
        VLogMsgManage* log = VLogMsgManage::instance();
        switch (int(event->type())) {
        case MsgId::TabletConnected:
            m_device = QString::fromStdString(VMsgEngine::textOf(MsgId::TabletConnected, event));
            m_connected = true;
            log->logInfo(kGlobalModule, tr("平板已接入（设备id：%1）").arg(m_device));
            break;
        case MsgId::TabletDisconnect:
            if (std::exchange(m_connected, false))
                log->logInfo(kGlobalModule, tr("平板已被断开（设备id：%1）").arg(m_device));
            break;
        case MsgId::TabletLost:
            if (std::exchange(m_connected, false))
                log->logInfo(kGlobalModule, tr("平板连接已断开（设备id：%1）").arg(m_device));
            break;
        default:
            QObject::customEvent(event);
            return;
        }
        event->accept();
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("TabletLinkLog", text); }

    QString m_device;
    bool m_connected = false;
};

QPointer<TabletLinkLog> g_linkLog;

}  // namespace

void connectTabletControl()
{
    installTabletServices();
    PlayPageWidget::services().setRemoteControlEditor = [](QWidget* editor) { setTabletProgramEditPanel(editor); };
    if (!g_linkLog)
        g_linkLog = new TabletLinkLog;
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.releaseWindowServices = [previous = window.releaseWindowServices] {
        releaseTabletServices();
        delete g_linkLog.data();
        if (previous)
            previous();
    };
}
