#pragma once
// The confirmation asked before a stored preplan is overwritten with what is
// on the canvas now. The widget is empty: it is the parent of the question and
// the context of its translations. A caller makes one on the stack, calls
// confirmPrePlanUpdate and lets it go.

#include <QWidget>

class VPrePlanMediaItem;
class VProgramItem;

class VUpdatePrePlanWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VUpdatePrePlanWidget(QWidget* parent = nullptr);
    ~VUpdatePrePlanWidget() override;

    // Asks the question of the kind (0 preplan, 1 main key visual, 2 picture
    // key visual) and, on Yes, runs the update command with the preplan, the
    // kind and the program (null: the current program of the working canvas).
    // A null preplan or another kind asks nothing.
    void confirmPrePlanUpdate(VPrePlanMediaItem* preplan, int kind, VProgramItem* program);
};
