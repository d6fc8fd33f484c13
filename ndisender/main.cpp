// skelnaro: publishes one screen of this computer on the LAN as a live video
// source. Ctrl+C ends it as closing its window does.
#include "ndisender/interrupt.h"
#include "ndisender/skelnaro.h"
#include "platform/fontaliases.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    // The style sheets name the fonts of the system the look was made on.
    installFontAliases();
    QApplication app(argc, argv);
    // Tooltips (the tray icon's among them) in the window's dark look.
    app.setStyleSheet(QStringLiteral("QToolTip { color: rgb(238, 238, 238); background-color: rgb(42, 46, 58); "
                                     "border: 1px solid rgb(62, 68, 83); font: 10pt \"微软雅黑\"; }"));
    QCommandLineParser parser;
    const QCommandLineOption lossless(QStringLiteral("lossless"),
                                      QStringLiteral("Send lossless RGB pictures instead of the low-latency form."));
    parser.addOption(lossless);
    parser.process(app);

    InterruptWatcher interrupt;
    Skelnaro window;
    window.setLossless(parser.isSet(lossless));
    QObject::connect(&interrupt, &InterruptWatcher::interrupted, &window, [&window, &app] {
        window.OnActionExit();
        app.quit();
    });
    window.show();
    return app.exec();
}
