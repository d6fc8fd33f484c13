#pragma once
// What the tablet request tests share: the preplan page fixture's real
// project on the real engine (canvases, default programs, a clip and a
// picture made by ffmpeg, the preplan-group list, a LAN link that records
// the commands forwarded to peers), the handlers called as the dispatcher
// calls them, and the settings and registry values the requests change put
// back after each case.

#include "tests/tablet/tabletwait.h"
#include "tests/panels/properties/preplanpagefixture.h"

#include "core/configer.h"
#include "tablet/websocketresponehandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace tablettest {

using preplanpagetest::drain;
using preplanpagetest::waitFor;

using Handler = QString (VWebSocketResponeHandler::*)(const QJsonObject&);

inline const QString kRequestId = QStringLiteral("tablet-req-17");

// A request of the name with its params (none: no "params" member).
inline QJsonObject request(const char* rest, const QJsonValue& params = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject object{{QStringLiteral("OstrevaneMsg"), QStringLiteral("OstrevaneMsg_") + QLatin1String(rest)},
                       {QStringLiteral("identificationID"), kRequestId}};
    if (!params.isUndefined())
        object.insert(QStringLiteral("params"), params);
    return object;
}

// Runs one handler as the dispatcher does and parses its reply; an empty
// object when it answered nothing or with a text that is no JSON object.
inline QJsonObject ask(Handler handler, const QJsonObject& req)
{
    VWebSocketResponeHandler holder(kRequestId);
    const QString text = (holder.*handler)(req);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

class TabletRequestTest : public preplanpagetest::PrePlanPageTest
{
protected:
    void SetUp() override
    {
        VConfiger* config = VConfiger::instance();
        for (const char* name : {"RealMode", "Volume", "Mute", "RT_BlackOutput"})
            m_savedSettings.insert(QLatin1String(name), config->getInt(QLatin1String(name)));
        // Absent values are put back as the defaults their readers take.
        m_savedRegistry.insert(QStringLiteral("usermode"), readRegistryValue(QStringLiteral("usermode"), 0));
        m_savedRegistry.insert(QStringLiteral("comport"), readRegistryValue(QStringLiteral("comport"), "com1"));
        PrePlanPageTest::SetUp();
    }

    void TearDown() override
    {
        PrePlanPageTest::TearDown();
        VConfiger* config = VConfiger::instance();
        config->setValue("RT_BlackOutput", m_savedSettings.value("RT_BlackOutput") != 0);
        config->setValue("Mute", m_savedSettings.value("Mute") != 0);
        config->setValue("Volume", m_savedSettings.value("Volume"));
        config->setValue("RealMode", m_savedSettings.value("RealMode") != 0);
        for (auto it = m_savedRegistry.cbegin(); it != m_savedRegistry.cend(); ++it)
            writeRegistryValue(it.key(), it.value());
    }

    // The command types handed to the LAN since the last call.
    QList<int> newCommands()
    {
        const QList<int> all = link.types();
        const QList<int> fresh = all.mid(m_seenCommands);
        m_seenCommands = int(all.size());
        return fresh;
    }

    // A file item of the medium in the program's first layer.
    VProgramFileItemBase* placeOn(VProgramItem* program, VMediaItemBase* media)
    {
        if (!program)
            return nullptr;
        return VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), media, nullptr,
                                                        program->layerAt(0),
                                                        enginetest::axisRect(0, 0, 640, 360), true, false, 0);
    }

private:
    QMap<QString, int> m_savedSettings;
    QMap<QString, QVariant> m_savedRegistry;
    int m_seenCommands = 0;
};

}  // namespace tablettest
