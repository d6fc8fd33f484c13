#pragma once
// A tile of the tile view: the play area (thumbnail, loading state, badges,
// the preview player's picture) over a bar of kind-dependent controls. Video
// and audio tiles preview their file in the play area through the engine's
// stand-alone preview player.

#include "panels/medialib/mediadisplaywidget.h"

#include <QPoint>
#include <QRect>
#include <QRunnable>

class VMediaPlayArea;

class VMediaPlayerWidget : public VMediaDisplayWidget, public QRunnable
{
    Q_OBJECT
public:
    explicit VMediaPlayerWidget(VMediaContainerBase* container);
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
    void onProgressSeeked(qint64 ms);
    void onNameEditFinished();
    void onRenameFinished();
    void onBtnPreplanPlay();
    void onLoadingStateChanged(int state);
    void onPictureOptChange(bool optimized);
};
