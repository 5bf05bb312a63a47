// The split and join jobs of the engine tests: real files in a scratch
// directory and rs set up as the command line would leave it; a run as main
// makes it; and the same job run once on the copy inside the system and once
// on the buffer loop, for comparing what each run left.
#pragma once

#include "sysDouble.h"
#include "testFiles.h"

#include "sys/os2types.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// A source file data.bin and a directory pcs/ for its pieces, with rs set up
// as "S:<size> data.bin /O:<dir>\" would leave it.
struct SplitJob {
    ScratchDir dir;
    std::string source = dir / "data.bin";
    std::string outDir = dir / "pcs";
    std::string bytes;   // the source's

    SplitJob() = default;
    SplitJob(size_t cbSource, LONGLONG cbPiece, ULONG cbBuffer) { setUp(cbSource, cbPiece, cbBuffer); }
    // What the job holds is released, however the test ended.
    ~SplitJob();
    SplitJob(const SplitJob &) = delete;
    SplitJob &operator=(const SplitJob &) = delete;
    // Empties the directory and sets the job up anew.
    void setUp(size_t cbSource, LONGLONG cbPiece, ULONG cbBuffer);
    std::string piecePath(ULONG i) const;
    // What main does: prepare, start, split; then the clean-up's release.
    BOOL run();
};

// Pieces p1.bin, p2.bin, ... of the given sizes, listed by name with /D, and
// rs set up as "J:whole.bin /D:<dir> p1.bin p2.bin ..." would leave it.
struct JoinJob {
    ScratchDir dir;
    std::string whole = dir / "whole.bin";
    std::string bytes;   // the pieces one after the other
    std::vector<std::string> names;
    std::vector<PSZ> apsz;

    JoinJob() = default;
    JoinJob(const std::vector<size_t> &acbPieces, ULONG cbBuffer) { setUp(acbPieces, cbBuffer); }
    // What the job holds is released, however the test ended.
    ~JoinJob();
    JoinJob(const JoinJob &) = delete;
    JoinJob &operator=(const JoinJob &) = delete;
    // Empties the directory and sets the job up anew.
    void setUp(const std::vector<size_t> &acbPieces, ULONG cbBuffer);
    std::string piece(size_t i) const { return readFile(dir / names[i - 1]); }
    // The buffer as job start leaves it, without its trimming.
    void allocBuffer();
    // What main does: prepare, start, join; then the clean-up's release.
    BOOL run();
};

// Tests of a job's preparation: none leaves its job behind, however it ended.
struct JobPrepareFixture : ::testing::Test {
    void TearDown() override;
};

// Prepares and starts the job that rs describes, as main does before the
// copy; a failure fails the test.
void startTestJob();

// Everything a run leaves that a user could see.
struct Outcome {
    BOOL fDone = FALSE;
    APIRET rc = NO_ERROR;
    std::string out, err, log;
    std::map<std::string, std::string> files;   // the work directory but the log
    ULONGLONG cbProgress = 0;
    ULONG cProgressSteps = 0;
    unsigned cCopies = 0, cReads = 0, cWrites = 0;
    std::vector<ULONG> copyAsks;   // the bytes each copy asked for
};

void expectSame(const Outcome &copy, const Outcome &loop);

// The copy moved every byte itself, with no read or write of the loop: one
// call a piece for exactly the bytes given (those of the pieces that are not
// empty), the progress counted twice over them in cSteps steps.
void expectWholePieceCopies(const Outcome &copy, const std::vector<ULONG> &acbPieces, ULONG cSteps);

using Arm = std::function<void(SysDouble &)>;
using Hook = std::function<void()>;

// The line of a sums file (/K) for a file of these bytes, as sha256sum writes it.
std::string sumsLineOf(const std::string &bytes, const std::string &name);

// The copy refused: the buffer loop runs.
void forceLoop(SysDouble &sys);

// Starts the log and the progress count, runs the copy with the double armed,
// and collects what the run left in dir.
Outcome runCopy(ScratchDir &dir, BOOL (*pfnCopy)(), const Arm &arm, bool fForceLoop);
