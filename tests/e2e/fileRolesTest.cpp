// A file that the run writes is never one of its inputs or another of its
// outputs: every clash of roles, through the same name, a hard link or a
// symbolic link, is refused with 87 and both roles named, and nothing on the
// disk changes.
#include "e2eCommon.h"
#include "sysHint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every entry under path (subdirectories as "sub/name"): its bytes, or for a
// link where it points.
void snapshotInto(const std::string &path, const std::string &prefix, std::map<std::string, std::string> *pEntries)
{
    DIR *pDir = opendir(path.c_str());
    if (!pDir)
        return;
    while (struct dirent *pEnt = readdir(pDir)) {
        std::string name = pEnt->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = path + "/" + name;
        struct stat st;
        lstat(full.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char ach[256] = {};
            ssize_t cch = readlink(full.c_str(), ach, sizeof ach - 1);
            (*pEntries)[prefix + name] = "-> " + std::string(ach, cch > 0 ? (size_t)cch : 0);
        } else if (S_ISDIR(st.st_mode)) {
            (*pEntries)[prefix + name] = "<dir>";
            snapshotInto(full, prefix + name + "/", pEntries);
        } else {
            (*pEntries)[prefix + name] = readFile(full);
        }
    }
    closedir(pDir);
}

std::map<std::string, std::string> snapshot(const ScratchDir &dir)
{
    std::map<std::string, std::string> entries;
    snapshotInto(dir.path, "", &entries);
    return entries;
}

// The inputs the tables of cases name.
void writeInputs(const ScratchDir &d)
{
    writeFile(d / "data.bin", "0123456789");
    writeFile(d / "a.1", "first");
    writeFile(d / "a.2", "second");
}

