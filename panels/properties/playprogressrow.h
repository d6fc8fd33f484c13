#pragma once
// One row of the play-progress page: it follows one file item while it plays.
// An ordinary file item shows one progress widget; a play-list file item shows
// one widget for the whole list and one widget per entry of the list, each
// kept under its entry number (an entry without a medium gets no widget, and
// the engine's entry numbers still find the right ones). The row fills the widget's record from the
// file item and its media item, reads the engine position on a timer (every
// 50 ms while the file plays; otherwise at each change of its play state and
// then every 500 ms until the position stands still, after which the timer
// sleeps until the state changes again), turns the play button into play/pause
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

#include <map>

class QTimer;
class QVBoxLayout;
class VMediaItemBase;
class VPlayListMediaItem;
class VProgramFileItemBase;
struct VEngineObject;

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
    // The widgets in layout order: the file's widget, or the play list's own
    // followed by its entries' widgets.
    QList<VUILIB::VProgressWidget*> progressWidgets() const;
    // The play list's own widget; null for an ordinary file.
    VUILIB::VProgressWidget* playListWidget() const { return m_playlistWidget; }
    // The widget of play-list entry number entry; null when it has none.
    VUILIB::VProgressWidget* entryWidget(int entry) const;
    // The widget last marked playing or last dragged; null when none.
    VUILIB::VProgressWidget* currentEntry() const { return m_current; }
    int refreshInterval() const;
    // Whether the position is being read on the timer.
    bool refreshing() const;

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
    bool fillFromEntry(VUILIB::_ProgressInfo& info, int entry);
    VPlayListMediaItem* playListMedia() const;
    // The file item's engine play list; null when it is dead or its engine
    // object is no play list.
    VEngineObject* enginePlayList() const;
    // Marks the widget of an entry the engine plays as the one playing.
    void markEntryPlaying(VUILIB::VProgressWidget* widget);
    void connectWidget(VUILIB::VProgressWidget* widget);
    void onMediaRenamed(VMediaItemBase* media);
    void buildRows();
    void refreshInfo();
    void resetOtherRows(VUILIB::VProgressWidget* keep);
    // Reads the position every kPlayingIntervalMs.
    void followPlayback();
    // Reads the position now and every kIdleIntervalMs until it stands still.
    void settle();
    void recolour(VUILIB::VProgressWidget* widget, const QColor& colour);
    VUILIB::VProgressWidget* firstWidget() const;
    // The entry number of the entry that plays at a list time; -1 without one.
    int entryAtListTime(const VPlayListMediaItem& list, qint64 time) const;

    VProgramFileItemBase* m_item = nullptr;
    QPointer<VMediaItemBase> m_media;
    // The record points at this copy of the media item's thumbnail.
    QPixmap m_thumbnail;
    QList<VUILIB::VProgressWidget*> m_widgets;
    // Entry number -> widget, for play lists; the engine and the list name entries by number.
    std::map<int, VUILIB::VProgressWidget*> m_entryWidgets;
    // The entries' records point at these copies of their thumbnails.
    std::map<int, QPixmap> m_entryThumbnails;
    VUILIB::VProgressWidget* m_playlistWidget = nullptr;
    VUILIB::VProgressWidget* m_current = nullptr;
    QTimer* m_timer = nullptr;
    // Settling (see settle()) and the positions of the last reading.
    bool m_settling = false;
    QList<qint64> m_lastPositions;
    QVBoxLayout* m_layout = nullptr;
};
