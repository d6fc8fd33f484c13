#pragma once
// What the play-progress page tests share: the real engine with the output and
// edit canvases, clips made by ffmpeg in a fresh folder, programs and file
// items made through the real model and commands, a LAN link that records the
// commands a peer would be sent, a log recorder and a bar drag done with the
// mouse. Each case ends with its programs and library items gone.

#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/datapack.h"
#include "core/msgengine.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "panels/properties/playprogresspage.h"
#include "panels/properties/playprogressrow.h"
#include "tests/processorprogramkind.h"
#include "tests/commands/enginehelpers.h"
#include "ui/uilib/progresswidget.h"
#include "tests/recordinglink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace playprogresstest {

using enginetest::waitFor;

// Keeps the log lines written while it lives (and still passes them on).
class LogRecorder
{
public:
    LogRecorder()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    bool contains(const QString& text) const
    {
        QMutexLocker locker(&m_mutex);
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (LogRecorder* self = s_self) {
            {
                QMutexLocker locker(&self->m_mutex);
                self->m_lines << text;
            }
            if (self->m_previous)
                self->m_previous(type, context, text);
        }
    }
    static inline LogRecorder* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Records the raw pointers of the posts of some ids.
class BusRecorder : public QObject
{
public:
    explicit BusRecorder(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count(int id) const
    {
        int n = 0;
        for (const auto& p : posts)
            n += p.first == id;
        return n;
    }
    std::vector<std::pair<int, void*>> posts;
    std::vector<std::string> texts;

protected:
    void customEvent(QEvent* event) override
    {
        void* data = nullptr;
        if (auto* d = dynamic_cast<VDataEvent*>(event))
            data = d->data();
        if (auto* s = dynamic_cast<VStringDataEvent*>(event)) {
            data = s->data();
            texts.push_back(s->text());
        }
        posts.emplace_back(int(event->type()), data);
    }
};

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Drags the bar's handle to a fraction of the bar with the mouse. The events go
// straight to the widget: pointer motion of the X server cannot overtake them.
inline void dragBar(VUILIB::VProgressWidget* widget, double fraction)
{
    // A widget laid in while the page shows appears once the events have run.
    enginetest::waitFor([widget] { return widget->isVisible(); }, 10000);
    widget->repaint();
    const QRect handle = widget->handleRect();
    const QRect bar = widget->barRect();
    const QPoint from = handle.center();
    const QPoint to(bar.x() + int(fraction * bar.width()), from.y());
    auto send = [widget](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint((from.x() + to.x()) / 2, from.y()), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class PlayProgressTest : public ::testing::Test
{
protected:
    // Processor programs are made by their own kind, as in the program.
    ProcessorProgramKind processorKind;

    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override
    {
        for (const char* key : {"ProgressCountdown", "RealMode", "RT_Locked"})
            m_saved.emplace_back(QLatin1String(key), QVariant(settings()->getBool(QLatin1String(key))));
        settings()->setValue(QStringLiteral("ProgressCountdown"), false);
        api = enginetest::installRealEngine();
        ASSERT_NE(api, nullptr);
        auto* canvases = VCanvasManager::instance();
        for (const char* name : {"OutputCanvas", "EditCanvas"})
            canvases->createCanvas(VSafeObjectRegistry::createGuid(), QLatin1String(name), kWidth, kHeight)
                ->setBackColor(QColor(0, 0, 0));
        VCMD::VCommandManager::instance()->setLanLink(&link);
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        EXPECT_TRUE(enginetest::clearCase());
        for (const auto& [key, value] : m_saved)
            settings()->setValue(key, value);
    }

    static VConfiger* settings() { return VConfiger::instance(); }

    static VProgramItem* canvasProgram(const char* name)
    {
        VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(QLatin1String(name));
        return canvas ? canvas->currentProgram() : nullptr;
    }

    // A test picture clip of that many seconds, made now.
    QString makeClip(const QString& name, int seconds)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".mp4");
        const bool made = enginetest::ffmpeg(
            {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x90:rate=25:duration=%1").arg(seconds), "-pix_fmt",
             "yuv420p", path});
        return made ? path : QString();
    }

    VMediaItemBase* libraryClip(const QString& name, int seconds)
    {
        const QString path = makeClip(name, seconds);
        return path.isEmpty() ? nullptr : enginetest::addLibraryFile(path);
    }

    static VProgramItem* makeProgram(int useFlag, const QString& name)
    {
        return VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
    }

    // Places the medium in the program's first layer through the add command.
    static VProgramFileItemBase* place(VMediaItemBase* media, VProgramItem* program, int slot = 0)
    {
        auto add = std::make_shared<CmdImpl::ProgramFile::Add>(
            media, program->layerAt(0), axisRect(20 + 40 * slot, 20, 180 + 40 * slot, 110), 0);
        return VCMD::runCommand(add).cast<VProgramFileItemBase*>();
    }

    VEngineApi* api = nullptr;
    RecordingLink link;

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QString, QVariant>> m_saved;
};

}  // namespace playprogresstest
