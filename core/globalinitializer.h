#pragma once
// The start-up registry, filled by file-scope registrations before main():
// init functions (run once by main() after the application object exists)
// and, keyed by media-type flag, the media-info factories and media-item
// creators of the media kinds. A later registration of a flag replaces an
// earlier one. Written only during static initialisation; read afterwards.
//
// A registration from a source file:
//
//     static const bool registered = [] {
//         VGlobalInitializer::instance()->appendInit(initEffectCatalogue);
//         return true;
//     }();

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
    using InitFunction = std::function<void()>;
    // Makes the empty description record of a media kind.
    using MediaInfoFactory = std::function<std::shared_ptr<st_MediaInfoStru>()>;
    // Creates a media item of a kind from its saved node; the caller owns the item.
    using MediaItemCreator = std::function<VMediaItemBase*(VDataPack)>;

    static VGlobalInitializer* instance();

    void appendInit(InitFunction function) { initList.append(std::move(function)); }
    void registerMediaInfoFactory(int mediaType, MediaInfoFactory factory)
    {
        mediaInfoFactories.insert(mediaType, std::move(factory));
    }
    void registerMediaItemCreator(int mediaType, MediaItemCreator creator)
    {
        mediaItemCreators.insert(mediaType, std::move(creator));
    }

    // Runs every init function in registration order, skipping empty ones.
    // Nothing is caught: an exception leaves at once.
    void runInitList();

    QList<InitFunction> initList;
    QMap<int, MediaInfoFactory> mediaInfoFactories;
    QMap<int, MediaItemCreator> mediaItemCreators;

private:
    VGlobalInitializer();
};
