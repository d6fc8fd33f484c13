#pragma once
// The picture part of a library tile: the item's loading state, thumbnail or
// damaged-file icon, the edit/output badge of preplans and a preplan's
// shortcut key. The engine's preview player draws the item's video into a
// native window that covers the area while a preview is open.

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QString>

class VMediaItemBase;

class VMediaPlayArea : public QFrame
{
    Q_OBJECT
public:
    explicit VMediaPlayArea(QWidget* parent);

    void setMediaItem(VMediaItemBase* item);
    VMediaItemBase* mediaItem() const;
    void setBadgeText(const QString& text);
    QString badgeText() const { return m_badgeText; }

    // The output badge image in use, chosen by the interface language.
    QPixmap outputBadge() const { return m_outputBadge; }

    // Where a picture of that size is drawn in an area of the given size: at its
    // own size and centred when smaller both ways, a 60 x 60 icon at 45 x 45
    // centred, anything else stretched over the whole area.
    static QRect pictureRect(const QSize& picture, const QSize& area);

    // A failed item's reason laid out in an area of that size: wrapped at
    // word ends (inside a word only when it is wider than the area), lines
    // ended by "\n", at the largest pixel size of 12 down to 9 at which all
    // of it fits; when it does not fit even at 9 its last line shown ends in
    // "…" (the tile's tip shows it whole). The pixel size goes into font.
    static QString failureText(const QString& reason, QFont& font, const QSize& area);

    // The window the preview player draws into: a child covering the area,
    // made on first use and shown; hideVideoWindow puts the area's own
    // picture back. Only this child is a window of the X server: a native
    // window in every tile would make every tile, its parts and the grid
    // native windows too, and a library of hundreds of items slow to open,
    // lay out and close.
    WId videoWindow();
    void hideVideoWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A failed item's tip is its reason, whole.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintShortcut(QPainter& painter, const QString& text);

    QPointer<VMediaItemBase> m_item;
    QString m_badgeText;
    QPixmap m_outputBadge;
    QPixmap m_editBadge;
    QWidget* m_video = nullptr;
};
