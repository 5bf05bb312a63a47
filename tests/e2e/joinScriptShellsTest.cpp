// The re-join shell script run by every shell a user may have as sh: it joins
// its own pieces wherever it is and however it is reached (CDPATH, a line
// end at the end of its directory's name, links followed by ".."), and
// without vum on the PATH it joins them with cat, checks them against the
// sums file and never leaves a whole file that is not right; the script of a
// stream split joins into standard output and writes nothing there before
// every piece has passed.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Shell {
    const char *pszName;
    std::vector<std::string> command;   // the program and its first arguments
};

const std::vector<Shell> &shells()
{
    static const std::vector<Shell> all = {
        {"sh", {"/bin/sh"}},           {"dash", {"/usr/bin/dash"}},   {"bash", {"/usr/bin/bash"}},
        {"busybox sh", {"/usr/bin/busybox", "sh"}}, {"mksh", {"/usr/bin/mksh"}},
        {"posh", {"/usr/bin/posh"}},   {"yash", {"/usr/bin/yash"}},
    };
    return all;
}

std::string vumDir()
{
    std::string binary = VUM_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

// A directory of the commands the script may use besides the shell, for a
// PATH without vum: coreutils' or busybox's; sha256sum only when asked.
struct Tools {
    ScratchDir dir;
    explicit Tools(bool fSha256sum, bool fBusybox = false)
    {
        std::vector<std::string> names = {"printf", "[", "test", "cat", "mv", "rm"};
        if (fSha256sum)
            names.push_back("sha256sum");
        for (const auto &name : names) {
            std::string target = fBusybox ? "/usr/bin/busybox" : "/usr/bin/" + name;
            EXPECT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0) << name;
        }
    }
};

// The shell runs the script (a path relative to cwd) with this PATH.
VumResult runIn(const Shell &shell, const std::string &cwd, const std::string &script,
                const std::string &path, const std::vector<std::string> &env = {})
{
    VumRun run;
    run.binary = shell.command[0];
    run.args.assign(shell.command.begin() + 1, shell.command.end());
    run.args.push_back(script);
    run.cwd = cwd;
    run.env = env;
    run.env.push_back("PATH=" + path);
    return runVum(run);
}

bool shellMissing(const Shell &shell)
{
    if (access(shell.command[0].c_str(), X_OK) == 0)
        return false;
    ADD_FAILURE() << shell.pszName << " is not installed (tests/install-deps.sh installs it)";
    return true;
}

