// The cover editor's entry: a click on its reverse box, as a user would.
#include "tests/panels/effects/paneldrivers.h"

#include "panels/effects/covereffectpanel.h"
#include "ui/uilib/toolbutton.h"

#include <QTest>

QList<EffectPanelDriver> coverPanelDrivers()
{
    return {{kCoverEffectId, QStringLiteral("reverse"), [](VEffectPanelBody* body) {
                 auto* cover = qobject_cast<VCoverEffectPanelBody*>(body);
                 if (cover)
                     QTest::mouseClick(cover->reverseBox(), Qt::LeftButton);
             }}};
}
