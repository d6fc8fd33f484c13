// The main of a benchmark of the LAN code: a private home, a core
// application whose invoker runs queued calls, the log categories given
// switched off (they would be timed too), then the benchmarks.
#pragma once

#include "tests/floorregistrations.h"
#include "tests/privatehome.h"

#include "core/invoker.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

inline int runNetworkBenchmarks(int argc, char** argv, const QString& quietCategories)
{
    TestEnv::setUpPrivateHome();
    QCoreApplication app(argc, argv);
    installTestRegistrations();
    QLoggingCategory::setFilterRules(quietCategories);
    InvokerHelper::instance()->enable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TestEnv::removePrivateHome();
    return 0;
}
