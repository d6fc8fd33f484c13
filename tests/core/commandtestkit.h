#pragma once
// A model object and a command class shared by the command tests and by the
// separately compiled object file that registers the command.

#include "core/commandmanager.h"
#include "core/packargs.h"
#include "core/safeobject.h"

#include <QStringList>

namespace CommandTestKit {

struct Counter : VSafeObject
{
    Counter() { setGuid(VSafeObjectRegistry::createGuid()); }
    int value = 0;
    QStringList log;  // "local" or "remote" per run
};

// Sets a counter's value; arguments: 0 the counter, 1 the value.
class SetValue : public VCMD::VCommandAction
{
public:
    enum { Type = 9001 };

    SetValue(Counter* target, int value) : m_target(target), m_value(value)
    {
        VDataPack::packArgs(m_arguments, m_target, m_value);
    }
    explicit SetValue(VDataPack arguments) : VCMD::VCommandAction(std::move(arguments))
    {
        VDataPack::unpackArgs(m_arguments, m_target, m_value);
    }

    int typeId() const override { return Type; }
    void redo() override
    {
        // Re-resolved by guid: the object may have gone since the command was built.
        Counter* target = nullptr;
        VDataPack::unpackArgs(m_arguments, target);
        if (!target)
            return;
        target->value = m_value;
        target->log << (isLocal() ? "local" : "remote");
        m_result = target->value;
    }
    void undo() override {}
    Any result() const override { return m_result; }

private:
    Counter* m_target = nullptr;
    int m_value = 0;
    Any m_result;
};

}  // namespace CommandTestKit
