// The split and the join moved by the system (the copy) against the buffer
// loop: each case runs once on the copy and once with the copy refused, and
// both must leave the same files, output, log, progress and code. Then the
// real copy service itself: offsets, the source's end, refusal, a full file.
#include "splitter/joinFiles.h"
#include "splitter/splitFile.h"

#include "captureOutput.h"
#include "frame/runState.h"
#include "splitter/jobPrepare.h"
#include "splitter/pieceSums.h"
#include "sys/posix/consoleModel.h"
#include "sys/posix/dosPosix.h"
#include "sys/fileOps.h"
#include "sys/memBlocks.h"
#include "sys/sha256.h"
#include "sysDouble.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const ULONG CB_MIB = 1048576;

// Everything a run leaves that a user could see.
struct Outcome {
    BOOL fDone = FALSE;
    APIRET rc = NO_ERROR;
    std::string out, err, log;
    std::map<std::string, std::string> files;   // the work directory but the log
    ULONGLONG cbProgress = 0;
    ULONG cProgressSteps = 0;
    unsigned cCopies = 0, cReads = 0, cWrites = 0;
};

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

// A sums file's line for a file of these bytes.
std::string lineOfSum(const std::string &bytes, const std::string &name)
{
    Sha256 *pSha = sha256New();
    BYTE ab[CB_SHA256];
    EXPECT_TRUE(sha256Feed(pSha, bytes.data(), (ULONG)bytes.size()) && sha256Take(pSha, ab));
    sha256Free(pSha);
    char achHex[CCH_SHA256_HEX + 1];
    sha256ToHex(ab, achHex);
    return std::string(achHex) + "  " + name + "\n";
}

using Arm = std::function<void(SysDouble &)>;
using Hook = std::function<void()>;

// Starts the log and the progress count, runs the copy with the double armed,
// and collects what the run left in dir.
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
            sys.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 0);
        if (arm)
            arm(sys);
        o.fDone = pfnCopy();
        releaseSums();   // the hashing threads end while the double is in force
        o.cCopies = sys.calls(SC_COPYRANGE);
        o.cReads = sys.calls(SC_READ);
        o.cWrites = sys.calls(SC_WRITE);
    }
    o.rc = rs.rc;
    o.cbProgress = rs.cbProgress;
    o.cProgressSteps = rs.cProgressSteps;
    if (rs.hfWholeFile != HFILE_NONE)
        fileClose(rs.hfWholeFile);
    rs.hfWholeFile = HFILE_NONE;
    fileClose(rs.hfLog);
    rs.hfLog = HFILE_NONE;
    if (rs.pbBuffer)
        memFree(rs.pbBuffer);
    rs.pbBuffer = nullptr;
    cap.finish();
    o.out = cap.out;
    o.err = cap.err;
    o.log = readFile(dir / "run.log");
    collectFiles(dir.path, "", o);
    return o;
}

struct SplitCase {
    const char *name;
    size_t cbSource;
    LONGLONG cbPiece;
    ULONG cbBuffer;
    Arm armCopy;   // the fault as the copy meets it
    Arm armLoop;   // the same fault as the loop meets it
    Hook between;  // after the job started, before the copy
    bool fSums = false;   // /K: the sums file pcs/vum.sha256
};

// Splits in dir (emptied first) with the source data.bin and the pieces in pcs/.
Outcome runSplit(ScratchDir &dir, const SplitCase &c, bool fForceLoop)
{
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir / "pcs");
    std::string source = dir / "data.bin";
    std::string outDir = dir / "pcs";
    writeFile(source, patternBytes(c.cbSource, 3));
    resetRunState();
    rs.hfLog = -1;
    rs.hfWholeFile = -1;
    rs.flRun = RS_SPLIT | RS_BYSIZE | RS_UNATTENDED;
    rs.pszWholeFile = source.data();
    rs.pszOutDir = outDir.data();
    rs.cbPiece = c.cbPiece;
    rs.cbBuffer = c.cbBuffer;
    static char szDefaultSums[] = "";
    if (c.fSums)
        rs.pszSumsFile = szDefaultSums;
    CaptureOutput capStart;
    bool fStarted = prepareJob() && startJob();
    capStart.finish();
    EXPECT_TRUE(fStarted) << capStart.err;
    if (c.between)
        c.between();
    return runCopy(dir, splitFile, fForceLoop ? c.armLoop : c.armCopy, fForceLoop);
}

