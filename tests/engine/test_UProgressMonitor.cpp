// The progress sink's step rule and the silent monitor.
#include <gtest/gtest.h>

#include "engine/UMockProgressMonitor.h"

namespace {

TEST(ProgressMonitor, StepForTotal)
{
    struct Case {
        int64_t total, step;
    } cases[] = {{-1, 1}, {0, 1}, {99, 1}, {100, 1}, {101, 2}, {250, 3}, {10000, 100}, {10001, 100}, {5000000, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(TProgressMonitor::StepForTotal(c.total), c.step);
    }
}

TEST(ProgressMonitor, StepZeroMeansEveryCount)
{
    TMockProgressMonitor monitor;
    monitor.SetStep(0);
    EXPECT_EQ(monitor.Step, 1);
    monitor.SetStep(7);
    EXPECT_EQ(monitor.Step, 7);
    // The silent monitor takes every call and shows nothing.
    monitor.SetMax(-1);
    monitor.Progress(3);
    monitor.Finish(3);
    monitor.ShowNotify("n");
    monitor.ShowMessage("m");
    monitor.Reset();
}

} // namespace
