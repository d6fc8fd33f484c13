/*
 * Implements the engine interface without an engine: an object a test asks for is a small record
 * on the heap, and its address, cast to an opaque engine pointer, serves as the handle. A create
 * call makes the record and then logs it, while later calls look the address up in a map to turn
 * it back into a name for the log line. The log, the map and the per-prefix counters are shared by
 * all methods. Constructing the object installs it as the current engine, so it must exist before
 * the code under test makes its calls.
 */
#pragma once
// A stand-in for the engine that hands out numbered handles and records every
// call as one line of text ("itemSetName(item1,Clip)"), so tests read the call
// sequence the model made. Handles are named target<n>, item<n>, frame<n>, file<n>.

#include "model/engineapi.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class RecordingEngine : public VEngineApi
{
public:
    struct Handle
    {
        VEngineObjectKind kind;
        QString name;
        // Starts at 1 for the reference the creator receives; a matching release brings it to 0.
        int refs = 1;
    };

    // When false, the create calls give nothing.
    bool createTargets = true;
    bool createItems = true;
    bool createFrames = true;
    // The two result flags change only what the call returns; the call is logged either way.
    bool playPropertyResult = true;
    bool removeTargetResult = true;

    QStringList calls;

    // Installed for as long as it lives; what was installed before comes back
    // after it (a stand-in kept for the whole process stays in place).
    RecordingEngine() : m_previousApi(VEngineApi::installed()) { VEngineApi::install(this); }
    ~RecordingEngine() override
    {
        // Restores only while this object is still the installed one, so an engine installed later
        // is not displaced by this one's end.
        if (VEngineApi::installed() == this)
            VEngineApi::install(m_previousApi);
    }

    // Hands a test a file handle directly, with no log line, so setting up a source leaves the
    // recorded sequence untouched.
    VEngineObject* newFile() { return reinterpret_cast<VEngineObject*>(make(VEngineObjectKind::File, "file")); }
    // Looks up the address without dereferencing it, so a pointer this engine never handed out
    // gives "?" instead of a crash.
    QString nameOf(const void* h) const
    {
        if (!h)
            return QStringLiteral("null");
        auto it = m_handles.find(h);
        return it == m_handles.end() ? QStringLiteral("?") : it->second->name;
    }
    // Gives -1 for a pointer not in the map, null included. Only release changes the count; the
    // remove and close calls just log.
    int refsOf(const void* h) const
    {
        auto it = m_handles.find(h);
        return it == m_handles.end() ? -1 : it->second->refs;
    }
    // Calls whose text starts with the prefix.
    QStringList callsStartingWith(const QString& prefix) const { return calls.filter(QRegExp("^" + QRegExp::escape(prefix))); }
    // Empties the log only. Handles and counters stay, so after target1 the next target is still
    // target2.
    void clearCalls() { calls.clear(); }

    VEngineObject* createRenderTarget() override
    {
        // With the flag off no record is made and no number is used up: the line reads
        // "createRenderTarget()" with no arrow, and the caller gets null.
        auto* h = createTargets ? make(VEngineObjectKind::RenderTarget, "target") : nullptr;
        log("createRenderTarget", {}, h);
        return reinterpret_cast<VEngineObject*>(h);
    }
    bool removeRenderTarget(VEngineObject* t) override
    {
        log("removeRenderTarget", {nameOf(t)});
        return removeTargetResult;
    }
    VEngineRenderItem* createRenderItem() override
    {
        auto* h = createItems ? make(VEngineObjectKind::File, "item") : nullptr;
        log("createRenderItem", {}, h);
        return reinterpret_cast<VEngineRenderItem*>(h);
    }
    bool removeRenderItem(VEngineRenderItem* i) override
    {
        log("removeRenderItem", {nameOf(i)});
        return true;
    }
    VEngineObject* createFrame() override
    {
        auto* h = createFrames ? make(VEngineObjectKind::Frame, "frame") : nullptr;
        log("createFrame", {}, h);
        return reinterpret_cast<VEngineObject*>(h);
    }
    void removeFrame(VEngineObject* f) override { log("removeFrame", {nameOf(f)}); }
    void closeFile(VEngineObject* f) override { log("closeFile", {nameOf(f)}); }
    void removeFile(VEngineObject* f) override { log("removeFile", {nameOf(f)}); }
    void requestRedraw() override { log("requestRedraw", {}); }
    bool setClockType(int type) override
    {
        log("setClockType", {QString::number(type)});
        return true;
    }
    bool setRenderBaseTime(int ms) override
    {
        log("setRenderBaseTime", {QString::number(ms)});
        return true;
    }
    bool setContinuousRender(bool on) override
    {
        log("setContinuousRender", {QString::number(on ? 1 : 0)});
        return true;
    }
    bool enableSyncLog(bool on) override
    {
        log("enableSyncLog", {QString::number(on ? 1 : 0)});
        return true;
    }
    // Predictable times 40 apart from a base of 1000: n = 0 gives 1000, n = 3 gives 1120.
    qint64 alignedTime(int n) override
    {
        log("alignedTime", {QString::number(n)});
        return 1000 + n * 40;
    }
    // A query that leaves no log line; null and unknown pointers match no kind.
    bool isKind(VEngineObject* o, VEngineObjectKind kind) override
    {
        auto it = m_handles.find(o);
        return it != m_handles.end() && it->second->kind == kind;
    }
    // Both overloads end in the same lookup by address, so the log text has one form for objects
    // and items.
    void release(VEngineObject* o) override { drop(o); }
    void release(VEngineRenderItem* i) override { drop(i); }

    void targetBindCanvas(VEngineObject* t) override { log("targetBindCanvas", {nameOf(t)}); }
    void targetBindWindow(VEngineObject* t, quint64 w) override { log("targetBindWindow", {nameOf(t), QString::number(w)}); }
    void targetSetCanvasSize(VEngineObject* t, quint32 w, quint32 h) override
    {
        log("targetSetCanvasSize", {nameOf(t), QString::number(w), QString::number(h)});
    }
    void targetSetName(VEngineObject* t, const QString& n) override { log("targetSetName", {nameOf(t), n}); }
    void targetSetPreventCrash(VEngineObject* t, int on) override
    {
        log("targetSetPreventCrash", {nameOf(t), QString::number(on)});
    }
    void targetSetTestOutput(VEngineObject* t, int value) override
    {
        log("targetSetTestOutput", {nameOf(t), QString::number(value)});
    }
    void targetSetCaptureToMobile(VEngineObject* t, int on) override
    {
        log("targetSetCaptureToMobile", {nameOf(t), QString::number(on)});
    }
    void targetSetBackColor(VEngineObject* t, quint32 argb) override
    {
        // Hexadecimal without prefix or padding: 0xff102030 is logged as "ff102030", but
        // 0x000000ff as "ff".
        log("targetSetBackColor", {nameOf(t), QString::number(argb, 16)});
    }

    void itemSetName(VEngineRenderItem* i, const QString& n) override { log("itemSetName", {nameOf(i), n}); }
    // The bool is promoted to int, so the log shows 1 or 0, not true or false.
    void itemSetEnable(VEngineRenderItem* i, bool e) override { log("itemSetEnable", {nameOf(i), QString::number(e)}); }
    void itemSetPlacement(VEngineRenderItem* i, VEngineObject* o, const PointRect& s, VEngineObject* t,
                          const PointRect& d) override
    {
        log("itemSetPlacement", {nameOf(i), nameOf(o), quad(s), nameOf(t), quad(d)});
    }
    void itemSetFrame(VEngineRenderItem* i, int f) override { log("itemSetFrame", {nameOf(i), QString::number(f)}); }
    void itemSetYCStretch(VEngineRenderItem* i, bool s) override
    {
        log("itemSetYCStretch", {nameOf(i), QString::number(s)});
    }
    bool itemSetPlayProperty(VEngineRenderItem* i, const PLAY_PROPERTY& p) override
    {
        // Of the whole property struct only llStart reaches the log; a change in another field
        // does not show up there.
        log("itemSetPlayProperty", {nameOf(i), QString::number(p.llStart)});
        return playPropertyResult;
    }

    void frameSetName(VEngineObject* f, const QString& n) override { log("frameSetName", {nameOf(f), n}); }
    void frameSetStyle(VEngineObject* f, const VFrameStyle& s) override
    {
        log("frameSetStyle", {nameOf(f), QString::number(s.outlineColor, 16), QString::number(s.outlineWidth),
                              QString::number(s.outlineKind), QString::number(s.rotation),
                              QString::number(s.handleFlags)});
    }
    void frameAddEntry(VEngineObject* f, const QString& text, quint32 tc, quint32 bc, int w, int h, bool v, int c,
                       int d) override
    {
        log("frameAddEntry", {nameOf(f), text, QString::number(tc, 16), QString::number(bc, 16), QString::number(w),
                              QString::number(h), QString::number(v), QString::number(c), QString::number(d)});
    }
    void frameSetEntryVisible(VEngineObject* f, const QString& t, bool v) override
    {
        log("frameSetEntryVisible", {nameOf(f), t, QString::number(v)});
    }
    void frameSetEntrySize(VEngineObject* f, const QString& t, int w, int h) override
    {
        log("frameSetEntrySize", {nameOf(f), t, QString::number(w), QString::number(h)});
    }
    void frameRenameEntry(VEngineObject* f, const QString& o, const QString& n) override
    {
        log("frameRenameEntry", {nameOf(f), o, n});
    }

    // Corners go left-top, right-top, left-bottom, right-bottom, x before y. Spaces separate the
    // numbers because log() joins arguments with commas, which keeps a quad readable as one
    // argument.
    static QString quad(const PointRect& q)
    {
        return QStringLiteral("[%1 %2 %3 %4 %5 %6 %7 %8]")
            .arg(q.ltx).arg(q.lty).arg(q.rtx).arg(q.rty).arg(q.lbx).arg(q.lby).arg(q.rbx).arg(q.rby);
    }

private:
    // Each prefix counts on its own, so the first target and the first item are target1 and item1.
    // The pointer is taken before the move, which leaves h empty.
    Handle* make(VEngineObjectKind kind, const char* prefix)
    {
        auto h = std::make_unique<Handle>();
        h->kind = kind;
        h->name = QString::fromLatin1(prefix) + QString::number(++m_counts[prefix]);
        Handle* raw = h.get();
        m_handles[raw] = std::move(h);
        return raw;
    }
    // Counts down but keeps the record even at 0, so nameOf() and refsOf() still work after
    // release and no later handle can reuse the address. Unknown or null pointers are ignored and
    // leave no line.
    void drop(const void* h)
    {
        auto it = m_handles.find(h);
        if (it != m_handles.end()) {
            --it->second->refs;
            calls << QStringLiteral("release(%1)").arg(it->second->name);
        }
    }
    // Builds "name(arg,arg)" and, for a create call that succeeded, appends the new handle, as in
    // "createFrame()->frame1".
    void log(const char* name, const QStringList& args, Handle* result = nullptr)
    {
        QString line = QString::fromLatin1(name) + "(" + args.join(',') + ")";
        if (result)
            line += "->" + result->name;
        calls << line;
    }

    // Owns every handle until the engine is destroyed; the key is the record's own address, which
    // moving the unique_ptr into the map does not change.
    std::map<const void*, std::unique_ptr<Handle>> m_handles;
    // Not owned. It is read in the initializer list, before install() replaces the current engine.
    VEngineApi* const m_previousApi;
    // Last number given out per prefix; a missing prefix reads as 0, so numbering starts at 1.
    QMap<QString, int> m_counts;
};
