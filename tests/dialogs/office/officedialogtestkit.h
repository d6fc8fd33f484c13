#pragma once
// Finding the office settings pages' controls by their object names, and
// running commands for a case.

#include "core/invoker.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace OfficeDialogTest {

template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The command manager runs commands through the invoker: on for the case's scope.
struct CommandsRun
{
    CommandsRun() { InvokerHelper::instance()->enable(); }
    ~CommandsRun() { InvokerHelper::instance()->disable(); }
};

}  // namespace OfficeDialogTest
