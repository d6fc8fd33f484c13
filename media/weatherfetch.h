#pragma once
// Fetching the weather of one city from the weather web service: an HTTP GET
// of "<service address>WeatherApi?citykey=<key>" answered with XML, waited for
// a bounded time on the calling thread; and the table of the service's city
// keys.

#include "media/weatherinfo.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

class VParseWeatherData : public QObject
{
    Q_OBJECT
public:
    // How a fetch ended.
    enum Outcome {
        Pending,      // no reply yet
        Answered,     // a reply was read and parsed (what it held is in the record)
        NetworkError, // the service could not be reached or refused
        BadReply,     // the reply was larger than the cap
    };

    // Sends the request at once (to the address of weatherServiceAddress()).
    VParseWeatherData(QObject* parent, const QString& cityKey, const QString& cityName);
    ~VParseWeatherData() override;

    // Waits up to ms milliseconds for the reply, running the calling thread's
    // events (but no user input) meanwhile; true when a reply came (with or
    // without a network error), false on a time-out.
    bool waitDone(int ms);
    // Writes the fetched texts into target (see the weather item).
    void fillRecord(_WeatherInfo& target) const;
    Outcome outcome() const { return m_outcome; }
    QString errorText() const { return m_error; }

    // The parsing of a reply body, on its own for tests.
    void parseReply(const QString& text);

    // Reply bodies larger than this are refused.
    static constexpr qint64 kMaxReplyBytes = 1 << 20;

public slots:
    void replayFinished(QNetworkReply* reply);

private:
    void readIndexDetails(class QXmlStreamReader& reader);

    QString m_address;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    _WeatherInfo m_info;
    QString m_place;  // the reply's "city" text (not used)
    QStringList m_details;
    QStringList m_types;
    QStringList m_winds;
    bool m_done = false;
    bool m_capped = false;
    Outcome m_outcome = Pending;
    QString m_error;
    QString m_cityName;
};

// The weather service's address: the setting "WeatherServiceAddress".
QString weatherServiceAddress();
// The request address for a city key: the service address (a "/" added when
// it has none at its end) + "WeatherApi?citykey=" + the key; empty when the
// service address is no http or https address.
QString weatherRequestAddress(const QString& serviceAddress, const QString& cityKey);

// City name -> city key, read once from the city-key resource; a name listed
// twice keeps its first key.
const QHash<QString, QString>& cityKeys();
// The key of a city name, or an empty text for a name not in the table.
QString cityKeyOf(const QString& cityName);
// Parses the city-key list text ("key":"name" entries joined by commas, an
// optional byte-order mark first) into the table form.
QHash<QString, QString> loadCityKeys(const QString& text);
