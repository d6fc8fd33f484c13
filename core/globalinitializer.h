#pragma once
// The registry of the media kinds, keyed by media-type flag: their
// media-info factories and media-item creators. A later registration of a
// flag replaces an earlier one. The media floor's start-up (installMedia,
// media/mediainstall.h) fills it; it is read afterwards.

#include <QList>
#include <QMap>
#include <QObject>
#include <functional>
#include <memory>

class VDataPack;
struct st_MediaInfoStru;
class VMediaItemBase;

class VGlobalInitializer : public QObject
{
    Q_OBJECT

public:
    // Makes the empty description record of a media kind.
    using MediaInfoFactory = std::function<std::shared_ptr<st_MediaInfoStru>()>;
    // Creates a media item of a kind from its saved node; the caller owns the item.
    using MediaItemCreator = std::function<VMediaItemBase*(VDataPack)>;

    static VGlobalInitializer* instance();

    void registerMediaInfoFactory(int mediaType, MediaInfoFactory factory)
    {
        mediaInfoFactories.insert(mediaType, std::move(factory));
    }
    void registerMediaItemCreator(int mediaType, MediaItemCreator creator)
    {
        mediaItemCreators.insert(mediaType, std::move(creator));
    }

    QMap<int, MediaInfoFactory> mediaInfoFactories;
    QMap<int, MediaItemCreator> mediaItemCreators;

private:
    VGlobalInitializer();
};