// 2621440 bytes in pieces of 1 MiB through a buffer of 1 MiB: copy n is read n
// and write n. 500000 bytes in pieces of 200000 through 65536 bytes: the
// copies are the writes, 65536 65536 65536 3392 | 62144 65536 65536 6784 | ...
const SplitCase splitCases[] = {
    {"Whole", 2621440, CB_MIB, CB_MIB, nullptr, nullptr, nullptr},
    {"BufferOfThreePieces", 300000, 100000, CB_MIB, nullptr, nullptr, nullptr},
    {"PiecesLargerThanTheBuffer", 500000, 200000, 65536, nullptr, nullptr, nullptr},
    {"ReadSideFails", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_READ_FAULT, 2); },
     [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }, nullptr},
    {"DiskFullOnTheWriteSide", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_DISK_FULL, 3); },
     [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 3); }, nullptr},
    {"ShortCopy", 2621440, CB_MIB, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 10, 2); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 2); }, nullptr},
    {"DriveFullBeforePieceThree", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 512000}); },
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 512000}); }, nullptr},
    {"FallbackWithinABufferAndAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 5); }, nullptr, nullptr},
    {"FallbackWithinAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 3); }, nullptr, nullptr},
    {"FallbackWithinAPieceOfTheBuffer", 300000, 100000, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 2); }, nullptr, nullptr},
};

TEST(CopyPath, SplitGivesWhatTheLoopGives)
{
    ScratchDir dir;
    for (const SplitCase &c : splitCases) {
        SCOPED_TRACE(c.name);
        Outcome copy = runSplit(dir, c, false);
        Outcome loop = runSplit(dir, c, true);
        expectSame(copy, loop);
        EXPECT_GT(copy.cCopies, 0u);
        // The copy moved the bytes itself, up to a fallback.
        if (!c.armCopy) {
            EXPECT_EQ(copy.cReads + copy.cWrites, 0u);
            EXPECT_TRUE(copy.fDone);
            EXPECT_EQ(copy.cbProgress, 2 * c.cbSource);
            EXPECT_EQ(copy.cProgressSteps, 320u);
        }
    }
}

// With /K both paths write the same sums file, fallbacks and failures
// included, and it holds the sums of the pieces and the source.
TEST(CopyPath, SplitSumsAreTheSameOnBothPaths)
{
    ScratchDir dir;
    for (const SplitCase &base : splitCases) {
        SCOPED_TRACE(base.name);
        SplitCase c = base;
        c.fSums = true;
        Outcome copy = runSplit(dir, c, false);
        Outcome loop = runSplit(dir, c, true);
        expectSame(copy, loop);
        if (!copy.fDone) {
            EXPECT_EQ(copy.files.count("pcs/vum.sha256"), 0u);
            continue;
        }
        std::string expected;
        for (const auto &f : copy.files)
            if (f.first.rfind("pcs/pie", 0) == 0)
                expected += lineOfSum(f.second, f.first.substr(4));
        expected += lineOfSum(patternBytes(c.cbSource, 3), "data.bin");
        EXPECT_EQ(copy.files["pcs/vum.sha256"], expected);
    }
}

// The source shrinks after it was measured: the copy reaches its end early.
TEST(CopyPath, ASplitSourceEndingEarlyIsAReadFaultOnBothPaths)
{
    ScratchDir dir;
    SplitCase c = {"", 2621440, CB_MIB, CB_MIB, nullptr, nullptr,
                   [&dir] { ASSERT_EQ(truncate((dir / "data.bin").c_str(), 1572864), 0); }};
    Outcome copy = runSplit(dir, c, false);
    Outcome loop = runSplit(dir, c, true);
    expectSame(copy, loop);
    EXPECT_EQ(copy.rc, ERROR_READ_FAULT);
    EXPECT_NE(copy.err.find("ended before its expected size."), std::string::npos) << copy.err;
}