// A text with its line ends as LF alone, so that a report is compared by its
// lines whatever line end it is written with.
std::string lf(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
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

// A symbolic link that leads nowhere yet makes, when opened for writing, the
// file at the end of its chain: that name is compared, and a clash through
// it is refused before anything is made, as a clash of names is.
TEST(FileRoles, ADanglingLinkIsComparedByTheNameItWouldCreate)
{
    struct Link {
        const char *pszName;
        const char *pszTarget;   // "@/" at its start: the scratch directory's absolute path
    };
    const struct {
        const char *pszWhat;
        std::vector<Link> links;
        std::vector<std::string> args;
        const char *pszWritten;
        const char *pszWrittenName;
        const char *pszOther;
        const char *pszOtherName;
    } rows[] = {
        {"batch file through a link to a piece", {{"batch.lnk", "pie00002.vum"}},
         {"S:3", "data.bin", "/C:batch.lnk"}, "batch file", "batch.lnk", "file piece 2", "pie00002.vum"},
        {"piece through a link to the batch file", {{"pie00002.vum", "join.cmd"}},
         {"S:3", "data.bin", "/C"}, "batch file", "join.cmd", "file piece 2", "pie00002.vum"},
        {"default sums file through a link to a piece", {{"vum.sha256", "pie00002.vum"}},
         {"S:3", "data.bin", "/K"}, "sums file", "vum.sha256", "file piece 2", "pie00002.vum"},
        {"named sums file through a link to a piece", {{"sums.lnk", "pie00001.vum"}},
         {"S:3", "data.bin", "/K:sums.lnk"}, "sums file", "sums.lnk", "file piece 1", "pie00001.vum"},
        {"log through a link to a piece", {{"log.lnk", "pie00003.vum"}},
         {"S:3", "data.bin", "/L:log.lnk"}, "log file", "log.lnk", "file piece 3", "pie00003.vum"},
        {"a chain of links, relative to each link's directory", {{"sub/batch.lnk", "../mid.lnk"}, {"mid.lnk", "pie00002.vum"}},
         {"S:3", "data.bin", "/C:sub/batch.lnk"}, "batch file", "sub/batch.lnk", "file piece 2", "pie00002.vum"},
        {"an absolute target", {{"batch.lnk", "@/pie00003.vum"}},
         {"S:3", "data.bin", "/C:batch.lnk"}, "batch file", "batch.lnk", "file piece 3", "pie00003.vum"},
        {"join: log through a link to the file to be created", {{"log.lnk", "whole.bin"}},
         {"J:whole.bin", "a.1", "a.2", "/L:log.lnk"}, "log file", "log.lnk", "file to be created", "whole.bin"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ScratchDir d;
        writeInputs(d);
        mkdir((d / "sub").c_str(), 0777);
        for (const Link &link : row.links) {
            std::string target = link.pszTarget;
            if (target.compare(0, 2, "@/") == 0)
                target = d.path + target.substr(1);
            ASSERT_EQ(symlink(target.c_str(), (d / link.pszName).c_str()), 0);
        }
        const auto before = snapshot(d);
        VumResult r = vum(d, row.args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(lf(r.err), strf("Error: the %s:\n%s\nis the %s:\n%s\nNo %s operation is possible.\n",
                                  row.pszWritten, row.pszWrittenName, row.pszOther, row.pszOtherName,
                                  row.args[0][0] == 'S' ? "split" : "join"));
        EXPECT_TRUE(snapshot(d) == before) << "the disk changed";
    }
}

// A dangling link to a name that is none of the run's files is written
// through, as a redirection of the shell would.
TEST(FileRoles, ADanglingLinkToAnotherNameIsWrittenThrough)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    ASSERT_EQ(symlink("elsewhere.cmd", (d / "batch.lnk").c_str()), 0);
    ASSERT_EQ(symlink("run.log", (d / "log.lnk").c_str()), 0);
    VumResult r = vum(d, {"S:3", "data.bin", "/C:batch.lnk", "/L:log.lnk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(d / "elsewhere.cmd").find("vum J:data.bin /I:3:pie?????.vum"), std::string::npos);
    EXPECT_EQ(readFile(d / "run.log"), r.out);
    EXPECT_EQ(readAll(d, {"pie00001.vum", "pie00002.vum", "pie00003.vum"}), "0123456789");
}

// An absolute path before "--" is read as an option and passed over; the
// file it names (or any argument passed over names, relative to the current
// directory) is still one the user meant to read: the log never replaces
// it, whether the run is refused for naming no file or runs its job, and the
// report of no file named says why.
TEST(FileRoles, AFileNamedByAnArgumentReadAsAnOptionIsNeverTheLog)
{
    const std::string HINT = "\nthe argument @/%s was read as an option: file names that start with / go after --";
    const struct {
        const char *pszWhat;
        std::vector<std::string> args;   // "@/" at the start of one: the scratch directory's absolute path
        const char *pszKept;
        std::string err;                 // with LF line ends; %s: the argument's last part
    } rows[] = {
        {"split of an absolute path", {"S:3", "@/data.bin", "/L:data.bin"}, "data.bin",
         "Error: the name of the file to be splitted has not been specified" + HINT
             + "\nType \"VUM ?\" for details on the program usage.\n"},
        {"join of absolute paths", {"J:w.bin", "@/a.1", "@/a.2", "/L:a.1"}, "a.1",
         "Error: no file to be joined has been specified" + HINT + ".\n"},
        {"join of one name and one absolute path", {"J:w.bin", "a.1", "@/a.2", "/L:a.2"}, "a.2",
         "Error: only one file to be joined has been specified" + HINT + ".\n"},
        {"a relative name read as an option", {"S:3", "-x.bin", "/L:-x.bin"}, "-x.bin",
         "Error: the name of the file to be splitted has not been specified"
         "\nType \"VUM ?\" for details on the program usage.\n"},
        {"a job that runs", {"S:3", "data.bin", "@/a.1", "/L:a.1"}, "a.1",
         "Error: the log file:\na.1\nis the file named by the unknown option 1:\n@/%s\n"
         "No split operation is possible.\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ScratchDir d;
        writeInputs(d);
        writeFile(d / "-x.bin", "dashed");
        std::vector<std::string> args;
        for (const std::string &arg : row.args)
            args.push_back(arg.compare(0, 2, "@/") == 0 ? d.path + arg.substr(1) : arg);
        std::string err = row.err;
        size_t at = err.find("@/%s");
        if (at != std::string::npos)
            err.replace(at, 4, d / row.pszKept);
        const auto before = snapshot(d);
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(lf(r.err), err);
        EXPECT_TRUE(snapshot(d) == before) << "the disk changed";
    }

    // /U, and an /L before the last one, are options that were read: no
    // argument is named.
    ScratchDir d;
    VumResult r = vum(d, {"S:3", "/U", "/L:first.log", "/L:second.log"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(lf(r.err), "Error: the name of the file to be splitted has not been specified"
                         "\nType \"VUM ?\" for details on the program usage.\n");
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
