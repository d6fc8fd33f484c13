#include "media/office/pagepictures.h"

#include <QDir>
#include <QPainter>

#include <algorithm>

int countPagePictures(const QString& folder, int& finishedCount)
{
    if (finishedCount >= 0)
        return finishedCount;
    if (folder.isEmpty())
        return 0;
    const QDir pages(folder);
    const int count = pages.entryList({QStringLiteral("*.png")}, QDir::Files).size();
    if (pages.exists(QStringLiteral("done.txt")))
        finishedCount = count;
    return count;
}

QImage crossFadePages(const QImage& previous, const QImage& current, qint64 elapsedMs, qint64 transitionMs)
{
    if (current.isNull() || transitionMs <= 0)
        return current;
    const qint64 elapsed = std::clamp<qint64>(elapsedMs, 0, transitionMs);
    // A new picture for every frame of the fade: the engine may still hold the
    // last one. The old page is laid down whole and the new one over it with
    // the elapsed share, so every pixel is (1 - share) old + share new: each
    // page weighs 0.5 half way and the picture never dims during the fade.
    QImage blend(current.size(), QImage::Format_RGB32);
    blend.fill(Qt::black);
    QPainter painter(&blend);
    if (!previous.isNull())
        painter.drawImage(blend.rect(), previous);
    painter.setOpacity(double(elapsed) / double(transitionMs));
    painter.drawImage(blend.rect(), current);
    painter.end();
    return blend;
}
