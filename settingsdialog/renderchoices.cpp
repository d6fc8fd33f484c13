/*
 * Asks the engine which graphics adapters and multisample levels it has and turns the answers into
 * list texts. engineAdapterChoices fetches the adapter count, then each adapter's details, pairs
 * them by index with the display server's screens and joins screenEntryText and adapterEntryText
 * into one entry. The player is fetched and null-checked on every call, and a failing engine call
 * falls back to a default rather than an error. antiAliasLevels needs no engine: it expands a
 * maximum, such as the one from engineAntiAliasMax, into the list.
 */
#include "settingsdialog/renderchoices.h"

#include "engine/include/pellumar.h"
#include "model/videoplayerloader.h"
#include "platform/displaysource.h"

#include <QObject>
#include <QSize>
#include <QVector>

#include <algorithm>

using namespace pellumar;

QString adapterEntryText(const QString& description, int width, int height, int refreshRate)
{
    if (width <= 0 || height <= 0)
        return description;
    if (refreshRate <= 0)
        return description + QStringLiteral("(%1x%2)").arg(width).arg(height);
    // arg() works on the literal alone, before the description is joined on, so a percent sign in
    // an adapter's name is never taken for a placeholder.
    return description + QStringLiteral("(%1x%2@%3FPS)").arg(width).arg(height).arg(refreshRate);
}

QString screenEntryText(int number, const QString& name, const QPoint& position, bool primary)
{
    const QString where = primary ? QObject::tr("主屏，%1,%2").arg(position.x()).arg(position.y())
                                  : QObject::tr("%1,%2").arg(position.x()).arg(position.y());
    // Name and place go in through one two-argument arg() call, so a "%3" inside the output name
    // is not replaced in turn.
    return QObject::tr("屏幕%1 %2（%3）：").arg(number).arg(name, where);
}

namespace {

// The screens in the order the engine numbers its adapters: the display
// server's RandR monitors, the main one first.
QVector<OstPlatform::SourceDisplay> screensInAdapterOrder()
{
    QVector<OstPlatform::SourceDisplay> screens = OstPlatform::listSourceDisplays().value_or(
        QVector<OstPlatform::SourceDisplay>());
    // The stable partition moves the primary screen forward and leaves the others in the server's
    // order: A, B (primary), C becomes B, A, C.
    std::stable_partition(screens.begin(), screens.end(),
                          [](const OstPlatform::SourceDisplay& d) { return d.primary; });
    return screens;
}

}  // namespace

VAdapterChoices engineAdapterChoices()
{
    VAdapterChoices choices;
    IVideoPlayerCOM* player = VVideoPlayerLoader::player();
    if (!player)
        return choices;
    std::int32_t count = 0;
    // Without a count the loop is skipped and the list stays empty, while current is still asked
    // for below.
    if (player->GetAdapterCount(&count) != S_OK)
        count = 0;
    const QVector<OstPlatform::SourceDisplay> screens = screensInAdapterOrder();
    for (int i = 0; i < count; ++i) {
        AdapterInfo info{};
        if (player->GetAdapterInfo(i, &info) == S_OK) {
            const QString description = info.description ? QString::fromUtf16(info.description) : QString();
            // The screen of the same place in the list, when its size is the adapter's mode.
            QString screen;
            // The index test comes first because there may be fewer screens than adapters; an
            // unmatched adapter just loses its screen prefix.
            if (i < screens.size() && screens[i].monitorRect.size() == QSize(info.displayWidth, info.displayHeight))
                screen = screenEntryText(i + 1, screens[i].outputName, screens[i].monitorRect.topLeft(),
                                         screens[i].primary);
            choices.names << screen + adapterEntryText(description, info.displayWidth, info.displayHeight,
                                                       info.refreshRate);
            // QString::fromUtf16 has already copied the text, so the engine's strings can be
            // released here.
            PellumarFreeString(info.description);
            PellumarFreeString(info.deviceId);
        } else {
            // The placeholder keeps later entries at their adapter's index.
            choices.names << QObject::tr("显示适配器%1").arg(i + 1);
        }
    }
    std::int32_t current = 0;
    if (player->GetAdapter(&current) == S_OK)
        choices.current = current;
    return choices;
}

int engineAntiAliasMax()
{
    std::int32_t level = 1;
    IVideoPlayerCOM* player = VVideoPlayerLoader::player();
    if (!player || player->GetAntiAliasMax(&level) != S_OK)
        return 1;
    return level;
}

QStringList antiAliasLevels(int maximum)
{
    // Whole powers of two, counted without floating-point logarithms, so an
    // exact power such as 8 is never lost to rounding.
    QStringList levels;
    // A maximum of 6 gives 1, 2, 4. The 64-bit counter lets the doubling pass the largest int
    // without overflowing, so the loop ends.
    for (qint64 level = 1; level <= maximum; level *= 2)
        levels << QString::number(level);
    return levels;
}
