/*
 * Answers the engine interface from plain fields that a test sets beforehand, and turns the calls
 * it receives into text lines in the calls list. createProgram hands out the address of a Program
 * as the opaque handle, and the program calls find their way back from handle to record through
 * program(). Tests then check the log, or read the record for items, duration, position and the
 * removed flag. Constructing the object makes it the current engine, so it has to exist before the
 * code under test asks for one.
 */
#pragma once
// A stand-in for engine programs: numbered programs ("program1", ...) and a log
// of calls; render items and media are named through the recording engines.

#include "model/programengine.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class FakeProgramEngine : public VProgramEngine
{
public:
    // The state behind one handle. It stays in the map until the engine itself is destroyed, so a
    // test can still look at a program after its removal.
    struct Program
    {
        QString name;
        // Borrowed handles in the order they were added; setRenderItemLayer is logged but does not
        // reorder them.
        QList<VEngineRenderItem*> items;
        qint64 duration = 0;
        // Set by the test. Neither seek nor play moves it.
        qint64 position = 0;
        // How often the position was asked for.
        int positionReads = 0;
        // removeProgram sets only this flag, so the handle still resolves to its name in later log
        // lines.
        bool removed = false;
    };

    // When false, createProgram returns null before it counts or logs anything.
    bool createResult = true;
    // Returned by play, pause, stop, playFiles and pauseFiles; seek and seekFiles return 0
    // whatever it holds.
    int playResult = 0;
    QStringList calls;
    // Names handles in the log (render items, media); "?" without it.
    std::function<QString(const void*)> nameOf = [](const void*) { return QStringLiteral("?"); };

    // Installed for as long as it lives; what was installed before comes back after it.
    FakeProgramEngine() : m_previousEngine(VProgramEngine::current()) { VProgramEngine::install(this); }
    ~FakeProgramEngine() override
    {
        // If another engine was installed in the meantime, it stays in place.
        if (VProgramEngine::current() == this)
            VProgramEngine::install(m_previousEngine);
    }

    // The prefix is compared as plain text: "play" also picks up "playFiles(...)", while "play("
    // picks up play alone.
    QStringList callsStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }

    Program* program(VEngineProgram* p) const
    {
        // Null or a handle not made here gives null instead of a new map entry.
        auto it = m_programs.find(p);
        return it == m_programs.end() ? nullptr : it->second.get();
    }

    VEngineProgram* createProgram() override
    {
        if (!createResult)
            return nullptr;
        auto p = std::make_unique<Program>();
        p->name = QStringLiteral("program%1").arg(++m_count);
        // The record's own address serves as the key. It lives on the heap, so the address stays
        // valid as the map grows, and the cast pointer is used just for lookup.
        auto* key = reinterpret_cast<VEngineProgram*>(p.get());
        m_programs[key] = std::move(p);
        // p was moved from above, so the name is read back through the map; the first call logs
        // "createProgram->program1".
        calls << "createProgram->" + program(key)->name;
        return key;
    }
    // Needs a handle from createProgram, since the record is written to without a null check.
    void removeProgram(VEngineProgram* p) override { log("removeProgram", p); program(p)->removed = true; }
    void release(VEngineProgram*) override {}
    int setProgramLayer(VEngineProgram* p, int index) override
    {
        log("setProgramLayer", p, QString::number(index));
        return 0;
    }
    int setSyncMode(VEngineProgram* p, bool on) override { log("setSyncMode", p, QString::number(on)); return 0; }
    int addRenderItem(VEngineProgram* p, VEngineRenderItem* i) override
    {
        log("addRenderItem", p, nameOf(i));
        program(p)->items << i;
        return 0;
    }
    int deleteRenderItem(VEngineProgram* p, VEngineRenderItem* i) override
    {
        log("deleteRenderItem", p, nameOf(i));
        // Takes out one entry, so an item added twice is still listed once; an item that is not
        // there changes nothing.
        program(p)->items.removeOne(i);
        return 0;
    }
    int setRenderItemLayer(VEngineProgram* p, VEngineRenderItem* i, int level) override
    {
        log("setRenderItemLayer", p, nameOf(i) + "," + QString::number(level));
        return 0;
    }
    int play(VEngineProgram* p, qint64 t) override { log("play", p, QString::number(t)); return playResult; }
    int pause(VEngineProgram* p, qint64 t) override { log("pause", p, QString::number(t)); return playResult; }
    int stop(VEngineProgram* p, qint64 t) override { log("stop", p, QString::number(t)); return playResult; }
    int seek(VEngineProgram* p, qint64 pos, qint64 t) override
    {
        log("seek", p, QString::number(pos) + "," + QString::number(t));
        return 0;
    }
    int playFiles(VEngineProgram* p, qint64 t, int flag, const QList<VEngineObject*>& m) override
    {
        log("playFiles", p, QString::number(t) + "," + QString::number(flag) + "," + names(m));
        return playResult;
    }
    int pauseFiles(VEngineProgram* p, qint64 t, int flag, const QList<VEngineObject*>& m) override
    {
        log("pauseFiles", p, QString::number(t) + "," + QString::number(flag) + "," + names(m));
        return playResult;
    }
    int seekFiles(VEngineProgram* p, qint64 pos, qint64 t, const QList<VEngineObject*>& m) override
    {
        log("seekFiles", p, QString::number(pos) + "," + QString::number(t) + "," + names(m));
        return 0;
    }
    int isLoaded(VEngineProgram*, int& loaded) override
    {
        // Reports the program as loaded at the first question, so callers that poll for loading go
        // straight on.
        loaded = 1;
        return 0;
    }
    qint64 duration(VEngineProgram* p) override { return program(p)->duration; }
    int setDuration(VEngineProgram* p, qint64 d) override
    {
        program(p)->duration = d;
        return 0;
    }
    qint64 currentPosition(VEngineProgram* p) override
    {
        // Counted here instead of being logged, so position polling does not fill calls.
        ++program(p)->positionReads;
        return program(p)->position;
    }
    int setRenderParams(VEngineRenderItem* i, const void*, int size) override
    {
        calls << QStringLiteral("setRenderParams(%1,%2)").arg(nameOf(i)).arg(size);
        return 0;
    }
    int setFileAlpha(VEngineRenderItem* i, bool on) override
    {
        calls << QStringLiteral("setFileAlpha(%1,%2)").arg(nameOf(i)).arg(on);
        return 0;
    }
    int setVideoRatioInfo(VEngineRenderItem* i, float ratio, quint32 color) override
    {
        // The colour is written in hexadecimal without padding: 0xff00 appears as "ff00".
        calls << QStringLiteral("setVideoRatioInfo(%1,%2,%3)").arg(nameOf(i)).arg(ratio).arg(color, 0, 16);
        return 0;
    }
    int setVideoRatio(VEngineRenderItem* i, bool keep, bool transparent) override
    {
        calls << QStringLiteral("setVideoRatio(%1,%2,%3)").arg(nameOf(i)).arg(keep).arg(transparent);
        return 0;
    }

private:
    QString names(const QList<VEngineObject*>& m) const
    {
        QStringList n;
        for (auto* o : m)
            n << nameOf(o);
        // Two media named a and b give "[a b]"; an empty list gives "[]".
        return "[" + n.join(' ') + "]";
    }
    void log(const char* what, VEngineProgram* p, const QString& arg = QString())
    {
        // Gives "setProgramLayer(program1,2)", or "removeProgram(program1)" when the argument is
        // empty, without a trailing comma. An unknown handle is written as "null".
        calls << QString::fromLatin1(what) + "(" + (program(p) ? program(p)->name : "null") +
                     (arg.isEmpty() ? "" : "," + arg) + ")";
    }
    std::map<VEngineProgram*, std::unique_ptr<Program>> m_programs;
    VProgramEngine* const m_previousEngine;
    // Goes up only, so the name of a removed program is not given out again.
    int m_count = 0;
};
