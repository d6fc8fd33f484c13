// One QApplication for the whole run, in a private home folder so that no test
// reads or writes the real user's settings. The display tests (OST_GUI_TESTS)
// use the X server of xvfb-run when there is one.
#include "privatehome.h"
#ifdef OST_GUI_TESTS
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#endif
#ifdef OST_WEBENGINE_TESTS
#include "core/webengineenv.h"
#endif

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef OST_GUI_TESTS
namespace {

// A message box that no case answers would hold the whole program until the
// test run's time limit, and every case after it would be lost. One that is
// still up after kUnansweredSeconds fails the running case, naming its text,
// and is closed, so that the next case runs. Cases answer theirs within
// moments (their answers poll every 20 ms).
constexpr int kUnansweredSeconds = 120;

class UnansweredBoxWatch : public QObject
{
public:
    UnansweredBoxWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, &UnansweredBoxWatch::look);
        m_timer.start(1000);
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        VTipDlg* box = qobject_cast<VTipDlg*>(modal);
        if (!box && modal)
            box = modal->findChild<VTipDlg*>();
        if (!box || !box->isVisible()) {
            m_box = nullptr;
            return;
        }
        if (box != m_box) {
            m_box = box;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < kUnansweredSeconds * 1000)
            return;
        ADD_FAILURE() << "a message box stayed unanswered for " << kUnansweredSeconds << " s: \""
                      << box->windowTitle().toStdString() << "\" \"" << box->textLabel()->text().toStdString()
                      << "\"; it is closed so that the next case runs";
        m_box = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_timer;
    QPointer<VTipDlg> m_box;
    QElapsedTimer m_since;
};

}  // namespace
#endif

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
#ifdef OST_GUI_TESTS
    if (std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The display tests look at dialogs as a desktop with a compositing
    // manager shows them, shadow margin included (grab() draws the margin
    // itself); the case without one replaces the probe for its duration.
    VFrameDialog::compositingProbe() = [] { return true; };
#endif
#ifdef OST_WEBENGINE_TESTS
    prepareWebEngineProcess();
#endif
    // Listing the cases (at build time) needs no display.
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef OST_GUI_TESTS
    std::unique_ptr<UnansweredBoxWatch> watch;
    if (app)
        watch = std::make_unique<UnansweredBoxWatch>();
#endif
    return RUN_ALL_TESTS();
}
