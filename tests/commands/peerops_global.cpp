#include "peerops_global.h"

#include "commands/globalcommands.h"
#include "core/configer.h"
#include "fakeeffects.h"
#include "model/engineapi.h"
#include "model/recordingengine.h"

#include <QStringList>

void registerGlobalPeerOps(PeerOps& ops)
{
    // The mixer of the machine running the tests is left alone.
    static QStringList systemVolumes;
    CmdImpl::GlobalCtrl::VGlobalCtrlServices s;
    s.setSystemVolume = [](int volume) {
        systemVolumes << QString::number(volume);
        return true;
    };
    CmdImpl::GlobalCtrl::setGlobalCtrlServices(s);
    static FakeTimeEffects effects;
    effects.install();

    // Writes settings directly (not through a command).
    ops["settings.set"] = [](const QVariantMap& a) {
        const QVariantMap values = a.value("values").toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
        return QVariantMap{{"ok", true}};
    };
    // The named settings as text, as the settings store gives them.
    ops["settings.get"] = [](const QVariantMap& a) {
        QVariantMap values;
        for (const QString& name : a.value("names").toStringList())
            values.insert(name, VConfiger::instance()->getString(name));
        return values;
    };
    ops["global.state"] = [](const QVariantMap&) {
        QStringList engineCalls;
        if (auto* engine = dynamic_cast<RecordingEngine*>(VEngineApi::installed()))
            engineCalls = engine->calls.filter(QRegExp("^set"));
        return QVariantMap{{"systemVolumes", systemVolumes}, {"engineCalls", engineCalls}, {"effects", effects.state()}};
    };
    // A file item of a fresh media file on a managed program's first layer.
    ops["timeline.fileitem.create"] = [](const QVariantMap& a) {
        const bool ok = FakeTimeEffects::placeItem(a.value("media").toString(), a.value("item").toString(),
                                                   a.value("program").toString()) != nullptr;
        return QVariantMap{{"ok", ok}};
    };
}
