// A real full disk: a small tmpfs mounted in a private mount namespace (root
// only), and a file size limit (RLIMIT_FSIZE) that makes writes fail for any
// user.
#include "e2eCommon.h"
#include "runVum.h"
#include "testFiles.h"

#include "sysHint.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t KIB = 1024;

// Runs vum (arguments already quoted for sh) in dir, with dir/disk a fresh
// tmpfs of cbDisk bytes in a mount namespace of its own. What vum leaves on
// the tmpfs is copied to dir/after before the namespace goes away.
VumResult runOnSmallDisk(const ScratchDir &dir, size_t cbDisk, const std::string &vumArgs)
{
    mkdir((dir / "disk").c_str(), 0755);
    mkdir((dir / "after").c_str(), 0755);
    std::string script = "mount -t tmpfs -o size=" + std::to_string(cbDisk) + " tmpfs disk || exit 99\n" +
                         shq(VUM_BINARY) + " " + vumArgs + "\nst=$?\ncp -a disk/. after/ || exit 98\nexit $st\n";
    return runVum({{"--mount", "--propagation", "private", "sh", "-c", script}, dir.path, {}, {}, "",
                   "/usr/bin/unshare"});
}

class ReliabilityFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!canMountTmpfs())
            GTEST_SKIP() << "mounting a tmpfs in a private mount namespace needs root and unshare(1)";
    }
};

// All pieces do not fit: the check before the split refuses the job and
// nothing is written.
TEST_F(ReliabilityFullDisk, SplitThatDoesNotFitIsRefusedUpFront)
{
    ScratchDir dir;
    writeFile(dir / "src.bin", patternBytes(1536 * KIB, 1));
    VumResult r = runOnSmallDisk(dir, 1024 * KIB, "S:3 src.bin /O:disk/ /U");
    EXPECT_EQ(r.status, 112) << r.err;
    EXPECT_NE(r.err.find("not enough disk space"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir / "after/pie00001.vum"));
}

// With /WN the up-front check is off; the check before each piece stops the
// split at the first piece that does not fit, and the pieces before it are
// complete.
TEST_F(ReliabilityFullDisk, SplitUncheckedStopsBeforeThePieceThatDoesNotFit)
{
    ScratchDir dir;
    const std::string src = patternBytes(1200 * KIB, 2);
    writeFile(dir / "src.bin", src);
    VumResult r = runOnSmallDisk(dir, 1024 * KIB, "S:400Ki src.bin /O:disk/ /WN");
    EXPECT_EQ(r.status, 112) << r.err;
    EXPECT_EQ(readFile(dir / "after/pie00001.vum"), src.substr(0, 400 * KIB));
    EXPECT_EQ(readFile(dir / "after/pie00002.vum"), src.substr(400 * KIB, 400 * KIB));
    EXPECT_FALSE(fileExists(dir / "after/pie00003.vum"));
    EXPECT_EQ(readFile(dir / "src.bin"), src);
}

// The whole file of a join does not fit: its creation at the final size
// fails, and no byte of it is written. (A tmpfs takes no reservation: the
// open's measure of the free room finds it, with the open's report.)
TEST_F(ReliabilityFullDisk, JoinThatDoesNotFitFailsAtCreation)
{
    ScratchDir dir;
    const std::string a = patternBytes(700 * KIB, 3), b = patternBytes(700 * KIB, 4);
    writeFile(dir / "a.1", a);
    writeFile(dir / "a.2", b);
    VumResult r = runOnSmallDisk(dir, 1024 * KIB, "J:disk/whole.bin a.1 a.2 /U");
    EXPECT_EQ(r.status, 112) << r.err;
    EXPECT_EQ(r.err.rfind("Error: failed to open the file:\ndisk/whole.bin.\n" +
                          sysHint(112),
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.out.find("Reading file part"), std::string::npos) << "a piece was read: " << r.out;
    if (fileExists(dir / "after/whole.bin")) {
        EXPECT_EQ(readFile(dir / "after/whole.bin").find_first_not_of('\0'), std::string::npos);
    }
    EXPECT_EQ(readFile(dir / "a.1"), a);
    EXPECT_EQ(readFile(dir / "a.2"), b);
}

// Any user: a file size limit. Ignoring SIGXFSZ makes an oversized write or
// allocation fail with EFBIG instead of killing vum. Pieces below the limit
// go through; a piece above it stops the split, the source untouched.
std::string limited(size_t cbLimit, const std::string &vumArgs)
{
    return "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(cbLimit) + " " + shq(VUM_BINARY) + " " +
           vumArgs;
}

TEST(ReliabilityFileSizeLimit, SplitStopsWithDiskFullOrWriteFault)
{
    const std::string src = patternBytes(600 * KIB, 5);
    ScratchDir below;
    writeFile(below / "src.bin", src);
    VumResult r = runVum({{"-c", limited(250 * KIB, "S:200Ki src.bin /U")}, below.path, {}, {}, "", "/bin/sh"});
    EXPECT_EQ(r.status, 0) << "every piece is below the limit: " << r.err;
    EXPECT_EQ(readFile(below / "pie00003.vum"), src.substr(400 * KIB));

    ScratchDir above;
    writeFile(above / "src.bin", src);
    r = runVum({{"-c", limited(250 * KIB, "S:300Ki src.bin /U")}, above.path, {}, {}, "", "/bin/sh"});
    EXPECT_TRUE(r.status == 112 || r.status == 29) << "status " << r.status << ": " << r.err;
    EXPECT_EQ(readFile(above / "src.bin"), src);
    EXPECT_FALSE(fileExists(above / "pie00002.vum"));
}

TEST(ReliabilityFileSizeLimit, JoinStopsWithDiskFullOrWriteFault)
{
    ScratchDir dir;
    const std::string a = patternBytes(200 * KIB, 6), b = patternBytes(200 * KIB, 7);
    writeFile(dir / "a.1", a);
    writeFile(dir / "a.2", b);
    VumResult r = runVum({{"-c", limited(300 * KIB, "J:whole.bin a.1 a.2 /U")}, dir.path, {}, {}, "", "/bin/sh"});
    EXPECT_TRUE(r.status == 112 || r.status == 29) << "status " << r.status << ": " << r.err;
    EXPECT_EQ(readFile(dir / "a.1"), a);
    EXPECT_EQ(readFile(dir / "a.2"), b);
}

} // namespace
