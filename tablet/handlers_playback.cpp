// Playback and global control: play, pause and stop of the working canvas,
// black screen, mute, volume, work mode, user mode, largest texture. Every
// change goes through the program manager's play control or a command, as the
// operator's own buttons do, so the LAN peers repeat it.
#include "tablet/websocketresponehandler.h"

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "model/programmanager.h"
#include "model/videoplayerloader.h"
#include "tablet/tablettexture.h"
#include "tablet/tabletwire.h"

#include <algorithm>
#include <memory>

namespace {

// Stands in for both sides when the adapter's limit is unknown or implausibly small.
constexpr int kDefaultTextureSide = 15000;

// Read afresh at each call, so a handler sees changes made elsewhere, such as by the operator.
bool setting(const char* name)
{
    return VConfiger::instance()->getBool(QString::fromLatin1(name));
}

// The command class is named by the caller and the constructor arguments are deduced:
// run<CmdImpl::GlobalCtrl::SetVolume>(40) builds that command with 40 and hands it to the command
// manager.
template <class C, class... Args>
void run(Args&&... args)
{
    VCMD::runCommand(std::make_shared<C>(std::forward<Args>(args)...));
}

// The program editor's own Play, Pause and Stop.
void playControl(E_PlayCommand command)
{
    // RealMode is looked up when the command is given, so play, pause and stop act in the work
    // mode set at that moment.
    VProgramManager::instance()->playControl(setting("RealMode"), command, 2, true, true, false);
}

}  // namespace

// Both sides must exceed 100, otherwise both are replaced: 101 x 101 is kept, while 100 x 4096
// becomes 15000 x 15000.
QSize tabletTextureSize(bool queried, int width, int height)
{
    if (queried && width > 100 && height > 100)
        return QSize(width, height);
    return QSize(kDefaultTextureSide, kDefaultTextureSide);
}

// An empty optional means the adapter could not give its limit; it is passed on as not queried,
// which selects the default size.
QSize engineTextureSize()
{
    const std::optional<QSize> texture = VVideoPlayerLoader::instance()->currentAdapterTexture();
    return texture ? tabletTextureSize(true, texture->width(), texture->height()) : tabletTextureSize(false, 0, 0);
}

// Answers 1 once the command has been handed over; playControl returns nothing, so the code does
// not tell whether playback started. onPause and onStop do the same.
QString VWebSocketResponeHandler::onPlay(const QJsonObject&)
{
    playControl(PlayCommandPlay);
    return reply(TabletWire::name("Play"), 1);
}

QString VWebSocketResponeHandler::onPause(const QJsonObject&)
{
    playControl(PlayCommandPause);
    return reply(TabletWire::name("Pause"), 1);
}

QString VWebSocketResponeHandler::onStop(const QJsonObject&)
{
    playControl(PlayCommandStop);
    return reply(TabletWire::name("Stop"), 1);
}

// Serves as a query as well: without parameters it changes nothing and reports the current
// setting.
QString VWebSocketResponeHandler::onBlackScreen(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    bool black = setting("RT_BlackOutput");
    if (!p.isEmpty()) {
        const bool wanted = paramBool(p, QStringLiteral("blackscreen"));
        // Only a real change runs the command, so a repeated request has no further effect. The
        // reply names the wanted state instead of rereading the setting, and so does not depend on
        // when the command updates it.
        if (wanted != black) {
            black = wanted;
            run<CmdImpl::GlobalCtrl::BlackScreen>(black);
        }
    }
    // 4010 and 4011 are both answered under the one name.
    return reply(name("BlackScreen"), 1, QJsonObject{{QStringLiteral("blackscreen"), black}});
}

QString VWebSocketResponeHandler::onGetBlackScreen(const QJsonObject&)
{
    // Reported apart from the setting, so the tablet can tell a black screen change still in
    // progress from the stored state.
    const bool switching = VFileSwitchDetector::instance()->switchKind() == VFileSwitchDetector::BlackScreenSwitch;
    return reply(TabletWire::name("GetBlackScreen"), 1,
                 QJsonObject{{QStringLiteral("blackscreenSwitching"), switching},
                             {QStringLiteral("blackscreen"), setting("RT_BlackOutput")}});
}