// Splits data into three pieces with the options; asserts success.
void split(const ScratchDir &d, const std::string &name, const std::vector<std::string> &options)
{
    std::vector<std::string> args = {"S:3", name};
    args.insert(args.end(), options.begin(), options.end());
    VumResult r = vum(d, args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// A place set up to make the script join other pieces: the pieces of
// `data` with their script, and beside them a namesake directory holding the
// pieces of other data.
struct Attack {
    const char *pszWhat;
    // Makes the files in d; returns the script as the shell is given it.
    std::string (*setUp)(const ScratchDir &d);
    std::string whole;    // where the joined file must appear
    std::string decoy;    // the directory of the other pieces, left alone
    bool fCdPath;         // CDPATH names the directory above the decoy
};

void makeDecoy(const ScratchDir &d, const std::string &dir)
{
    writeFile(d / "other.bin", patternBytes(3000, 9));
    split(d, "other.bin", {"/O:" + dir + "/", "/C:" + dir + "/join.sh", "/U"});
    std::rename((d / "other.bin").c_str(), (d / (dir + "/other.bin")).c_str());
}

const std::vector<Attack> &attacks()
{
    static const std::vector<Attack> all = {
        {"a namesake of its directory in CDPATH",
         [](const ScratchDir &d) {
             mkdir((d / "stick").c_str(), 0755);
             mkdir((d / "decoy").c_str(), 0755);
             mkdir((d / "decoy/stick").c_str(), 0755);
             makeDecoy(d, "decoy/stick");
             split(d, "data.bin", {"/O:stick/", "/C:stick/join.sh"});
             return std::string("stick/join.sh");
         },
         "stick/data.bin", "decoy/stick", true},
        {"a line end at the end of its directory's name",
         [](const ScratchDir &d) {
             mkdir((d / "made").c_str(), 0755);
             mkdir((d / "stick").c_str(), 0755);
             makeDecoy(d, "stick");
             split(d, "data.bin", {"/O:made/", "/C:made/join.sh"});
             std::rename((d / "made").c_str(), (d / "stick\n").c_str());
             return std::string("stick\n/join.sh");
         },
         "stick\n/data.bin", "stick", false},
        {"pieces written through a directory link and ..",
         [](const ScratchDir &d) {
             for (const char *pszDir : {"src", "a", "a/b", "a/out", "out"})
                 mkdir((d / pszDir).c_str(), 0755);
             symlink("a/b", (d / "link").c_str());
             makeDecoy(d, "out");
             std::rename((d / "data.bin").c_str(), (d / "src/data.bin").c_str());
             split(d, "src/data.bin", {"/O:link/../out/", "/C:join.sh"});
             return std::string("join.sh");
         },
         "data.bin", "out", false},
        {"the script reached through a directory link and ..",
         [](const ScratchDir &d) {
             for (const char *pszDir : {"a", "a/b", "a/x", "x"})
                 mkdir((d / pszDir).c_str(), 0755);
             symlink("a/b", (d / "link").c_str());
             makeDecoy(d, "x");
             split(d, "data.bin", {"/O:a/x/", "/C:a/x/join.sh"});
             return std::string("link/../x/join.sh");
         },
         "a/x/data.bin", "x", false},
    };
    return all;
}

// In every shell, with vum and with cat: the joined file is the script's
// own pieces, where the script is, and the other pieces are left alone.
TEST(JoinScriptShells, JoinsItsOwnPiecesWhereverItIs)
{
    Tools tools(true);
    const std::string data = patternBytes(5000, 4);
    for (const auto &shell : shells()) {
        if (shellMissing(shell))
            continue;
        for (const auto &attack : attacks()) {
            for (bool fVum : {true, false}) {
                SCOPED_TRACE(std::string(shell.pszName) + ", " + attack.pszWhat + (fVum ? ", vum" : ", cat"));
                ScratchDir d;
                writeFile(d / "data.bin", data);
                std::string script = attack.setUp(d);
                std::vector<std::string> decoyBefore = listDir(d / attack.decoy);
                std::vector<std::string> env;
                if (attack.fCdPath)
                    env.push_back("CDPATH=" + d / "decoy");
                VumResult r = runIn(shell, d.path, script, fVum ? vumDir() + ":/usr/bin:/bin" : tools.dir.path, env);
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_TRUE(readFile(d / attack.whole) == data) << r.out;
                EXPECT_EQ(listDir(d / attack.decoy), decoyBefore);
            }
        }
    }
}

// The cases of a join without vum on the PATH.
struct CatCase {
    const char *pszWhat;
    std::vector<std::string> options;   // of the split, besides /C:stick/join.sh
    bool fSha256sum;                    // sha256sum on the PATH
    void (*spoil)(const ScratchDir &d); // after the split; may be null
    int status;
    std::string out;                    // standard output, exactly
    std::string errPart;                // held by standard error
};

void damagePiece2(const ScratchDir &d)
{
    std::string piece = readFile(d / "stick/pie00002.vum");
    piece[7] ^= 1;
    writeFile(d / "stick/pie00002.vum", piece);
}

const char *const SZ_NO_VUM = "vum is not on the PATH: joining the pieces with cat\n";

TEST(JoinScriptShells, JoinsWithCatWithoutVum)
{
    const std::vector<CatCase> cases = {
        {"without sums", {}, true, nullptr, 0,
         std::string(SZ_NO_VUM) + "data.bin: joined with cat, not checked: the split wrote no sums.\n", ""},
        {"with sums", {"/K"}, true, nullptr, 0,
         std::string(SZ_NO_VUM) + "data.bin: joined with cat, checked with sha256sum against vum.sha256.\n", ""},
        {"with sums elsewhere", {"/K:sums/v.sha"}, true, nullptr, 0,
         std::string(SZ_NO_VUM) + "data.bin: joined with cat, checked with sha256sum against ../sums/v.sha.\n", ""},
        {"with sums and no sha256sum", {"/K"}, false, nullptr, 0,
         std::string(SZ_NO_VUM) + "data.bin: joined with cat, not checked: sha256sum is not on the PATH.\n", ""},
        {"a damaged piece", {"/K"}, true, damagePiece2, 23, SZ_NO_VUM,
         "pie00002.vum: FAILED\n"},
        {"a damaged piece and sums elsewhere", {"/K:sums/v.sha"}, true, damagePiece2, 23, SZ_NO_VUM,
         "the joined pieces do not match their sums in ../sums/v.sha: data.bin is not written.\n"},
        {"a missing piece", {}, true,
         [](const ScratchDir &d) { std::remove((d / "stick/pie00003.vum").c_str()); }, 1, SZ_NO_VUM,
         "failed to join pie00003.vum: data.bin is not written.\n"},
        {"a missing sums file", {"/K"}, true,
         [](const ScratchDir &d) { std::remove((d / "stick/vum.sha256").c_str()); }, 2, SZ_NO_VUM,
         "the sums file vum.sha256 is missing: nothing is joined.\n"},
        {"no line of the whole file", {"/K"}, true,
         [](const ScratchDir &d) {
             std::string sums = readFile(d / "stick/vum.sha256");
             writeFile(d / "stick/vum.sha256", sums.substr(0, sums.rfind('\n', sums.size() - 2) + 1));
         },
         13, SZ_NO_VUM, "the sums file vum.sha256 holds no sum of data.bin: nothing is joined.\n"},
        {"an existing whole file", {"/K"}, true,
         [](const ScratchDir &d) { writeFile(d / "stick/data.bin", "mine"); }, 1, "",
         "data.bin exists already and is not replaced.\n"},
    };
    const std::string data = patternBytes(7000, 5);
    Tools withSha(true), withoutSha(false), busyboxSha(true, true), busybox(false, true);
    for (const auto &shell : shells()) {
        if (shellMissing(shell))
            continue;
        for (const auto &c : cases) {
            for (bool fBusybox : {false, true}) {
                SCOPED_TRACE(std::string(shell.pszName) + ", " + c.pszWhat +
                             (fBusybox ? ", busybox's tools" : ", coreutils"));
                ScratchDir d;
                writeFile(d / "data.bin", data);
                mkdir((d / "stick").c_str(), 0755);
                mkdir((d / "sums").c_str(), 0755);
                std::vector<std::string> options = c.options;
                options.push_back("/O:stick/");
                options.push_back("/C:stick/join.sh");
                split(d, "data.bin", options);
                if (c.spoil)
                    c.spoil(d);
                std::vector<std::string> before = listDir(d / "stick");
                std::string wholeBefore = fileExists(d / "stick/data.bin") ? readFile(d / "stick/data.bin") : "";
                const Tools &tools =
                    fBusybox ? (c.fSha256sum ? busyboxSha : busybox) : (c.fSha256sum ? withSha : withoutSha);
                VumResult r = runIn(shell, d.path, "stick/join.sh", tools.dir.path);
                EXPECT_EQ(r.status, c.status) << r.err;
                EXPECT_EQ(r.out, c.out);
                EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
                std::vector<std::string> after = listDir(d / "stick");
                if (c.status == 0) {
                    EXPECT_EQ(r.err, "");
                    EXPECT_TRUE(readFile(d / "stick/data.bin") == data);
                    before.push_back("data.bin");
                    std::sort(before.begin(), before.end());
                } else if (!wholeBefore.empty()) {
                    EXPECT_EQ(readFile(d / "stick/data.bin"), wholeBefore);
                }
                // No temporary file, no whole file that is not right.
                EXPECT_EQ(after, before);
            }
        }
    }
}

// With vum on the PATH the script says so and leaves the rest to vum, which
// refuses a damaged piece against the sums and leaves an existing file.
TEST(JoinScriptShells, JoinsWithVumOnThePath)
{
    const std::string data = patternBytes(7000, 6);
    for (const auto &shell : shells()) {
        if (shellMissing(shell))
            continue;
        SCOPED_TRACE(shell.pszName);
        ScratchDir d;
        writeFile(d / "data.bin", data);
        mkdir((d / "stick").c_str(), 0755);
        split(d, "data.bin", {"/O:stick/", "/C:stick/join.sh", "/K"});
        std::string path = vumDir() + ":/usr/bin:/bin";
        damagePiece2(d);
        VumResult bad = runIn(shell, d.path, "stick/join.sh", path);
        EXPECT_EQ(bad.status, 23) << bad.out;
        EXPECT_EQ(bad.out.rfind("joining the pieces with vum\n", 0), 0u) << bad.out;
        damagePiece2(d);
        std::remove((d / "stick/data.bin").c_str());
        VumResult r = runIn(shell, d.path, "stick/join.sh", path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.rfind("joining the pieces with vum\n", 0), 0u) << r.out;
        EXPECT_TRUE(readFile(d / "stick/data.bin") == data);
        VumResult again = runIn(shell, d.path, "stick/join.sh", path);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(again.err, "data.bin exists already and is not replaced.\n");
        EXPECT_TRUE(readFile(d / "stick/data.bin") == data);
    }
}

// The cases of the script of a stream split, which joins into standard
// output.
struct StreamCase {
    const char *pszWhat;
    bool fVum;                           // vum on the PATH, otherwise cat and sha256sum
    std::vector<std::string> options;    // of the split, besides the pieces' directory and /C
    void (*spoil)(const ScratchDir &d);  // after the split; may be null
    int status;
    std::string err;                     // standard error, exactly; with vum its start
    const char *pszFailed;               // sha256sum's line of the damaged piece, before err
};

const char *const SZ_STREAM_VUM = "joining the pieces with vum into standard output\n";
const char *const SZ_STREAM_CAT = "vum is not on the PATH: joining the pieces with cat into standard output\n";

// Standard output is the data: every word of the script goes to standard
// error, a file named "-" beside the pieces is neither refused nor touched,
// and without vum no byte is written before every piece has passed its sum.
TEST(JoinScriptShells, AStreamSplitsScriptJoinsIntoStandardOutput)
{
    const std::vector<StreamCase> cases = {
        {"vum without sums", true, {}, nullptr, 0, SZ_STREAM_VUM, nullptr},
        {"vum with sums", true, {"/K"}, nullptr, 0, SZ_STREAM_VUM, nullptr},
        {"vum and a damaged piece", true, {"/K"}, damagePiece2, 23, SZ_STREAM_VUM, nullptr},
        {"cat without sums", false, {}, nullptr, 0,
         std::string(SZ_STREAM_CAT) + "standard output: joined with cat, not checked: the split wrote no sums.\n", nullptr},
        {"cat with sums elsewhere", false, {"/K:sums/v.sha"}, nullptr, 0,
         std::string(SZ_STREAM_CAT) + "standard output: joined with cat, checked with sha256sum against ../sums/v.sha.\n", nullptr},
        {"cat and a damaged piece", false, {"/K"}, damagePiece2, 23,
         "the pieces do not match their sums in vum.sha256: nothing is joined.\n", "pie00002.vum: FAILED\n"},
        {"cat and the sums line of a piece gone", false, {"/K:sums/v.sha"},
         [](const ScratchDir &d) {
             std::string sums = readFile(d / "sums/v.sha");
             size_t at = sums.find('\n') + 1;
             writeFile(d / "sums/v.sha", sums.erase(at, sums.find('\n', at) + 1 - at));
         },
         13, std::string(SZ_STREAM_CAT) + "the sums file ../sums/v.sha holds no sum of pie00002.vum: nothing is joined.\n",
         nullptr},
        {"cat and a missing piece", false, {}, [](const ScratchDir &d) { std::remove((d / "stick/pie00003.vum").c_str()); },
         1, std::string(SZ_STREAM_CAT) + "the piece pie00003.vum is missing or cannot be read: nothing is joined.\n", nullptr},
    };
    const std::string data = patternBytes(7000, 3);
    Tools tools(true);
    // The script leaves its directory as it is: one split serves every shell.
    for (const auto &c : cases) {
        ScratchDir d;
        mkdir((d / "stick").c_str(), 0755);
        mkdir((d / "sums").c_str(), 0755);
        VumRun run;
        run.args = {"S:3000B", "-", "/O:stick/", "/C:stick/join.sh"};
        run.args.insert(run.args.end(), c.options.begin(), c.options.end());
        run.cwd = d.path;
        run.stdinBytes = data;
        VumResult rSplit = runVum(run);
        ASSERT_EQ(rSplit.status, 0) << c.pszWhat << rSplit.err;
        if (c.spoil)
            c.spoil(d);
        writeFile(d / "stick/-", "mine");
        std::vector<std::string> before = listDir(d / "stick");
        for (const auto &shell : shells()) {
            if (shellMissing(shell))
                continue;
            SCOPED_TRACE(std::string(shell.pszName) + ", " + c.pszWhat);
            VumResult r = runIn(shell, d.path, "stick/join.sh", c.fVum ? vumDir() + ":/usr/bin:/bin" : tools.dir.path);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.fVum) {
                EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
            } else if (c.pszFailed) {
                EXPECT_EQ(r.err.rfind(SZ_STREAM_CAT, 0), 0u) << r.err;
                EXPECT_NE(r.err.find(c.pszFailed), std::string::npos) << r.err;
                EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), c.err.size())), c.err);
            } else {
                EXPECT_EQ(r.err, c.err);
            }
            if (c.status == 0) {
                EXPECT_TRUE(r.out == data) << r.out.size() << " bytes";
            } else if (c.fVum) {
                // vum stops before the damaged piece's bytes.
                EXPECT_TRUE(r.out.size() <= 3000 && data.compare(0, r.out.size(), r.out) == 0) << r.out.size();
            } else {
                EXPECT_EQ(r.out, "");
            }
            EXPECT_EQ(listDir(d / "stick"), before);
            EXPECT_EQ(readFile(d / "stick/-"), "mine");
        }
    }
}

