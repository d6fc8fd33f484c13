/*
 * Gives commands their default behaviour and builds two composite forms on it. The base answers
 * neutrally: it may run, and it has no result, no name and no log note. An array runs its children
 * in order and undoes them in reverse, asking each one at its turn whether it may run. A repeat
 * keeps two commands, redoes the latest and undoes the first, and closes itself at the first
 * unlike command it is compared with.
 */
#include "core/command.h"

namespace VCMD {

namespace {
QBitArray presetFlags()
{
    QBitArray bits(3, false);
    bits.setBit(0, true);
    return bits;
}
}  // namespace

VCommandBase::VCommandBase() : VCommandBase(VDataPack()) {}

VCommandBase::VCommandBase(VDataPack arguments)
    : m_arguments(std::move(arguments)), m_flags(presetFlags()), m_flags2(2, true)
{
}

VCommandBase::~VCommandBase() = default;

bool VCommandBase::canExecute()
{
    return true;
}

Any VCommandBase::result() const
{
    return {};
}

QString VCommandBase::name() const
{
    return {};
}

bool VCommandBase::equals(const std::shared_ptr<VCommandBase>& other)
{
    return other && other->typeId() == typeId() && other->name() == name();
}

VOperationNote VCommandBase::operationNote() const
{
    return {};
}

bool VCommandBase::isLocal() const
{
    // A null pack counts as local; the validity test comes first, so that no attribute is asked of
    // a missing node.
    return !m_arguments.isValid() || !m_arguments.hasAttribute(QStringLiteral("remote"));
}

void VCommandBase::setFlag(int bit, bool on)
{
    if (bit >= 0 && bit < m_flags.size())
        m_flags.setBit(bit, on);
}

void VCommandBase::setFlag2(int bit, bool on)
{
    // The second set has two bits, so bit 2 or bit -1 changes nothing.
    if (bit >= 0 && bit < m_flags2.size())
        m_flags2.setBit(bit, on);
}

bool VCommandAction::canExecute()
{
    for (const auto& precondition : m_preconditions) {
        // An empty function counts as fulfilled, because calling it would throw.
        if (precondition && !precondition())
            return false;
    }
    return true;
}

VCommandArray::VCommandArray(std::shared_ptr<VCommandArray> enclosing)
    : m_enclosing(std::move(enclosing))
{
}

void VCommandArray::redo()
{
    for (const auto& child : m_children) {
        if (child->canExecute())
            child->redo();
    }
}

void VCommandArray::undo()
{
    // A later child may build on an earlier one, so the last is undone first.
    for (auto it = m_children.crbegin(); it != m_children.crend(); ++it) {
        if ((*it)->canExecute())
            (*it)->undo();
    }
}

bool VCommandArray::equals(const std::shared_ptr<VCommandBase>& other)
{
    if (!VCommandBase::equals(other))
        return false;
    const auto* array = dynamic_cast<const VCommandArray*>(other.get());
    // The sizes are compared first because the loop below uses one index for both lists.
    if (!array || array->m_children.size() != m_children.size())
        return false;
    for (int i = 0; i < m_children.size(); ++i) {
        if (!m_children.at(i)->equals(array->m_children.at(i)))
            return false;
    }
    return true;
}

VCommandRepeat::VCommandRepeat(VDataPack arguments) : VCommandBase(std::move(arguments)) {}

VCommandRepeat::VCommandRepeat(VDataPack arguments, CommandPtr first, CommandPtr latest)
    : VCommandBase(std::move(arguments)),
      m_first(std::move(first)),
      m_latest(std::move(latest)),
      m_open(m_first && m_latest)
{
}

bool VCommandRepeat::canExecute()
{
    return m_first && m_latest && m_first->canExecute() && m_latest->canExecute();
}

void VCommandRepeat::redo()
{
    if (m_latest)
        m_latest->redo();
}

void VCommandRepeat::undo()
{
    if (m_first)
        m_first->undo();
}

bool VCommandRepeat::equals(const std::shared_ptr<VCommandBase>& other)
{
    if (!m_open || !m_latest)
        return false;
    if (m_latest->equals(other))
        return true;
    // Asking changes the state: after one unlike command the repeat stays closed, and the test at
    // the top then refuses even a like one.
    m_open = false;
    return false;
}

}  // namespace VCMD