// Like onBlackScreen, a plain query without parameters and a command only when the wanted state
// differs.
QString VWebSocketResponeHandler::onMute(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    bool mute = setting("Mute");
    if (!p.isEmpty()) {
        const bool wanted = paramBool(p, QStringLiteral("mute"));
        if (wanted != mute)
            run<CmdImpl::GlobalCtrl::SetMute>(wanted);
        mute = wanted;
    }
    return reply(name("Mute"), 1, QJsonObject{{QStringLiteral("mute"), mute}});
}

QString VWebSocketResponeHandler::onVolume(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    // The answer when no parameters come. Otherwise it is overwritten: 150 becomes 100 and -5
    // becomes 0, and the command runs even if the volume stays the same.
    int volume = VConfiger::instance()->getInt(QStringLiteral("Volume"));
    if (!p.isEmpty()) {
        // Held within 0..100, the range of the volume; the reply names the volume set.
        volume = std::clamp(paramInt(p, QStringLiteral("volume")), 0, 100);
        run<CmdImpl::GlobalCtrl::SetVolume>(volume);
    }
    return reply(name("Volume"), 1, QJsonObject{{QStringLiteral("volume"), volume}});
}

QString VWebSocketResponeHandler::onSetPretidingMode(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    // Without parameters the work mode is left alone; paramBool would otherwise have to settle on
    // a mode nobody asked for.
    if (!p.isEmpty())
        run<CmdImpl::GlobalCtrl::SetWorkMode>(paramBool(p, QStringLiteral("realMode")), false);
    return reply(name("SetPretidingMode"), 1);
}

QString VWebSocketResponeHandler::onGetPretidingMode(const QJsonObject&)
{
    // Answered under the name the tablet expects for it.
    return reply(TabletWire::name("LayerAdjust"), 1, QJsonObject{{QStringLiteral("realMode"), setting("RealMode")}});
}

QString VWebSocketResponeHandler::onUpdateUserMode(const QJsonObject& request)
{
    using namespace TabletWire;
    const QJsonObject p = params(request);
    if (!p.isEmpty()) {
        // The tablet counts modes from 1; they are stored from 0.
        const qint64 mode = qint64(paramInt(p, QStringLiteral("userMode"))) - 1;
        // Mode 3 from the tablet is stored as 2. The value was widened to 64 bits before the
        // subtraction, so even the smallest int cannot overflow.
        writeRegistryValue(QStringLiteral("usermode"), mode);
        // "com4" names port 4: the number after the first three characters.
        const QString port = readRegistryValue(QStringLiteral("comport"), QStringLiteral("com1")).toString();
        // toInt clears the flag when the rest is no decimal number. "com" alone leaves an empty
        // text, for example, and the port becomes 0.
        bool isNumber = false;
        int portNumber = port.mid(3).toInt(&isNumber, 10);
        if (!isNumber)
            portNumber = 0;
        // Mode and port travel as one string: stored mode 2 on port 4 is posted as "2*4". The mode
        // here counts from 0, as stored.
        const QString text = QStringLiteral("%1*%2").arg(mode).arg(portNumber);
        VMsgEngine::instance()->postString(MsgId::TabletUserMode, nullptr, text.toLocal8Bit().toStdString(), false);
    }
    return reply(name("UpdateUserMode"), 1);
}

QString VWebSocketResponeHandler::onGetUserMode(const QJsonObject&)
{
    // The reverse of onUpdateUserMode: a stored 2 is answered as 3, and with nothing stored the
    // default 0 is answered as 1.
    const qint64 stored = readRegistryValue(QStringLiteral("usermode"), 0).toInt();
    return reply(TabletWire::name("GetUserMode"), 1, QJsonObject{{QStringLiteral("userMode"), stored + 1}});
}

// The reply carries a size even when the adapter gives none, because engineTextureSize falls back
// to the default.
QString VWebSocketResponeHandler::onGetMaxTexture(const QJsonObject&)
{
    const QSize size = engineTextureSize();
    return reply(TabletWire::name("GetMaxTexture"), 1,
                 QJsonObject{{QStringLiteral("textureWidth"), size.width()},
                             {QStringLiteral("textureHeight"), size.height()}});
}