// Under /V the trace lists every read and write: the loop runs.
TEST(CopyPath, TheTraceKeepsTheLoop)
{
    ScratchDir dir;
    SplitCase c = {"", 300000, 100000, CB_MIB, nullptr, nullptr, [] { rs.flRun |= RS_VERBOSE; }};
    Outcome o = runSplit(dir, c, false);
    EXPECT_TRUE(o.fDone);
    EXPECT_EQ(o.cCopies, 0u);
    EXPECT_EQ(o.cReads, 1u);
    EXPECT_EQ(o.cWrites, 3u);
    EXPECT_NE(o.out.find("File read: hf:"), std::string::npos);
    EXPECT_NE(o.out.find("File write: hf:"), std::string::npos);
}

struct JoinCase {
    const char *name;
    std::vector<size_t> acbPieces;
    ULONG cbBuffer;
    Arm armCopy;
    Arm armLoop;
    bool fUnchecked = false;   // /N: pieces unmeasured, so no progress steps
    bool fConfirm = false;     // /W: a key before each piece
    int iWrongSum = -1;        // /K: the sums file lists every piece, and this
                               // one (from 1) with a wrong sum; -1: no /K
};

// Joins p1.bin, p2.bin, ... (listed by name) into whole.bin in dir.
Outcome runJoin(ScratchDir &dir, const JoinCase &c, bool fForceLoop)
{
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir.path);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.acbPieces.size(); ++i) {
        names.push_back("p" + std::to_string(i + 1) + ".bin");
        writeFile(dir / names.back(), patternBytes(c.acbPieces[i], (unsigned)i + 7));
    }
    std::vector<PSZ> apsz;
    for (std::string &name : names)
        apsz.push_back(name.data());
    std::string whole = dir / "whole.bin";
    resetRunState();
    rs.hfLog = -1;
    rs.hfWholeFile = -1;
    rs.flRun = RS_JOIN | RS_UNATTENDED | (c.fUnchecked ? (ULONG)RS_NOCHECK : 0u) |
               (c.fConfirm ? (ULONG)RS_CONFIRM : 0u);
    rs.pszWholeFile = whole.data();
    rs.pszJoinDir = dir.path.data();
    rs.apszPieces = apsz.data();
    rs.cPieces = (ULONG)names.size();
    rs.cbBuffer = c.cbBuffer;
    std::string sumsFile = dir / "pieces.sha256";
    if (c.iWrongSum >= 0) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i)
            text += lineOfSum(readFile(dir / names[i]) + (i + 1 == (size_t)c.iWrongSum ? "x" : ""), names[i]);
        writeFile(sumsFile, text);
        rs.pszSumsFile = sumsFile.data();
    }
    CaptureOutput capStart;
    bool fStarted = prepareJob() && startJob();
    capStart.finish();
    EXPECT_TRUE(fStarted) << capStart.err;
    return runCopy(dir, joinFiles, fForceLoop ? c.armLoop : c.armCopy, fForceLoop);
}

// Pieces of 1 MiB, 1 MiB and 512 KiB through a buffer of 1 MiB: copy n is
// read n and write n (the third write is the last one, of 512 KiB).
const std::vector<size_t> EVEN = {CB_MIB, CB_MIB, CB_MIB / 2};

const JoinCase joinCases[] = {
    {"Whole", EVEN, CB_MIB, nullptr, nullptr},
    {"BufferAcrossPieces", {700000, 700000, 600000}, CB_MIB, nullptr, nullptr},
    {"PiecesLargerThanTheBuffer", {200000, 200000, 100000}, 65536, nullptr, nullptr},
    {"AnEmptyPieceUnchecked", {1000, 0, 500}, CB_MIB, nullptr, nullptr, true},
    {"ReadSideFails", EVEN, CB_MIB, [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_READ_FAULT, 2); },
     [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }},
    {"DiskFullOnTheWriteSide", EVEN, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_DISK_FULL, 2); },
     [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 2); }},
    {"ShortCopy", EVEN, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 10, 1); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 1); }},
    {"LastWriteShort", EVEN, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 0, 3); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 0, 3); }},
    {"FallbackWithinAPiece", {200000, 200000, 100000}, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 2); }, nullptr},
    // The buffer is trimmed to 700000 bytes; refused at the start of piece 3,
    // when the buffer would hold the last 200000 bytes of piece 2.
    {"FallbackWithinTheBuffer", {700000, 900000, 600000}, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 4); }, nullptr},
};

