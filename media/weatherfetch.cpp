/*
 * Asks the weather service for one city's weather and turns the XML answer into texts for a
 * weather record. Constructing the object sends the request, waitDone runs events until
 * replayFinished has judged the reply or the time is up, and fillRecord copies the parsed texts
 * out. The free functions build the request address from the setting and look city keys up in a
 * table loaded on first use.
 */
#include "media/weatherfetch.h"

#include "core/configer.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

VParseWeatherData::VParseWeatherData(QObject* parent, const QString& cityKey, const QString& cityName)
    : QObject(parent), m_info(_WeatherInfo()), m_cityName(cityName)
{
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &VParseWeatherData::replayFinished);
    m_address = weatherRequestAddress(weatherServiceAddress(), cityKey);
    // An unusable address ends the fetch here: m_done is already true, so waitDone returns at
    // once, and m_reply stays null.
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("the weather service address \"%1\" is no http or https address")
                      .arg(weatherServiceAddress());
        m_outcome = NetworkError;
        m_done = true;
        return;
    }
    m_reply = m_manager->get(QNetworkRequest(QUrl(m_address)));
    // A body larger than the cap is not read to its end.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // m_capped is set before abort() because abort() itself emits finished, and replayFinished
        // must already see the flag to report BadReply.
        if (received > kMaxReplyBytes && m_reply && !m_capped) {
            m_capped = true;
            m_reply->abort();
        }
    });
}

VParseWeatherData::~VParseWeatherData()
{
    // A pending request goes with its manager; its late reply can no longer arrive.
    if (m_reply)
        m_reply->abort();
}

// A time-out leaves the request open and the outcome Pending, so a later call can go on waiting
// for the same reply.
bool VParseWeatherData::waitDone(int ms)
{
    if (m_done)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The queued quit is handled after the directly connected replayFinished has run, so m_done is
    // already set when the loop ends.
    connect(m_manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    timer.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_done;
}

void VParseWeatherData::replayFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (reply == m_reply)
        m_reply = nullptr;
    const QString tooLarge = QStringLiteral("the weather reply is larger than %1 bytes").arg(kMaxReplyBytes);
    // The cap is tested first, since an aborted reply also carries an error and would otherwise
    // count as NetworkError.
    if (m_capped) {
        m_outcome = BadReply;
        m_error = tooLarge;
    } else if (reply->error() != QNetworkReply::NoError) {
        m_outcome = NetworkError;
        m_error = reply->errorString();
    } else {
        // Reading one byte past the cap tells a full body from a larger one: 1048576 bytes are
        // parsed, 1048577 are refused.
        const QByteArray body = reply->read(kMaxReplyBytes + 1);
        if (body.size() > kMaxReplyBytes) {
            m_outcome = BadReply;
            m_error = tooLarge;
        } else {
            parseReply(QString::fromUtf8(body));
            m_outcome = Answered;
        }
    }
    m_done = true;
    reply->deleteLater();
}

// Takes the text of the known elements at whatever depth they stand. Repeated fengli and type
// texts are collected in order for fillRecord to pick from, while a repeated wendu keeps the last
// value. The lists are not cleared, so a second call on the same object adds to the first.
void VParseWeatherData::parseReply(const QString& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // The service has no use for document types; their entities are not expanded.
            reader.raiseError(QStringLiteral("a document type declaration is not accepted"));
        }
        if (reader.hasError()) {
            qDebug() << "read city xml  error" << reader.errorString();
            return;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = reader.name();
        auto text = [&reader] { return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement); };
        if (name == QLatin1String("city"))
            m_place = text();
        else if (name == QLatin1String("wendu"))
            m_info._strTemp = text();
        else if (name == QLatin1String("fengli"))
            m_winds.append(text());
        else if (name == QLatin1String("type"))
            m_types.append(text());
        else if (name == QLatin1String("shidu"))
            m_info._strHumidity = text();
        else if (name == QLatin1String("pm25"))
            m_info._strPM25 = text();
        else if (name == QLatin1String("zhishus")) {
            readIndexDetails(reader);
            return;
        }
        if (reader.hasError()) {
            qDebug() << "read city xml  error" << reader.errorString();
            return;
        }
    }
}

// Reads to the end of the document, not just of zhishus, so parseReply has nothing left to do
// afterwards. An error stops the walk but keeps the details already complete.
void VParseWeatherData::readIndexDetails(QXmlStreamReader& reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError())
            break;
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("detail")) {
            const QString detail = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (reader.hasError())
                break;
            m_details.append(detail);
        }
    }
    if (reader.hasError())
        qDebug() << "read city xml  error" << reader.errorString();
    // The clothing advice is the third index; with fewer there is none.
    m_info._strWear = m_details.size() >= 3 ? m_details.at(2) : QString();
}

// The place is the name the caller asked for, not the one in the reply. Temperature, PM2.5,
// humidity and clothing texts are overwritten even by empty ones, but wind and weather keep their
// old text unless the reply had two entries: with fengli texts A, B, C the wind becomes B.
void VParseWeatherData::fillRecord(_WeatherInfo& target) const
{
    target._strPlace = m_cityName;
    target._strTemp = m_info._strTemp;
    target._strPM25 = m_info._strPM25;
    target._strHumidity = m_info._strHumidity;
    target._strWear = m_info._strWear;
    target.displayDuration = 60000;
    if (m_winds.size() >= 2)
        target._strWind = m_winds.at(1);
    if (m_types.size() >= 2)
        target._strWeather = m_types.at(1);
}

QString weatherServiceAddress()
{
    return VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"));
}

QString weatherRequestAddress(const QString& serviceAddress, const QString& cityKey)
{
    QString base = serviceAddress.trimmed();
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // Without the slash, a base ending in "api" would run on as "apiWeatherApi".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Encoding keeps characters such as & in the key from changing the query; a blank becomes %20.
    return base + QStringLiteral("WeatherApi?citykey=") + QString::fromLatin1(QUrl::toPercentEncoding(cityKey));
}

// The list has the key first but is looked up by name, so each entry is turned round: "1":"A"
// followed by "2":"A" gives A the key 1.
QHash<QString, QString> loadCityKeys(const QString& source)
{
    QString text = source;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QHash<QString, QString> table;
    static const QRegularExpression entry(QStringLiteral("\"([^\"]*)\"\\s*:\\s*\"([^\"]*)\""));
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1);
        const QString name = m.captured(2);
        if (!table.contains(name))
            table.insert(name, key);
    }
    return table;
}

const QHash<QString, QString>& cityKeys()
{
    // Filled once, on the first call, even when several threads arrive together; a missing
    // resource leaves the table empty for the rest of the run.
    static const QHash<QString, QString> table = [] {
        QFile file(QStringLiteral(":/mediaitem/Resources/mediaItem/citykeys.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "weather: the city-key list is missing";
            return QHash<QString, QString>();
        }
        return loadCityKeys(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

QString cityKeyOf(const QString& cityName)
{
    return cityKeys().value(cityName);
}
