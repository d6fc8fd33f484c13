/*
 * Registers two peer calls, one that makes a file item and one that reads its effects back as
 * text. Both name the item by guid, so a caller passes the same item guid to each.
 */
#include "peerops_filesettings.h"

#include "fakeeffectengine.h"
#include "fileitemsetup.h"
#include "tests/media/fakemediaengine.h"

void addFileSettingPeerOps(PeerOps& ops)
{
    ops["fileitem.create"] = [](const QVariantMap& a) {
        // The stand-ins live as long as host B.
        static FakeMediaEngine* const mediaEngine = new FakeMediaEngine;
        // Function-local statics: the first call builds both engines before its item is made, and
        // later calls reuse them.
        static FakeEffectEngine* const effectEngine = new FakeEffectEngine;
        (void)mediaEngine;
        (void)effectEngine;
        VProgramFileItemBase* item = fileitemsetup::create(a.value("program").toString(), a.value("layer").toString(),
                                                           a.value("media").toString(), a.value("item").toString(),
                                                           a.value("type").toInt(), a.value("path").toString());
        return QVariantMap{{"ok", item != nullptr}};
    };
    // The item's applied effects as text (ids, switches, parameter values).
    ops["fileitem.effects"] = [](const QVariantMap& a) {
        // When no item is found the text is empty, the same answer as for an item whose effects
        // text is empty.
        auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(a.value("item").toString());
        return QVariantMap{{"text", item ? item->effectsText() : QString()}};
    };
}
