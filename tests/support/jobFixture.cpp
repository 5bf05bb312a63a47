// The split and join jobs of the engine tests, and the copy against the
// buffer loop: one run each, and what it left.
#include "jobFixture.h"

#include "captureOutput.h"
#include "cmdline/commandLine.h"
#include "sys/runState.h"
#include "splitter/jobPrepare.h"
#include "splitter/joinFiles.h"
#include "splitter/pieceSums.h"
#include "splitter/splitFile.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

// Sets up split and join jobs in a scratch directory, runs them and records what they left, so
// that two runs can be compared. setUp writes the input files and points the shared run state rs
// at strings the fixture owns, so the fixture has to outlive the job. From there run() goes
// through preparation, start, copy and release, while runCopy expects a job that is already
// prepared and does just the copy, with a system-call double in force. Both release the job at
// their end.
SplitJob::~SplitJob()
{
    releaseJob();
}

JoinJob::~JoinJob()
{
    releaseJob();
}

void JobPrepareFixture::TearDown()
{
    releaseJob();
}

namespace {

// Deletes the contents but keeps the directory itself, so dir.path stays usable for the files
// written next.
void emptyDir(const ScratchDir &dir)
{
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        std::filesystem::remove_all(e.path());
}

// What main does with a job that rs describes.
BOOL runJob(BOOL (*pfnCopy)())
{
    // The chain stops at the first step that fails; the copy is then skipped and rs.rc is not
    // reset here. The release below runs on both paths.
    BOOL fDone = applyOptionDefaults() && prepareJob() && startJob();
    if (fDone) {
        rs.rc = NO_ERROR;
        fDone = pfnCopy();
    }
    releaseJob();
    return fDone;
}

} // namespace

void SplitJob::setUp(size_t cbSource, LONGLONG cbPiece, ULONG cbBuffer)
{
    emptyDir(dir);
    // outDir lies inside dir, which was just emptied, so it has to be made again.
    std::filesystem::create_directories(outDir);
    bytes = patternBytes(cbSource);
    writeFile(source, bytes);
    resetRunState();
    rs.flRun = RS_SPLIT | RS_BYSIZE | RS_UNATTENDED;
    rs.pszWholeFile = source.data();
    rs.pszOutDir = outDir.data();
    rs.cbPiece = cbPiece;
    rs.cbBuffer = cbBuffer;
}

std::string SplitJob::piecePath(ULONG i) const
{
    char ach[32];
    // Five digits, zero-filled: i = 7 gives "/pie00007.vum".
    snprintf(ach, sizeof ach, "/pie%05u.vum", i);
    return outDir + ach;
}

BOOL SplitJob::run()
{
    return runJob(splitFile);
}

void JoinJob::setUp(const std::vector<size_t> &acbPieces, ULONG cbBuffer)
{
    emptyDir(dir);
    bytes.clear();
    names.clear();
    apsz.clear();
    for (size_t i = 0; i < acbPieces.size(); ++i) {
        names.push_back("p" + std::to_string(i + 1) + ".bin");
        std::string piece = patternBytes(acbPieces[i], (unsigned)i + 7);
        writeFile(dir / names.back(), piece);
        bytes += piece;
    }
    // The pointers are taken after names has stopped growing: a push_back may move the strings,
    // and a short string keeps its characters inside the object, so earlier pointers would dangle.
    for (std::string &name : names)
        apsz.push_back(name.data());
    resetRunState();
    rs.flRun = RS_JOIN | RS_UNATTENDED;
    rs.pszWholeFile = whole.data();
    rs.pszJoinDir = dir.path.data();
    rs.apszPieces = apsz.data();
    rs.cPieces = (ULONG)names.size();
    rs.cbBuffer = cbBuffer;
}

void JoinJob::allocBuffer()
{
    rs.pbBuffer = (PBYTE)memAlloc(rs.cbBuffer);
}

BOOL JoinJob::run()
{
    return runJob(joinFiles);
}

void startTestJob()
{
    CaptureOutput cap;
    bool fStarted = applyOptionDefaults() && prepareJob() && startJob();
    cap.finish();
    EXPECT_TRUE(fStarted) << cap.err;
}

void expectSame(const Outcome &copy, const Outcome &loop)
{
    EXPECT_EQ(copy.fDone, loop.fDone);
    EXPECT_EQ(copy.rc, loop.rc);
    EXPECT_EQ(copy.out, loop.out);
    EXPECT_EQ(copy.err, loop.err);
    EXPECT_EQ(copy.log, loop.log);
    EXPECT_EQ(copy.cbProgress, loop.cbProgress);
    EXPECT_EQ(copy.cProgressSteps, loop.cProgressSteps);
    // The loop below finds files missing from copy; the equal count rules out extra ones. The call
    // counters are left out because the two ways of copying differ in them.
    EXPECT_EQ(copy.files.size(), loop.files.size());
    for (const auto &f : loop.files) {
        auto it = copy.files.find(f.first);
        ASSERT_NE(it, copy.files.end()) << f.first;
        EXPECT_TRUE(it->second == f.second) << f.first << " differs";
    }
}

namespace {

// Keys are paths relative to the start, such as "pcs/pie00001.vum". Directories get no entry of
// their own, and run.log is skipped because runCopy stores it in Outcome::log.
void collectFiles(const std::string &dir, const std::string &prefix, Outcome &o)
{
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

std::string sumsLineOf(const std::string &bytes, const std::string &name)
{
    Sha256 *pSha = sha256New();
    BYTE ab[CB_SHA256];
    EXPECT_TRUE(sha256Feed(pSha, bytes.data(), (ULONG)bytes.size()) && sha256Take(pSha, ab));
    sha256Free(pSha);
    char achHex[CCH_SHA256_HEX + 1];
    sha256ToHex(ab, achHex);
    return std::string(achHex) + "  " + name + "\n";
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
        SysDouble sys;
        if (fForceLoop)
            forceLoop(sys);
        // Runs after forceLoop, so a test can add its own failures to the refused copy.
        if (arm)
            arm(sys);
        o.fDone = pfnCopy();
        releaseSums();   // the hashing threads end while the double is in force
        o.cCopies = sys.calls(SC_COPYRANGE);
        o.cReads = sys.calls(SC_READ);
        o.cWrites = sys.calls(SC_WRITE);
        o.copyAsks = sys.copyAsks;
    }
    o.rc = rs.rc;
    o.cbProgress = rs.cbProgress;
    o.cProgressSteps = rs.cProgressSteps;
    releaseJob();
    // The log stays open across releaseJob and is closed before it is read back below.
    fileClose(rs.hfLog);
    rs.hfLog = HFILE_NONE;
    cap.finish();
    o.out = cap.out;
    o.err = cap.err;
    o.log = readFile(dir / "run.log");
    collectFiles(dir.path, "", o);
    return o;
}

void expectWholePieceCopies(const Outcome &copy, const std::vector<ULONG> &acbPieces, ULONG cSteps)
{
    ULONGLONG cbAll = 0;
    for (ULONG cb : acbPieces)
        cbAll += cb;
    EXPECT_EQ(copy.cReads + copy.cWrites, 0u);
    EXPECT_TRUE(copy.fDone);
    // Pieces of 100 and 50 bytes must give a progress of 300 and copyAsks of {100, 50}.
    EXPECT_EQ(copy.cbProgress, 2 * cbAll);
    EXPECT_EQ(copy.cProgressSteps, cSteps);
    EXPECT_EQ(copy.copyAsks, acbPieces);
}
