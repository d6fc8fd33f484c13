#pragma once
// The weather item: the current weather of one city, fetched from the weather
// web service when the item is made, every hour and on every settings change,
// drawn with the item's font, colours and layout into an image that the engine
// takes as a memory image.
//
// Thread use: settings, fetching and drawing run on the main thread; the
// engine's thread only takes a copy of the drawn image (under a lock)
// and clears the atomic dirty flag.

#include "media/corebases.h"
#include "media/weatherinfo.h"


#include <atomic>
#include <memory>
#include <mutex>

class QTimer;

class VWeatherMediaItem : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x100000;
    // How long a fetch waits for the service.
    static constexpr int kFetchWaitMs = 3000;

    // How a fetch-and-apply ended. Anything but Fetched is a failure the
    // caller reports; the settings' visual part is applied in every case.
    enum FetchResult {
        Fetched,   // the service answered with the weather
        TimedOut,  // no answer in time: the texts stay as they were
        Failed,    // the service could not be reached, refused, or answered without a temperature
    };

    // With fetchNow the item fetches the weather of its default place at once.
    explicit VWeatherMediaItem(const QString& resourceId, bool fetchNow = true);

    // Fetches the weather of the settings' place into the settings' texts
    // (the texts stay as given on a time-out); error gets the reason of a failure.
    static FetchResult fetchWeather(_WeatherInfo& settings, QObject* fetcherParent, QString* error = nullptr);
    // The fetch-and-apply sequence: fetch for the settings' place, apply the
    // settings with what was fetched, produce the thumbnail again.
    FetchResult fetchAndApply(const _WeatherInfo& settings);
    // Fetch and apply for the item's own place.
    FetchResult refreshWeather();
    void applySettings(const _WeatherInfo& settings);
    // Draws the settings into image and stores the image size in _iWidth and _iHeight.
    static void drawWeatherImage(_WeatherInfo& settings, QImage& image);

    QImage currentImage(bool force) const override;
    void save(VDataPack node) override;

    const _WeatherInfo& settings() const { return m_settings; }
    FetchResult lastFetch() const { return m_lastFetch; }
    QString lastFetchError() const { return m_lastFetchError; }

signals:
    // After every fetch-and-apply: the result and, for a failure, its reason.
    void fetchFinished(int result, const QString& error);

public slots:
    void UpdateWeather();

private:
    std::shared_ptr<st_WeatherMediaStru> m_record;
    QTimer* m_refreshTimer = nullptr;
    _WeatherInfo m_settings;  // main thread only
    mutable std::mutex m_imageMutex;
    QImage m_image;  // replaced whole on the main thread, never painted into once stored
    bool m_updating = false;
    mutable std::atomic<bool> m_dirty{false};
    FetchResult m_lastFetch = Fetched;
    QString m_lastFetchError;
};

// The creator of flag 0x100000: the item of a saved "file" node.
VMediaItemBase* createWeatherMediaItem(VDataPack node);
