/*
 * Picks one program's calls out of the fake engine's log and cuts the name from them, so that
 * tests compare short texts.
 */
#pragma once
// The recording engine's calls on one engine program, without its name:
// "play(1234)", "seek(500,0)", "stop(0)".

#include "model/fakeprogramengine.h"

inline QStringList programCalls(const FakeProgramEngine& engine, VEngineProgram* engineProgram)
{
    QStringList out;
    const auto* p = engine.program(engineProgram);
    if (!p)
        return out;
    const QString tag = "(" + p->name;
    for (const QString& call : engine.calls) {
        const int at = call.indexOf(tag);
        // The name must end at a comma or bracket: for program "a", "play(ab,5)" is skipped.
        if (at < 0 || (call.mid(at + tag.size(), 1) != "," && call.mid(at + tag.size(), 1) != ")"))
            continue;
        QString rest = call.mid(at + tag.size());
        if (rest.startsWith(','))
            rest.remove(0, 1);
        out << call.left(at) + "(" + rest;
    }
    return out;
}
