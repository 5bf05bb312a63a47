// The copy against the buffer loop: one run each, and what it left.
#include "bothPaths.h"

#include "captureOutput.h"
#include "frame/runState.h"
#include "sys/fileOps.h"
#include "sys/memBlocks.h"

#include <gtest/gtest.h>

#include <filesystem>

// The call counts in Outcome are left out, since the two paths differ in them by design. A file
// that only the copy left shows up just as a size mismatch, because the loop below walks the
// loop's files.
void expectSame(const Outcome &copy, const Outcome &loop)
{
    EXPECT_EQ(copy.fDone, loop.fDone);
    EXPECT_EQ(copy.rc, loop.rc);
    EXPECT_EQ(copy.out, loop.out);
    EXPECT_EQ(copy.err, loop.err);
    EXPECT_EQ(copy.log, loop.log);
    EXPECT_EQ(copy.cbProgress, loop.cbProgress);
    EXPECT_EQ(copy.cProgressSteps, loop.cProgressSteps);
    EXPECT_EQ(copy.files.size(), loop.files.size());
    for (const auto &f : loop.files) {
        auto it = copy.files.find(f.first);
        ASSERT_NE(it, copy.files.end()) << f.first;
        EXPECT_TRUE(it->second == f.second) << f.first << " differs";
    }
}

namespace {

void collectFiles(const std::string &dir, const std::string &prefix, Outcome &o)
{
    // The prefix makes names relative to the work directory, so only a run.log at its top is
    // skipped; sub/run.log would be collected.
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = prefix + e.path().filename().string();
        if (e.is_directory())
            collectFiles(e.path().string(), name + "/", o);
        else if (name != "run.log")
            o.files[name] = readFile(e.path().string());
    }
}

} // namespace

void forceLoop(SysDouble &sys)
{
    sys.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 0);
}

Outcome runCopy(ScratchDir &dir, BOOL (*pfnCopy)(), const Arm &arm, bool fForceLoop)
{
    Outcome o;
    CaptureOutput cap;
    rs.hfLog = fileOpen((dir / "run.log").c_str(), FOPEN_CREATE, 0);
    rs.flRun |= RS_PROGRESS;
    rs.cbProgress = 0;
    rs.cProgressSteps = 0;
    rs.rc = NO_ERROR;
    {
        // The double lives for this block alone, so its call counts must be read before the block
        // ends.
        SysDouble sys;
        if (fForceLoop)
            forceLoop(sys);
        if (arm)
            arm(sys);
        o.fDone = pfnCopy();
        o.cCopies = sys.calls(SC_COPYRANGE);
        o.cReads = sys.calls(SC_READ);
        o.cWrites = sys.calls(SC_WRITE);
    }
    o.rc = rs.rc;
    o.cbProgress = rs.cbProgress;
    o.cProgressSteps = rs.cProgressSteps;
    // A run may leave this handle open. Handle and buffer are released and reset because rs
    // outlives the call, and the next run in the same process must not inherit them.
    if (rs.hfWholeFile != HFILE_NONE)
        fileClose(rs.hfWholeFile);
    rs.hfWholeFile = HFILE_NONE;
    fileClose(rs.hfLog);
    rs.hfLog = HFILE_NONE;
    if (rs.pbBuffer)
        memFree(rs.pbBuffer);
    rs.pbBuffer = nullptr;
    // Fills cap.out and cap.err, which stay empty until the capture ends.
    cap.finish();
    o.out = cap.out;
    o.err = cap.err;
    o.log = readFile(dir / "run.log");
    collectFiles(dir.path, "", o);
    return o;
}

