#pragma once
// A program on one of the processor canvases: besides what every program does,
// it mirrors each of its file items as a window of the video processor and
// sends the processor's play and pause with its own.

#include "model/programitem.h"

class R6ProgramItem : public VProgramItem
{
    Q_OBJECT
public:
    explicit R6ProgramItem(const QString& guid, const QString& name = QString(), QObject* parent = nullptr);

    // Adds the window of every file item of the program.
    void sendAllWindows();
};
