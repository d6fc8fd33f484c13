#pragma once
// The picture laid over a preplan's tile in the media library: a dimming
// sheet over the whole tile that the tile shows and hides. Every change of
// its visibility is painted at once, so the tile under a hidden mask shows
// without waiting for the next paint cycle.

#include <QLabel>

class VMaskWindget : public QLabel
{
    Q_OBJECT

public:
    explicit VMaskWindget(QWidget* parent);

    void setVisible(bool visible) override;

public slots:
    void hide();
};
