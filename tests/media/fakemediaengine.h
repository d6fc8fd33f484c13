/*
 * Plays the media engine for tests without decoding anything. Each handle given out is the address
 * of a Media record kept in a map, so a test can look behind it with media() and see what the code
 * under test did. Calls change only the record's fields and, for many of them, add a line to the
 * log. Answers come from public fields that a test sets before the call.
 */
#pragma once
// A stand-in for the engine's media objects: numbered handles ("media1", ...),
// a call log, and settable answers for open and video information.

#include "media/mediaengine.h"

#include <QMap>
#include <QStringList>

#include <map>
#include <memory>

class FakeMediaEngine : public VMediaEngine
{
public:
    struct Media
    {
        QString name;
        QString path;
        // Starts at 1 for the creator. retain and release only move the count: reaching 0 neither
        // closes nor removes the record.
        int refs = 1;
        bool open = false;
        // A flag instead of erasing, so that a test can still inspect a handle after its removal.
        bool removed = false;
        int status = 0;
        int volume = 100;
        qint64 position = 0;
        QString statusText;                  // what statusText() reports while open
        bool playlist = false;               // a play list of the entries below
        QList<VEngineObject*> entries;
        int current = -1;                    // index of the entry playing, -1 none
    };

    bool createResult = true;
    int openResult = 0;
    int videoWidth = 640, videoHeight = 360;
    float videoAspect = 1.0f;
    int loadedAnswer = 0;  // what isLoaded reports
    QStringList calls;

    // Installed for as long as it lives; what was installed before comes back after it.
    FakeMediaEngine() : m_previousEngine(VMediaEngine::current()) { VMediaEngine::install(this); }
    ~FakeMediaEngine() override
    {
        // Put back only while this engine is the current one, so an engine installed later is not
        // displaced.
        if (VMediaEngine::current() == this)
            VMediaEngine::install(m_previousEngine);
    }

    // The handle is only compared as a key, never dereferenced, so null or a foreign pointer gives
    // nullptr. The result stays valid for the engine's lifetime because records are never erased.
    Media* media(VEngineObject* o) const
    {
        auto it = m_objects.find(o);
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    QString nameOf(VEngineObject* o) const { return media(o) ? media(o)->name : QStringLiteral("null"); }
    // Closed objects still count, removed ones do not: three created, one closed and one removed
    // gives 2.
    int liveObjects() const
    {
        int n = 0;
        for (const auto& [k, m] : m_objects)
            n += m->removed ? 0 : 1;
        return n;
    }

    VEngineObject* createFile() override
    {
        // A refused creation takes no number, so the next object that succeeds continues the names
        // without a gap.
        if (!createResult) {
            calls << "createFile->null";
            return nullptr;
        }
        auto m = std::make_unique<Media>();
        m->name = QStringLiteral("media%1").arg(++m_count);
        // Must be taken before the record moves into the map. The address stays unique, as no
        // record is freed earlier than the engine.
        auto* key = reinterpret_cast<VEngineObject*>(m.get());
        calls << "createFile->" + m->name;
        m_objects[key] = std::move(m);
        return key;
    }
    void closeFile(VEngineObject* f) override { log("closeFile", f); if (auto* m = media(f)) m->open = false; }
    void removeFile(VEngineObject* f) override { log("removeFile", f); if (auto* m = media(f)) m->removed = true; }
    void release(VEngineObject* f) override { if (auto* m = media(f)) --m->refs; }
    bool isFile(VEngineObject* o) override { return media(o) != nullptr; }
    int openFile(VEngineObject* f, const QString& path) override
    {
        log("openFile", f, path);
        if (auto* m = media(f)) {
            m->path = path;
            // Zero and positive results count as open. With openResult -1 the media stays closed,
            // yet its path is recorded.
            m->open = openResult >= 0;
        }
        return openResult;
    }
    int play(VEngineObject* f, qint64 t) override { log("play", f, QString::number(t)); return 0; }
    int pause(VEngineObject* f, qint64 t) override { log("pause", f, QString::number(t)); return 0; }
    int seek(VEngineObject* f, qint64 p, qint64 t) override
    {
        log("seek", f, QString::number(p) + "," + QString::number(t));
        return 0;
    }
    int playStatus(VEngineObject* f) override { return media(f) ? media(f)->status : -1; }
    int currentPosition(VEngineObject* f, qint64& p) override
    {
        if (!media(f))
            return -1;
        // For an unknown handle the method has already returned -1 and p keeps the caller's value.
        p = media(f)->position;
        return 0;
    }
    int setVolume(VEngineObject* f, int v) override
    {
        log("setVolume", f, QString::number(v));
        if (auto* m = media(f))
            m->volume = v;
        return 0;
    }
    int enableStream(VEngineObject* f, bool v, bool a) override
    {
        log("enableStream", f, QString::number(v) + "," + QString::number(a));
        return 0;
    }
    int openMemoryImage(VEngineObject* f, const QString& name, int w, int h, int live, int push) override
    {
        log("openMemoryImage", f, QStringLiteral("%1,%2,%3,%4,%5").arg(name).arg(w).arg(h).arg(live).arg(push));
        if (auto* m = media(f))
            m->open = true;
        return openResult;
    }
    int setKeepOpen(VEngineObject* f, bool on) override
    {
        log("setKeepOpen", f, QString::number(on));
        return 0;
    }
    int isLoaded(VEngineObject* f, int& loaded) override
    {
        log("isLoaded", f);
        loaded = loadedAnswer;
        return 0;
    }
    VEngineObject* playingFile(VEngineObject* o) override
    {
        Media* m = media(o);
        // A plain media object is its own playing file; an unknown handle has none.
        if (!m || !m->playlist)
            return m ? o : nullptr;
        return m->current >= 0 && m->current < m->entries.size() ? m->entries.at(m->current) : nullptr;
    }
    void retain(VEngineObject* f) override
    {
        if (auto* m = media(f))
            ++m->refs;
    }
    bool statusText(VEngineObject* f, QString& text) override
    {
        Media* m = media(f);
        if (!m)
            return false;
        // A closed media still answers true, with empty text; false is kept for unknown handles.
        text = m->open ? m->statusText : QString();
        return true;
    }
    int videoInfo(VEngineObject*, int& w, int& h, float& a) override
    {
        w = videoWidth;
        h = videoHeight;
        a = videoAspect;
        return 0;
    }

private:
    void log(const char* what, VEngineObject* f, const QString& arg = QString())
    {
        // Gives "seek(media1,500,0)", or "closeFile(media1)" without an argument; an unknown
        // handle is written as "null". Tests search for these strings, so the format is part of
        // what they rely on.
        calls << QString::fromLatin1(what) + "(" + nameOf(f) + (arg.isEmpty() ? "" : "," + arg) + ")";
    }
    std::map<VEngineObject*, std::unique_ptr<Media>> m_objects;
    VMediaEngine* const m_previousEngine;
    int m_count = 0;
};