TEST(CopyPath, JoinGivesWhatTheLoopGives)
{
    ScratchDir dir;
    for (const JoinCase &c : joinCases) {
        SCOPED_TRACE(c.name);
        Outcome copy = runJoin(dir, c, false);
        Outcome loop = runJoin(dir, c, true);
        expectSame(copy, loop);
        if (!c.armCopy) {
            ULONGLONG cbAll = 0;
            for (size_t cb : c.acbPieces)
                cbAll += cb;
            EXPECT_EQ(copy.cReads + copy.cWrites, 0u);
            EXPECT_TRUE(copy.fDone);
            EXPECT_EQ(copy.cbProgress, 2 * cbAll);
            EXPECT_EQ(copy.cProgressSteps, c.fUnchecked ? 0u : 320u);
        }
    }
}

// With /K both paths check the same sums: every piece right, or piece 2
// listed with a wrong sum, which both stop at with the data error's code.
TEST(CopyPath, JoinChecksTheSameSumsOnBothPaths)
{
    ScratchDir dir;
    for (const JoinCase &base : joinCases) {
        for (int iWrong : {0, 2}) {
            SCOPED_TRACE(std::string(base.name) + (iWrong ? " wrong" : ""));
            JoinCase c = base;
            c.iWrongSum = iWrong;
            Outcome copy = runJoin(dir, c, false);
            Outcome loop = runJoin(dir, c, true);
            // Stopped early, the loop keeps in its buffer what the copy
            // has written already.
            if (iWrong) {
                copy.files.erase("whole.bin");
                loop.files.erase("whole.bin");
            }
            expectSame(copy, loop);
            if (!base.armCopy) {
                EXPECT_EQ(copy.fDone, iWrong == 0);
                EXPECT_EQ(copy.rc, iWrong == 0 ? NO_ERROR : ERROR_CRC);
            }
        }
    }
}

// What the job screen shows when a piece is opened, after its key: the
// bar's full cells (row 14; four steps a cell) and the percentage line (row 15).
struct PieceScreen {
    std::string name;
    unsigned cCells;
    std::string percent;
};

// The text of cch cells of a row, without the blanks at its end.
std::string screenText(USHORT usRow, USHORT usCol, USHORT cch)
{
    std::string text;
    BYTE ch = 0, bAttr = 0;
    for (USHORT i = 0; i < cch && consoleGetCell(usRow, usCol + i, &ch, &bAttr); ++i)
        text += (char)ch;
    return text.erase(text.find_last_not_of(' ') + 1);
}

Arm recordScreens(std::vector<PieceScreen> &screens)
{
    return [&screens](SysDouble &s) {
        s.onOpen = [&screens](const char *pszName) {
            std::string name = pszName;
            name.erase(0, name.find_last_of("/\\") + 1);
            if (name[0] != 'p')
                return;
            unsigned cCells = 0;
            BYTE ch = 0, bAttr = 0;
            while (consoleGetCell(14, (USHORT)cCells, &ch, &bAttr) && ch == 0xDB)
                ++cCells;
            screens.push_back({name, cCells, screenText(15, 1, 25)});
        };
    };
}

