#pragma once
// Time-line effects of file items kept as text ("points" of each effect by
// item guid and type bit), installed in place of the effects subsystem so that
// both hosts of a test can compare them; and a file item to carry them. The
// services answer as the effects subsystem's do (checked against it on the
// same calls in tests/model/timeeffects/fileitem_test.cpp): only the key-framed
// kinds' type bits make an effect, adding keeps an existing one, saving and
// loading say whether the item has the effect.

#include "core/datapack.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/timeeffectservices.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegExp>
#include <QStringList>

class FakeTimeEffects
{
public:
    void install()
    {
        VTimeEffectServices s;
        s.addEffect = [this](VProgramFileItemBase* item, int type, bool notify) {
            log << QStringLiteral("add %1 %2 %3").arg(item->guid()).arg(type).arg(notify);
            if (!isKind(type))
                return;
            auto& effects = points[item->guid()];
            if (!effects.contains(type))
                effects.insert(type, QStringLiteral("seeded"));
        };
        s.removeEffect = [this](VProgramFileItemBase* item, int type, bool notify) {
            log << QStringLiteral("remove %1 %2 %3").arg(item->guid()).arg(type).arg(notify);
            points[item->guid()].remove(type);
        };
        s.saveEffect = [this](VProgramFileItemBase* item, int type, VDataPack out) {
            const auto effects = points.value(item->guid());
            if (!effects.contains(type))
                return false;
            out.setAttribute(QStringLiteral("points"), effects.value(type));
            return true;
        };
        s.loadEffect = [this](VProgramFileItemBase* item, int type, const VDataPack& in) {
            auto& effects = points[item->guid()];
            if (!effects.contains(type))
                return false;
            effects[type] = in.attribute(QStringLiteral("points")).toString();
            return true;
        };
        setTimeEffectServices(s);
    }

    // One of the key-framed kinds: a single type bit from 0x1 to 0x400000.
    static bool isKind(int type) { return type > 0 && type <= 0x400000 && (type & (type - 1)) == 0; }

    // "item:type=points" for every effect, in guid and type order.
    QStringList state() const
    {
        QStringList lines;
        for (auto item = points.cbegin(); item != points.cend(); ++item)
            for (auto effect = item->cbegin(); effect != item->cend(); ++effect)
                lines << QStringLiteral("%1:%2=%3").arg(item.key()).arg(effect.key()).arg(effect.value());
        return lines;
    }

    // A file item (under itemGuid) of a media file (under mediaGuid) on the
    // first layer of the program; null when the program does not exist.
    static VProgramFileItemBase* placeItem(const QString& mediaGuid, const QString& itemGuid,
                                           const QString& programGuid)
    {
        static FakeMediaEngine* const engine = new FakeMediaEngine;
        VMediaEngine::install(engine);
        auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(programGuid);
        if (!program || !program->layerAt(0))
            return nullptr;
        VMediaManager* media = VMediaManager::instance();
        media->createDefaultGroups();
        // One path per media guid: a library holds a file only once.
        const QString path = QStringLiteral("/library/clip-%1.mp4").arg(QString(mediaGuid).remove(QRegExp("[{}]")));
        VMediaItemBase* file = media->addFile(mediaGuid, media->getMediaGroup(1), path, 10, false);
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        if (!file)
            return nullptr;
        file->setInitState(InitReady);
        return VProgramManager::instance()->addFileItem(itemGuid, file, nullptr, program->layerAt(0),
                                                        {0, 0, 10, 0, 0, 10, 10, 10}, true, false, 0);
    }

    QMap<QString, QMap<int, QString>> points;
    QStringList log;
};
