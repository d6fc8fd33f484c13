#pragma once
// The project packs the interrupted-save helper writes, one per generation,
// large enough that a write takes a while: the test rebuilds the same pack to
// tell a whole file of some generation from a damaged one.
#include "core/datapack.h"

#include <QString>

inline VDataPack killSavePack(int generation)
{
    VDataPack root;
    root.setName(QStringLiteral("Project"));
    root.setAttribute(QStringLiteral("generation"), QString::number(generation));
    for (int i = 0; i < 1500; ++i) {
        VDataPack child;
        child.setName(QStringLiteral("item"));
        for (int a = 0; a < 16; ++a)
            child.setAttribute(QStringLiteral("k%1").arg(a),
                               QStringLiteral("generation %1 item %2 value %3 ........................")
                                   .arg(generation)
                                   .arg(i)
                                   .arg(a));
        root.appendChild(child);
    }
    return root;
}
