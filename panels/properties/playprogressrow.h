#pragma once
// One row of the play-progress page: it follows one file item while it plays.
// An ordinary file item shows one progress widget; a play-list file item shows
// one widget for the whole list. The row fills the widget's record from the
// file item and its media item, reads the engine position on a timer (50 ms
// while playing, 500 ms otherwise), turns the play button into play/pause
// commands, reports a drag of the bar to the page (seekedSignal) and asks the
// program editor to select its file item or open its context menu.
//
// Every use of the file item first asks the guid registry whether it still
// lives; a dead file item turns every handler into a no-op.

#include "ui/uilib/progresswidget.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;
class QVBoxLayout;
class VMediaItemBase;
class VProgramFileItemBase;

class VPlayProgressItem : public QWidget
{
    Q_OBJECT
public:
    // Refresh intervals of the position timer.
    static constexpr int kPlayingIntervalMs = 50;
    static constexpr int kIdleIntervalMs = 500;

    VPlayProgressItem(VProgramFileItemBase* item, QWidget* parent = nullptr);
    ~VPlayProgressItem() override;

    // The followed file item (compare by address; may be dead), null after clear().
    VProgramFileItemBase* fileItem() const { return m_item; }
    // The widgets in layout order: the file's widget (or the play list's own).
    QList<VUILIB::VProgressWidget*> progressWidgets() const;
    int refreshInterval() const;

    // Shows the engine play status (3 open failed, 8 paused, 9 playing, 11
    // complete, 13 stopped) in the widgets; other statuses change nothing.
    void applyPlayState(int status);
    void setRowsLocked(bool locked);
    void setRowSelected(bool selected);
    // Count-up (true) or count-down time text of every widget.
    void setTimerViewMode(bool countUp);

signals:
    void willDeletedSignal();
    // A bar was dragged to this position (ms).
    void seekedSignal(qint64 position);

public slots:
    void onSetCurPlayTime(int ms);
    void onPlayCtrlBtnClicked(bool play);
    void onUnfoldBtnClicked(bool unfold);
    void onTimeOut();
    void clear();
    void onPlayStateChanged(int status);
    void onItemThumbChanged();
    void mediaStateChanged();

protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool fileAlive() const;
    bool isPlayList() const;
    bool fillFromFile(VUILIB::_ProgressInfo& info);
    void buildRows();
    void refreshInfo();
    void resetOtherRows(VUILIB::VProgressWidget* keep);
    void setInterval(int ms);
    void recolour(VUILIB::VProgressWidget* widget, const QColor& colour);
    VUILIB::VProgressWidget* firstWidget() const;

    VProgramFileItemBase* m_item = nullptr;
    QPointer<VMediaItemBase> m_media;
    // The record points at this copy of the media item's thumbnail.
    QPixmap m_thumbnail;
    QList<VUILIB::VProgressWidget*> m_widgets;
    VUILIB::VProgressWidget* m_playlistWidget = nullptr;
    VUILIB::VProgressWidget* m_current = nullptr;
    QTimer* m_timer = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
