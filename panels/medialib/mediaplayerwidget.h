#pragma once
// A tile of the tile view: the play area (thumbnail, loading state, badges,
// the preview player's picture) over a bar of kind-dependent controls. Video
// and audio tiles preview their file in the play area through the engine's
// stand-alone preview player.

#include "media/mediadrag.h"
#include "panels/medialib/mediadisplaywidget.h"

#include <QPoint>
#include <QRect>
#include <QList>
#include <QRunnable>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QTimer;
class VLineEdit;
class VMaskWindget;
class VMediaPlayArea;
class VMediaPlayerWidget;
class VPlayProgressBar;
namespace VUILIB {
class VToolButton;
}
namespace pellumar {
class IBasePlayer;
}

// What the tiles ask of parts built elsewhere beyond the entry pages
// (mediapageservices.h); an unset entry answers with the neutral value and is
// logged once.
struct VMediaTileServices
{
    // The media-type flags of a play list's entries.
    std::function<QList<int>(VMediaItemBase* playlist)> playlistEntryTypes;
};
VMediaTileServices& mediaTileServices();

class VMediaPlayerWidget : public VMediaDisplayWidget, public QRunnable
{
    Q_OBJECT
public:
    // A tile of the container, made inside parentWidget (the container when
    // none is given).
    explicit VMediaPlayerWidget(VMediaContainerBase* container, QWidget* parentWidget = nullptr);
    ~VMediaPlayerWidget() override;

    void run() override {}

    bool setLoadingPlaceholder(void* key, const QString& filePath, int number) override { return false; }
    bool setMediaItem(VMediaItemBase* item) override;
    void onItemIconChanged() override;
    void setSelected(bool selected) override;
    void onItemSettingsChanged() override;
    void onItemThumbChanged() override;
    void onMediaStateChanged() override;
    void startRename() override;
    void showShortCut(const QString& text) override;
    void showKvShortCut() override;
    bool isRenaming() const override;

    // Called by the tile view.
    void setCompact(bool compact);
    void setBadgeText(const QString& text);
    void setMaskVisible(bool visible);
    void setIndex(int n);
    QRect globalRect() const;
    // The preview player has the item's file open.
    bool isOpened() const;
    VMediaPlayArea* playArea() const;
    // The control mask last applied (bits as in controlMaskFor).
    int controlMask() const { return m_controlMask; }
    // The bar controls a kind shows: 0x02 stop, 0x04 progress bar, 0x10 kind
    // icon and name, 0x20 duration, 0x40 delete, 0x80 edit, 0x100/0x200 page
    // buttons, 0x1000 main key-visual badge.
    static int controlMaskFor(VMediaItemBase* item);
    // The progress bar's position callback.
    qint64 previewPosition();
    // The button that opens a failed office document again (shown only then).
    QPushButton* retryButton() const { return m_retry; }
    // Whether a mouse move to pos (tile coordinates) with those buttons held
    // starts a drag of the tile's item.
    bool dragWanted(const QPoint& pos, Qt::MouseButtons buttons) const;
    // What a tile drag of the item carries; no mime data when the item may not be dragged.
    static MediaDrag::Package dragPackage(VMediaItemBase* item);

signals:
    void playSignal();
    void itemMousePresseSignal();
    void itemMouseReleaseSignal(bool left);

public slots:
    void onBtnClicked_Stop();
    void onBtnClicked_Delete();
    void onBtnClicked_Edit();
    void onBtnClicked_PrevPage();
    void onBtnClicked_NextPage();
    void onBtnClicked_Retry();
    void onProgressSeeked(qint64 ms);
    void onNameEditFinished();
    void onRenameFinished();
    void onBtnPreplanPlay();
    void onLoadingStateChanged(int state);
    void onPictureOptChange(bool optimized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // Runs the office page command for the tile's document.
    void turnOfficePage(bool previous);
    void buildUi();
    void applyControlMask(int mask);
    void refreshState();
    bool hasProblem() const;
    bool isPictureOptimized() const;
    bool openPreview();
    void updateFitQuad();
    void placeOverlayButtons();
    // Shows the retry button on a failed office document, hides it otherwise.
    void updateRetry();
    void setNameStyle(const QString& style);
    void runRename(const QString& guid, const QString& name);
    bool playlistMayDrag() const;

    VMediaPlayArea* m_playArea = nullptr;
    pellumar::IBasePlayer* m_player = nullptr;
    bool m_opened = false;
    bool m_compact = false;
    bool m_shownOnce = false;
    bool m_renaming = false;
    QPoint m_pressPos;
    VMaskWindget* m_mask = nullptr;
    QMovie* m_loadingMovie = nullptr;
    QTimer* m_renameTimer = nullptr;
    int m_controlMask = 0;

    QFrame* frame_2 = nullptr;
    QFrame* frame_playctrl = nullptr;
    QFrame* frame_info = nullptr;
    QHBoxLayout* m_infoLayout = nullptr;
    VUILIB::VToolButton* btnStop = nullptr;
    VPlayProgressBar* progressbar = nullptr;
    QLabel* label_type = nullptr;
    QLabel* label_filename_2 = nullptr;
    VLineEdit* lineEditName = nullptr;
    QLabel* label_duration = nullptr;
    VUILIB::VToolButton* btnEdit = nullptr;
    QLabel* label_loadingState = nullptr;
    VUILIB::VToolButton* btnDelete = nullptr;
    QLabel* label_KV = nullptr;
    VUILIB::VToolButton* m_prevPage = nullptr;
    VUILIB::VToolButton* m_nextPage = nullptr;
    VUILIB::VToolButton* m_preplanPlay = nullptr;
    QPushButton* m_retry = nullptr;
};