// Run through a symbolic link to it, the script would take the link's
// directory for its own, where other pieces may lie: it refuses, with vum
// and without.
TEST(JoinScriptShells, RefusesToRunThroughALinkToItself)
{
    Tools tools(true);
    for (const auto &shell : shells()) {
        if (shellMissing(shell))
            continue;
        for (bool fVum : {true, false}) {
            SCOPED_TRACE(std::string(shell.pszName) + (fVum ? ", vum" : ", cat"));
            ScratchDir d;
            writeFile(d / "data.bin", patternBytes(5000, 8));
            mkdir((d / "stick").c_str(), 0755);
            mkdir((d / "other").c_str(), 0755);
            split(d, "data.bin", {"/O:stick/", "/C:stick/join.sh"});
            makeDecoy(d, "other");
            ASSERT_EQ(symlink("../stick/join.sh", (d / "other/link.sh").c_str()), 0);
            std::vector<std::string> before = listDir(d / "other");
            VumResult r = runIn(shell, d.path, "other/link.sh", fVum ? vumDir() + ":/usr/bin:/bin" : tools.dir.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "other/link.sh is a symbolic link: run the script by its own name.\n");
            EXPECT_EQ(listDir(d / "other"), before);
            EXPECT_FALSE(fileExists(d / "stick/data.bin"));
        }
    }
}