// Pieces of 1000, 1100 and 900 bytes with /P /W: at each key the bar shows
// the reads so far and no write, since the buffer (3000 bytes) is written
// only at the end. The copy shows the same, not each stretch as read and as
// written at once.
TEST(CopyPath, AJoinsBarAtEachPieceIsTheLoops)
{
    ScratchDir dir;
    const std::vector<PieceScreen> expected = {
        {"p1.bin", 0, ""},
        {"p2.bin", 13, "current state :  16.56 %"},   // 53 of 320 steps
        {"p3.bin", 28, "current state :  35.00 %"},   // 112 steps
    };
    for (bool fForceLoop : {false, true}) {
        SCOPED_TRACE(fForceLoop ? "loop" : "copy");
        std::vector<PieceScreen> screens;
        JoinCase c = {"", {1000, 1100, 900}, CB_MIB, recordScreens(screens), recordScreens(screens)};
        c.fConfirm = true;
        consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
        Outcome o = runJoin(dir, c, fForceLoop);
        std::string last = screenText(15, 1, 25);
        consoleDetach();
        EXPECT_TRUE(o.fDone);
        EXPECT_EQ(o.cReads != 0, fForceLoop);
        ASSERT_EQ(screens.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(screens[i].name, expected[i].name);
            EXPECT_EQ(screens[i].cCells, expected[i].cCells) << expected[i].name;
            EXPECT_EQ(screens[i].percent, expected[i].percent);
        }
        EXPECT_EQ(last, "current state :  100.00 %");
    }
}

// The real service between two files of this file system.
struct CopyFiles {
    ScratchDir dir;
    std::string bytes = patternBytes(300000, 5);
    int fdFrom = -1, fdTo = -1;

    CopyFiles()
    {
        writeFile(dir / "from", bytes);
        fdFrom = open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC);
        fdTo = open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    }
    ~CopyFiles()
    {
        close(fdFrom);
        close(fdTo);
    }
};

TEST(CopyRange, MovesAtBothOffsetsUpToTheSourcesEnd)
{
    CopyFiles f;
    ASSERT_EQ(lseek(f.fdFrom, 1000, SEEK_SET), 1000);
    ULONG cbRead = 1, cbWritten = 1;
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbRead, 200000u);
    EXPECT_EQ(cbWritten, 200000u);
    // The rest is shorter than asked for, then nothing is left.
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbRead, 99000u);
    EXPECT_EQ(cbWritten, 99000u);
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbWritten, 0u);
    EXPECT_EQ(lseek(f.fdFrom, 0, SEEK_CUR), 300000);
    EXPECT_EQ(lseek(f.fdTo, 0, SEEK_CUR), 299000);
    EXPECT_TRUE(readFile(f.dir / "to") == f.bytes.substr(1000));
}

// A pipe cannot take part: refused, nothing moved, so reading and writing go
// on at the same offsets.
TEST(CopyRange, APipeIsRefused)
{
    CopyFiles f;
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    ULONG cbRead = 1, cbWritten = 1;
    EXPECT_EQ(posixCopyRange(f.fdFrom, afd[1], 4096, &cbRead, &cbWritten), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cbWritten, 0u);
    EXPECT_EQ(lseek(f.fdFrom, 0, SEEK_CUR), 0);
    close(afd[0]);
    close(afd[1]);
}

// A file that may grow no further (here by the size limit, EFBIG as a full
// disk): the bytes stored first are a short write measured against what a
// read would have given, and the next copy fails with 112.
TEST(CopyRange, AFullTargetIsAShortWriteThenDiskFull)
{
    CopyFiles f;
    struct rlimit rlSaved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &rlSaved), 0);
    struct sigaction saIgnore = {}, saSaved;
    saIgnore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &saIgnore, &saSaved);
    struct rlimit rl = rlSaved;
    rl.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &rl), 0);
    ULONG cbRead = 0, cbWritten = 0;
    APIRET rcFirst = posixCopyRange(f.fdFrom, f.fdTo, 150000, &cbRead, &cbWritten);
    ULONG cbRead2 = 0, cbWritten2 = 1;
    APIRET rcSecond = posixCopyRange(f.fdFrom, f.fdTo, 250000, &cbRead2, &cbWritten2);
    setrlimit(RLIMIT_FSIZE, &rlSaved);
    sigaction(SIGXFSZ, &saSaved, nullptr);
    EXPECT_EQ(rcFirst, NO_ERROR);
    EXPECT_EQ(cbRead, 150000u);
    EXPECT_EQ(cbWritten, 100000u);
    EXPECT_EQ(rcSecond, ERROR_DISK_FULL);
    EXPECT_EQ(cbRead2, 200000u);
    EXPECT_EQ(cbWritten2, 0u);
}

}  // namespace
