#pragma once
// The player test: plays one library item (video, audio or network stream)
// in the engine's stand-alone preview player, outside the show's canvases,
// so that a developer sees whether the file or stream decodes and plays. The
// item's thumbnail shows until playback starts; "PLAY", "PAUSE" and "STOP"
// drive the player. The media library runs it in a frame titled "播放器测试".

#include "ui/dialogcontentbase.h"

#include <QPointer>

class QFrame;
class QPushButton;
class VMediaItemBase;

namespace pellumar {
class IBasePlayer;
}

class VPlayerExTestDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VPlayerExTestDlg(VMediaItemBase* item);
    // Closes an open file and destroys the player.
    ~VPlayerExTestDlg() override;

    bool isOpened() const { return m_opened; }
    // The area the player draws into.
    QFrame* videoArea() const { return m_video; }
    pellumar::IBasePlayer* player() const { return m_player; }

    // Longest path handed to the player, in bytes of the local encoding.
    static constexpr int kMaxPathBytes = 4096;

public slots:
    void onPlaySlot();
    void onPauseSlot();
    void onStopSlot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<VMediaItemBase> m_item;
    pellumar::IBasePlayer* m_player = nullptr;
    quint64 m_window = 0;
    bool m_opened = false;
    QFrame* m_video = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
};
