// A failed system call is reported with the system's reason on its own line
// and a hint that names a command that works: vum help SYSnnnn, which tells
// what the code means for vum.
#include "e2eCommon.h"

#include "sysHint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The reason is the system's word for the error behind the code: two
// failures with code 5 (access denied) give two different reasons.
TEST(SystemReason, EachReportHoldsTheSystemsReasonBeforeTheHint)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    mkdir((d / "dir").c_str(), 0755);
    writeFile(d / "file", "x");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"missing file", {"S:3", "missing.bin"}, 2, openFailed("missing.bin", 2)},
        {"a file in the path", {"S:3", "file/x.bin"}, 3,
         "Error: failed to open the file:\nfile/x.bin.\n" + sysHint(3, "Not a directory")},
        {"a directory to be written", {"J:dir", "data.bin", "data.bin"}, 5,
         "Error: failed to open the file:\ndir.\n" + sysHint(5, "Is a directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(SystemReason, HelpTellsWhatACodeMeansForVum)
{
    ScratchDir d;
    for (const char *cmd : {"help", "HELP", "?", "h"}) {
        for (const char *code : {"SYS0002", "sys2", "Sys00002"}) {
            SCOPED_TRACE(std::string(cmd) + " " + code);
            VumResult r = vum(d, {cmd, code});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("SYS0002: a file was not found\n\n", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("What to do:"), std::string::npos) << r.out;
        }
    }
    // Every code a report can name has its meaning.
    for (unsigned rc : {2u, 3u, 4u, 5u, 6u, 8u, 13u, 19u, 21u, 23u, 29u, 30u, 31u, 32u, 87u, 110u, 112u, 206u}) {
        VumResult r = vum(d, {"help", strf("SYS%04u", rc)});
        EXPECT_EQ(r.status, 0) << rc;
        EXPECT_EQ(r.out.rfind(strf("SYS%04u: ", rc), 0), 0u) << r.out;
    }
}

TEST(SystemReason, AnUnknownCodeOrJunkAfterItIsTheUsageError)
{
    ScratchDir d;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"help", "SYS9999"}, errorText("SYS9999 is not a code that vum reports", true)},
        {{"help", "SYS0000"}, errorText("SYS0000 is not a code that vum reports", true)},
        {{"help", "SYS0002", "x"},
         errorText("unexpected parameter\nx\nnothing follows the code of vum help SYSnnnn", true)},
        {{"help", "SYS0002", "/L"},
         errorText("unexpected parameter\n/L\nnothing follows the code of vum help SYSnnnn", true)},
        {{"help", "SYSx"}, errorText("invalid parameter:\nSYSx\na code is SYS and its number (SYS0002)", true)},
        {{"help", "SYS2x"}, errorText("invalid parameter:\nSYS2x\na code is SYS and its number (SYS0002)", true)},
        {{"help", "SYS123456"},
         errorText("invalid parameter:\nSYS123456\na code is SYS and its number (SYS0002)", true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fileExists(d / "vum.log"));
    }
}

} // namespace