// Starts the shell on the script in a process group of its own; its pid.
pid_t startIn(const Shell &shell, const std::string &cwd, const std::string &script, const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A signal ignored at the start of a shell cannot be trapped there:
        // the test's own dispositions are not the script's.
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int fdNull = open("/dev/null", O_RDWR);
        dup2(fdNull, 0);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<std::string> args = shell.command;
        args.push_back(script);
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        std::string pathVar = "PATH=" + path;
        char *envp[] = {&pathVar[0], nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Interrupted while cat copies a piece (the second piece is a pipe that
// nobody writes), the script leaves no temporary file and no whole file:
// the signal goes to its process group, as the terminal sends it.
TEST(JoinScriptShells, AnInterruptedCatLeavesNoFile)
{
    Tools tools(true);
    for (const auto &shell : shells()) {
        if (shellMissing(shell))
            continue;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(shell.pszName) + ", signal " + std::to_string(sig));
            ScratchDir d;
            writeFile(d / "data.bin", patternBytes(5000, 7));
            mkdir((d / "stick").c_str(), 0755);
            split(d, "data.bin", {"/O:stick/", "/C:stick/join.sh", "/K"});
            std::string fifo = d / "stick/pie00002.vum";
            ASSERT_EQ(std::remove(fifo.c_str()), 0);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
            std::vector<std::string> before = listDir(d / "stick");
            pid_t pid = startIn(shell, d.path, "stick/join.sh", tools.dir.path);
            // Once cat reads the pipe, the first piece is in the temporary file.
            int fd = -1;
            for (int i = 0; i < 2000 && fd < 0; ++i) {
                fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    struct timespec ts = {0, 10 * 1000 * 1000};
                    nanosleep(&ts, nullptr);
                }
            }
            EXPECT_GE(fd, 0) << "cat never read the second piece";
            EXPECT_GT(listDir(d / "stick").size(), before.size());
            kill(-pid, sig);
            if (fd >= 0)
                close(fd);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Ended by the signal's trap, not by a later failure.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
            EXPECT_EQ(listDir(d / "stick"), before);
        }
    }
}

}  // namespace
