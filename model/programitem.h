#pragma once
// A program: what a canvas shows. The program is addressed by its guid; canvases
// list the programs placed on them without owning them (the program manager
// owns every program).

#include "core/safeobject.h"

#include <QObject>

class VProgramItem : public QObject, public VSafeObject
{
    Q_OBJECT
public:
    explicit VProgramItem(const QString& guid, QObject* parent = nullptr);
    ~VProgramItem() override;
};
