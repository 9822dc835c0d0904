#pragma once

// The run of a benchmark of the module's windows: offscreen unless a platform is named, with
// settings of its own so that the user's files are left alone, and the module's resource
// library loaded for texts and icons.

#include "frame/QmLayerAppsModule.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline int runWindowBenchmarks(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir settings;
    setenv("BRISKO_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    if (!QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                     "/libQmLayerAppsRes.so"))
        std::fprintf(stderr, "the resource library was not loaded: texts and icons are empty\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
