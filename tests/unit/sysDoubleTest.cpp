// The test double itself: which call it fails, what it reports, and that it
// gives the real services back.
#include "sysDouble.h"
#include "testFiles.h"
#include "logged/fileOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// FOPEN_READ packs both open words into one value: the bits under 0x13 are passed as the open
// flags, bits 16 to 30 as the open mode.
APIRET openRead(const std::string &path, HFILE *phf)
{
    ULONG ulAction;
    return DosOpenL(path.c_str(), phf, &ulAction, 0, 0, FOPEN_READ & 0x13, (FOPEN_READ >> 16) & 0x7FFF,
                    nullptr);
}

TEST(SysDouble, FailsTheNthCallOnlyAndCounts)
{
    ScratchDir dir;
    writeFile(dir / "a.bin", "abcdefgh");
    SysDouble sys;
    // The last argument counts calls from 1, so 2 lets the first and third reads through to the
    // file.
    sys.failCall(SC_READ, 30, 2);
    HFILE hf = -1;
    ASSERT_EQ(openRead(dir / "a.bin", &hf), 0u);
    char ab[8];
    ULONG cb = 0;
    EXPECT_EQ(DosRead(hf, ab, 2, &cb), 0u);
    EXPECT_EQ(DosRead(hf, ab, 2, &cb), 30u);
    // cb still held 2 from the first read, so the 0 was stored by the failing call itself.
    EXPECT_EQ(cb, 0u);
    // The failed read moved nothing: the third reads on from byte 2.
    EXPECT_EQ(DosRead(hf, ab, 2, &cb), 0u);
    EXPECT_EQ(std::string(ab, cb), "cd");
    // Failed calls count too: two real reads and one refused make 3.
    EXPECT_EQ(sys.calls(SC_READ), 3u);
    EXPECT_EQ(sys.calls(SC_OPEN), 1u);
    DosClose(hf);
}

TEST(SysDouble, EveryCallFailsWithNthZeroAndOpensByName)
{
    ScratchDir dir;
    writeFile(dir / "pie00001.vum", "1");
    writeFile(dir / "pie00002.vum", "2");
    SysDouble sys;
    // The name is given without its directory, though the file is opened by its full path. Opens
    // of other files go through, as pie00001.vum shows.
    sys.failOpenOf("pie00002.vum", 5);
    sys.failCall(SC_QUERYPATHINFO, 19, 0);
    HFILE hf = -1;
    ASSERT_EQ(openRead(dir / "pie00001.vum", &hf), 0u);
    DosClose(hf);
    EXPECT_EQ(openRead(dir / "pie00002.vum", &hf), 5u);
    // hf still held the number of the handle closed above, so -1 can only come from the failed
    // open.
    EXPECT_EQ(hf, -1);
    FILESTATUS3L fs;
    // Repeating the call shows that a count of 0 does not wear off after the first failure.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DosQueryPathInfo((dir / "pie00001.vum").c_str(), FIL_STANDARDL, &fs, sizeof fs), 19u);
}

TEST(SysDouble, ShortCountsAndChosenValues)
{
    ScratchDir dir;
    SysDouble sys;
    sys.shortCount(SC_WRITE, 3, 0);
    ULONG ulAction;
    HFILE hf = -1;
    ASSERT_EQ(DosOpenL((dir / "w.bin").c_str(), &hf, &ulAction, 0, 0, 0x12, 0x11, nullptr), 0u);
    ULONG cb = 0;
    // A short write is still a success with return code 0; only the count tells the caller that 3
    // of the 6 bytes were taken.
    EXPECT_EQ(DosWrite(hf, "abcdef", 6, &cb), 0u);
    EXPECT_EQ(cb, 3u);
    DosClose(hf);
    EXPECT_EQ(readFile(dir / "w.bin"), "abc");

    // Successive queries report these values in turn, and the last one stays in force. Here call 1
    // gives 1 MiB, call 2 fails with 15, and calls 3 and 4 both give 0.
    sys.setFreeSpace({1 << 20, 0}, 4096);
    sys.failCall(SC_QUERYFSINFO, 15, 2);
    FSALLOCATE fsa;
    const ULONGLONG acbExpected[] = {1 << 20, 0, 0};
    EXPECT_EQ(DosQueryFSInfo("out\\dir", FSIL_ALLOC, &fsa, sizeof fsa), 0u);
    // The cast comes first so that the whole product is computed in 64 bits.
    EXPECT_EQ((ULONGLONG)fsa.cbSector * fsa.cSectorUnit * fsa.cUnitAvail, acbExpected[0]);
    EXPECT_EQ(fsa.cbSector, 4096u);
    EXPECT_EQ(DosQueryFSInfo(nullptr, FSIL_ALLOC, &fsa, sizeof fsa), 15u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(DosQueryFSInfo("x", FSIL_ALLOC, &fsa, sizeof fsa), 0u);
        EXPECT_EQ((ULONGLONG)fsa.cbSector * fsa.cSectorUnit * fsa.cUnitAvail, acbExpected[i]);
    }
    // The failed query is recorded as well, and a null path is kept as an empty string.
    EXPECT_EQ(sys.fsInfoPaths, (std::vector<std::string>{"out\\dir", "", "x", "x"}));

    sys.setSysInfo(12345);
    ULONG ul = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul), 0u);
    EXPECT_EQ(ul, 12345u);
}

