// The prize draws in the running program: the main window's draw key (F7)
// starts or stops each draw in use through the draw's own toggle.
#include "shell/shellinstall.h"

#include "media/lottery/lotterymediaitem.h"
#include "shell/mainwindow.h"

void connectLotteryDraws()
{
    OstrevaneWindow::menuServices().toggleLotteryDraw = [](VMediaItemBase* item) {
        if (auto* draw = dynamic_cast<VLotteryMediaItem*>(item))
            draw->toggleDraw();
    };
}
