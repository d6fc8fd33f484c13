// Headers every test program reads (see cmake/pch/common.h).
#include "common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef QT_TESTLIB_LIB
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#endif
