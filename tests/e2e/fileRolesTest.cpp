// A file that the run writes is never one of its inputs or another of its
// outputs: every clash of roles, through the same name, a hard link or a
// symbolic link, is refused with 87 and both roles named, and nothing on the
// disk changes.
#include "e2eCommon.h"
#include "sysHint.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every entry of dir: its bytes, or for a link where it points.
std::map<std::string, std::string> snapshot(const ScratchDir &dir)
{
    std::map<std::string, std::string> entries;
    DIR *pDir = opendir(dir.path.c_str());
    if (!pDir)
        return entries;
    while (struct dirent *pEnt = readdir(pDir)) {
        std::string name = pEnt->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        lstat((dir / name).c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char ach[256] = {};
            ssize_t cch = readlink((dir / name).c_str(), ach, sizeof ach - 1);
            entries[name] = "-> " + std::string(ach, cch > 0 ? (size_t)cch : 0);
        } else {
            entries[name] = readFile(dir / name);
        }
    }
    closedir(pDir);
    return entries;
}

enum LinkKind { SAME_NAME, HARD_LINK, SYMBOLIC_LINK };
const char *const KIND_NAMES[] = {"same name", "hard link", "symbolic link"};

struct RoleClash {
    const char *pszWhat;
    const char *pszTarget;           // the file that exists; @ in the arguments names it
    std::vector<std::string> args;
    const char *pszWritten;          // role of the file to be written
    const char *pszWrittenName;      // its name; "@" for the name under test
    const char *pszOther;
    const char *pszOtherName;
    const char *pszOperation;
};

std::string fill(const std::string &text, const std::string &name)
{
    return text == "@" ? name : text;
}

TEST(FileRoles, AnOutputThatIsAnotherFileOfTheRunIsRefusedAndNothingChanges)
{
    const RoleClash clashes[] = {
        {"log over the source", "data.bin", {"S:3", "data.bin", "/L:@"},
         "log file", "@", "file to be splitted", "data.bin", "split"},
        {"log over the list file", "pieces.txt", {"J:whole.bin", "/F:pieces.txt", "/L:@"},
         "log file", "@", "list file of the file pieces", "pieces.txt", "join"},
        {"log over a piece to join", "a.2", {"J:whole.bin", "a.1", "a.2", "/L:@"},
         "log file", "@", "file piece 2 to be joined", "a.2", "join"},
        {"whole file over the list file", "pieces.txt", {"J:@", "/F:pieces.txt"},
         "file to be created", "@", "list file of the file pieces", "pieces.txt", "join"},
        {"whole file over a piece to join", "a.1", {"J:@", "a.1", "a.2"},
         "file to be created", "@", "file piece 1 to be joined", "a.1", "join"},
        {"batch file over the source", "data.bin", {"S:3", "data.bin", "/C:@"},
         "batch file", "@", "file to be splitted", "data.bin", "split"},
        {"piece over the source", "pie00002.vum", {"S:3", "@"},
         "file piece 2", "pie00002.vum", "file to be splitted", "@", "split"},
        {"batch file over an existing piece", "pie00002.vum", {"S:3", "data.bin", "/C:@"},
         "batch file", "@", "file piece 2", "pie00002.vum", "split"},
        {"log over an existing piece", "pie00002.vum", {"S:3", "data.bin", "/L:@"},
         "log file", "@", "file piece 2", "pie00002.vum", "split"},
    };
    for (const RoleClash &c : clashes) {
        for (LinkKind kind : {SAME_NAME, HARD_LINK, SYMBOLIC_LINK}) {
            SCOPED_TRACE(std::string(c.pszWhat) + ", " + KIND_NAMES[kind]);
            ScratchDir d;
            writeFile(d / "data.bin", "0123456789");
            writeFile(d / "a.1", "first");
            writeFile(d / "a.2", "second");
            writeFile(d / "pieces.txt", "a.1\na.2\n");
            writeFile(d / "pie00002.vum", "an older piece");
            std::string name = c.pszTarget;
            if (kind == HARD_LINK) {
                name = "alias";
                ASSERT_EQ(link((d / c.pszTarget).c_str(), (d / name).c_str()), 0);
            } else if (kind == SYMBOLIC_LINK) {
                name = "alias";
                ASSERT_EQ(symlink(c.pszTarget, (d / name).c_str()), 0);
            }
            std::vector<std::string> args;
            for (const std::string &arg : c.args) {
                size_t at = arg.find('@');
                args.push_back(at == std::string::npos ? arg : arg.substr(0, at) + name);
            }
            const auto before = snapshot(d);
            VumResult r = vum(d, args);
            EXPECT_EQ(r.status, 87);
            EXPECT_EQ(r.err, strf("Error: the %s:\n%s\nis the %s:\n%s\nNo %s operation is possible.\n",
                                  c.pszWritten, fill(c.pszWrittenName, name).c_str(), c.pszOther,
                                  fill(c.pszOtherName, name).c_str(), c.pszOperation));
            EXPECT_TRUE(snapshot(d) == before) << "the disk changed";
        }
    }
}

