#pragma once
// The program, cue and layer commands as this host alone runs them: a model
// test has no command framework, so these stand in for the commands start-up
// installs, each doing what its command does here (play, pause, stop and seek
// the program or file item; a changed cue is announced; a file item moves in
// its layer; a layer takes its changed record) without peers to repeat it.
// Installed while the object lives; what was installed comes back.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "effects/rendereffectobj.h"
#include "model/controlitem.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrect.h"
#include "tests/keepservices.h"

class LocalProgramCommands
{
public:
    LocalProgramCommands()
        : m_program(programCommandHooks(), setProgramCommands),
          m_control(keepThroughUpdate<VControlActions>(updateControlActions, setControlActions)),
          m_layers(keepThroughUpdate<VLayerServices>(updateLayerServices, setLayerServices))
    {
        VProgramCommands c = programCommandHooks();
        c.playPause = [](VProgramItem* program, bool play, qint64 time) {
            play ? program->play(time) : program->pause(time);
        };
        c.seek = [](VProgramItem* program, qint64 position, qint64 time) { program->seek(position, time); };
        c.seekFile = [](VProgramFileItemBase* item, qint64 position) {
            VEngineApi* api = VEngineApi::current();
            item->seek(position, api ? api->alignedTime(2) : 0);
        };
        setProgramCommands(c);
        updateControlActions([](VControlActions& a) {
            a.setPointTime = [](VProgramItem* program, qint64 ms) { program->setPosition(ms); };
            a.playPause = [](VProgramItem* program, bool play, qint64 time) {
                play ? program->play(time) : program->pause(time);
            };
            a.stop = [](VProgramItem* program) {
                if (!program->isR6Program())
                    program->stop(0);
            };
            a.changed = [](VControlItem* item) {
                VMsgEngine::instance()->postAny(MsgId::ControlItemChanged, item, false);
            };
        });
        updateLayerServices([](VLayerServices& s) { installLayerCommands(s); });
    }

    // The layer commands into a set of layer services a test builds itself.
    static void installLayerCommands(VLayerServices& s)
    {
        s.setRenderLevel = [](VProgramFileItemBase* item, int index) {
            item->layer()->setRenderLevel(item, index);
        };
        s.changeLayer = [](VProgramLayerItem* layer, const st_LayerInfoStru& record) {
            layer->setLayerInfo(record);
        };
    }

private:
    KeepServices<VProgramCommands> m_program;
    KeepServices<VControlActions> m_control;
    KeepServices<VLayerServices> m_layers;
};

// The file items' effect commands as this host alone runs them: each finds
// the item by its guid and changes its first render rect, the cover effect
// always from the item's own cover description and mask, an added effect
// switched on. Installed while the object lives; what was installed comes back.
class LocalEffectCommands
{
public:
    LocalEffectCommands() : m_saved(fileItemEffectCommands(), setFileItemEffectCommands)
    {
        VFileItemEffectCommands c;
        c.addEffect = [](const QString& guid, int id, const EffectParams& params) {
            onRect(guid, [&](VProgramFileItemBase* item, VRenderRectBase* rect) {
                const bool cover = id == kCoverEffectId;
                if (auto effect = rect->addEffectInstance(id, cover ? item->buildCoverParams(QString()) : params,
                                                          cover ? &item->coverMask() : nullptr))
                    effect->setEnabled(true);
            });
        };
        c.modifyEffect = [](const QString& guid, int id, const EffectParams& params, const QString& value) {
            onRect(guid, [&](VProgramFileItemBase* item, VRenderRectBase* rect) {
                const bool cover = id == kCoverEffectId;
                rect->setEffectInstanceParams(id, cover ? item->buildCoverParams(value) : params,
                                              cover ? &item->coverMask() : nullptr);
            });
        };
        c.removeEffect = [](const QString& guid, int id) {
            onRect(guid, [&](VProgramFileItemBase*, VRenderRectBase* rect) { rect->removeEffectInstance(id); });
        };
        c.enableEffect = [](const QString& guid, int id, bool on) {
            onRect(guid, [&](VProgramFileItemBase*, VRenderRectBase* rect) { rect->setEffectInstanceEnabled(id, on); });
        };
        c.lineEditEffect = [](const QString& guid, int id, bool on) {
            onRect(guid, [&](VProgramFileItemBase*, VRenderRectBase* rect) { rect->setEffectInstanceLineEdit(id, on); });
        };
        setFileItemEffectCommands(c);
    }

private:
    template <class Change>
    static void onRect(const QString& guid, Change change)
    {
        auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
        if (VRenderRectBase* rect = item ? item->renderRect() : nullptr)
            change(item, rect);
    }

    KeepServices<VFileItemEffectCommands> m_saved;
};
