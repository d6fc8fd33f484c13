// Preplans keep their thumbnails in the project's thumbnail map.
#include "media/preplanmediaitem.h"
#include "model/projectmanager.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(PrePlanWiring, ThumbnailsAreKeptInTheProjectThumbnailMap)
{
    const QString id = "{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a03}";
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const VPrePlanServices hooks = prePlanServices();
    // Both hooks are called below, so an unset one must end the test here.
    ASSERT_TRUE(hooks.setThumbnail && hooks.thumbnail);
    hooks.setThumbnail(id, picture);
    EXPECT_EQ(VProjectManager::instance()->thumbnailMap().value(id), picture);
    EXPECT_EQ(hooks.thumbnail(id), picture);
    // The picture is gone for the hook as soon as the map loses it, so the hook keeps no copy.
    // Removing it also cleans the project manager shared by other tests.
    VProjectManager::instance()->thumbnailMap().remove(id);
    EXPECT_TRUE(hooks.thumbnail(id).isNull());
}