// Two outputs that do not exist yet but would be one file: the batch file is
// not written only to be replaced by a piece.
TEST(FileRoles, ABatchFileNamedLikeAPieceIsRefusedBeforeEitherIsWritten)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    mkdir((d / "out").c_str(), 0777);
    VumResult r = vum(d, {"S:3", "data.bin", "/O:out\\", "/C:out/./pie00002.vum"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, "Error: the batch file:\nout/./pie00002.vum\nis the file piece 2:\n"
                     "out/pie00002.vum\nNo split operation is possible.\n");
    EXPECT_EQ(listDir(d / "out"), std::vector<std::string>{});
}

// Two old pieces that are one file (a hard link between them): writing one
// would replace the other.
TEST(FileRoles, PiecesThatAreOneFileAreRefused)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    writeFile(d / "pie00001.vum", "old");
    ASSERT_EQ(link((d / "pie00001.vum").c_str(), (d / "pie00003.vum").c_str()), 0);
    VumResult r = vum(d, {"S:3", "data.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, "Error: the file piece 3:\npie00003.vum\nis the file piece 1:\npie00001.vum\n"
                     "No split operation is possible.\n");
    EXPECT_EQ(readFile(d / "pie00001.vum"), "old");
    EXPECT_FALSE(fileExists(d / "pie00002.vum"));
}

// The log of a run that fails for another reason is not opened over an
// input either: where the command line was not read to its end, an existing
// log is left as it was; where it was, the log is opened unless it is an
// input. A log that is none of the inputs gets the whole text.
TEST(FileRoles, AHeldLogIsOpenedOnlyWhenItIsNoInput)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:0", "data.bin", "/L:data.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(readFile(d / "data.bin"), "0123456789");
    r = vum(d, {"S:2", "data.bin", "/B:x", "/L:data.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(readFile(d / "data.bin"), "0123456789");
    r = vum(d, {"S:20", "data.bin", "/L:data.bin"});   // more pieces than bytes
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(readFile(d / "data.bin"), "0123456789");

    writeFile(d / "old.log", "the log of an earlier run");
    r = vum(d, {"S:20", "data.bin", "/L:old.log"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(readFile(d / "old.log"), r.out + r.err + "\n");

    r = vum(d, {"S:2", "data.bin", "/L:old.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "old.log"), r.out);
}

// A FIFO in any role is refused at once with the open's report (or, as a
// piece to be measured, with the size of 0), never waited on.
TEST(FileRoles, AFifoInAnyRoleIsRefusedAtOnce)
{
    const struct {
        const char *pszRole;
        std::vector<std::string> args;
        int status;
        bool fOpenReport;
    } rows[] = {
        {"source", {"S:2", "fifo"}, 5, true},
        {"list file", {"J:w.bin", "/F:fifo"}, 5, true},
        {"log", {"S:2", "data.bin", "/L:fifo"}, 5, true},
        {"batch file", {"S:2", "data.bin", "/C:fifo", "/U"}, 5, true},
        {"whole file", {"J:fifo", "a.1", "a.2"}, 5, true},
        {"piece written", {"S:2", "data.bin", "/O:p?.vum"}, 5, true},
        {"piece read", {"J:w.bin", "a.1", "fifo", "/WN"}, 5, true},
        {"piece measured", {"J:w.bin", "a.1", "fifo"}, 87, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszRole);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        writeFile(d / "a.1", "first");
        writeFile(d / "a.2", "second");
        std::string fifo = std::string(row.pszRole) == "piece written" ? "p1.vum" : "fifo";
        ASSERT_EQ(mkfifo((d / fifo).c_str(), 0666), 0);
        std::vector<std::string> args = {"10", VUM_BINARY};
        args.insert(args.end(), row.args.begin(), row.args.end());
        VumResult r = runVum({args, d.path, {}, {}, "", "/usr/bin/timeout"});
        EXPECT_EQ(r.status, row.status) << r.err;
        if (row.fOpenReport) {
            // A FIFO to be written that nobody reads has the system's
            // words for it; one to be read is refused before any read.
            const std::string head = "Error: failed to open the file:\n" + fifo + ".\n";
            bool fEither = r.err.find(head + sysHint(5, "No such device or address")) != std::string::npos ||
                           r.err.find(head + sysHint(5)) != std::string::npos;
            EXPECT_TRUE(fEither) << r.err;
        }
        struct stat st;
        EXPECT_TRUE(lstat((d / fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

} // namespace