TEST(SysDouble, DestructionGivesTheRealServicesBack)
{
    {
        SysDouble sys;
        sys.failCall(SC_ALLOCMEM, 8, 0);
        PVOID pv = nullptr;
        EXPECT_EQ(DosAllocMem(&pv, 10, 0x13), 8u);
        // The Dos calls go through sysTable. While a double lives, its entries differ from those
        // of sysPosix.
        EXPECT_NE(sysTable.pfnAllocMem, sysPosix.pfnAllocMem);
    }
    // Comparing the whole table covers the services this test never called.
    EXPECT_EQ(memcmp(&sysTable, &sysPosix, sizeof sysTable), 0);
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocMem(&pv, 10, 0x13), 0u);
    EXPECT_EQ(DosFreeMem(pv), 0u);
    // A new double counts from 1 again.
    SysDouble sys;
    // Neither the refused allocation under the first double nor the real one made between the two
    // doubles is carried over.
    EXPECT_EQ(sys.calls(SC_ALLOCMEM), 0u);
}

} // namespace

TEST(SysDouble, OneServiceIsReplacedByNameUntilTheDoubleDies)
{
    char achFull[64] = "";
    {
        SysDouble sys;
        // The lambda must capture nothing, so that it can convert to a plain function pointer.
        SYS_REPLACE(QueryFullName, [](PCSZ, PCH pch, ULONG cb) -> APIRET {
            snprintf(pch, cb, "%s", "/replaced");
            return 0;
        });
        ASSERT_EQ(DosQueryFullName(".", achFull, sizeof achFull), 0u);
        EXPECT_STREQ(achFull, "/replaced");
        // Every other service is still the double's counting one.
        PCSZ pszValue = nullptr;
        EXPECT_NE(DosScanEnv("VUM_NO_SUCH_VARIABLE_SET", &pszValue), 0u);
        EXPECT_EQ(sys.calls(SC_SCANENV), 1u);
        // The replacement took the place of the counting function, so calls to it leave the count
        // at 0.
        EXPECT_EQ(sys.calls(SC_QUERYFULLNAME), 0u);
    }
    // The buffer still holds "/replaced" here, so the next check passes only if the real service
    // has written its own answer.
    ASSERT_EQ(DosQueryFullName(".", achFull, sizeof achFull), 0u);
    EXPECT_STRNE(achFull, "/replaced");
}

TEST(SysDouble, EveryServiceOfTheListIsCountedWithItsTag)
{
    // A failed call is counted under its own tag and reaches no real service.
    SysDouble sys;
    for (int c = 0; c < SC_COUNT; ++c)
        sys.failCall((SysCall)c, 99, 0);
    HFILE hf = 0;
    EXPECT_EQ(DosClose(12345), 99u);
    EXPECT_EQ(DosResetBuffer(12345), 99u);
    EXPECT_EQ(DosDupHandle(0, &hf), 99u);
    // hf started at 0 to make it visible that a refused duplication stores HFILE_NONE.
    EXPECT_EQ(hf, HFILE_NONE);
    EXPECT_EQ(DosBeep(440, 1), 99u);
    EXPECT_EQ(sys.calls(SC_CLOSE), 1u);
    EXPECT_EQ(sys.calls(SC_RESETBUFFER), 1u);
    EXPECT_EQ(sys.calls(SC_DUPHANDLE), 1u);
    EXPECT_EQ(sys.calls(SC_BEEP), 1u);
    // The journal keeps the tags in call order, which the separate counts cannot show.
    EXPECT_EQ(sys.journal, (std::vector<SysCall>{SC_CLOSE, SC_RESETBUFFER, SC_DUPHANDLE, SC_BEEP}));
}
