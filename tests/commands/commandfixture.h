#pragma once
// Host A's model for command tests: a recording engine for programs, the edit
// and output canvases, and programs that leave their canvas when they go.

#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasmanager.h"
#include "model/fakeprogramengine.h"
#include "model/recordingengine.h"
#include "programcalls.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/programlayeritem.h"
#include "tests/preplangroupnames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class CommandTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // The canvases outlive every test, so their engine stand-in does too;
        // it is the current engine for each case, whatever an earlier case of
        // the process put in its place, and the one before comes back after.
        m_previousApi = VEngineApi::installed();
        static RecordingEngine* const engineApi = new RecordingEngine;
        VEngineApi::install(engineApi);
        m_output = VCanvasManager::instance()->createCanvas(kOutputGuid, QStringLiteral("OutputCanvas"), 1920, 1080);
        m_edit = VCanvasManager::instance()->createCanvas(kEditGuid, QStringLiteral("EditCanvas"), 1920, 1080);
        VCanvasManager::instance()->setCurrentCanvas(m_output);
    }

    void TearDown() override
    {
        while (!m_programs.empty())
            removeProgram(m_programs.back().get());
        VEngineApi::install(m_previousApi);
    }

    // A program of the program manager with one layer, under fresh guids.
    static VProgramItem* managedProgram(int useFlag, const QString& name)
    {
        VProgramItem* program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        EXPECT_TRUE(program);
        return program;
    }

    VProgramItem* addProgram(VCanvasItem* canvas, const QString& name, const QString& guid = {})
    {
        auto program =
            std::make_unique<VProgramItem>(guid.isEmpty() ? VSafeObjectRegistry::createGuid() : guid, name);
        canvas->addProgram(program.get());
        m_programs.push_back(std::move(program));
        return m_programs.back().get();
    }

    void removeProgram(VProgramItem* program)
    {
        VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, program, false);
        for (auto it = m_programs.begin(); it != m_programs.end(); ++it)
            if (it->get() == program) {
                m_programs.erase(it);
                return;
            }
    }

    QStringList engineCalls(VProgramItem* program) const { return programCalls(m_engine, program->engineProgram()); }

    static inline const QString kOutputGuid = QStringLiteral("{00000000-0000-0000-0000-00000000c001}");
    static inline const QString kEditGuid = QStringLiteral("{00000000-0000-0000-0000-00000000c002}");

    VEngineApi* m_previousApi = nullptr;
    FakeProgramEngine m_engine;
    VCanvasItem* m_output = nullptr;
    VCanvasItem* m_edit = nullptr;
    std::vector<std::unique_ptr<VProgramItem>> m_programs;
};
