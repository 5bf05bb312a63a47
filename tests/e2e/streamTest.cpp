// Streams at both ends: a split of what a pipe gives ("-") and a join into
// standard output ("J:-"), run with real producers and readers: a process
// that writes in odd short writes with pauses, one killed half-way, shells
// with their pipelines, `head`, `cmp` and `sha256sum`, and a small full disk.
#include "byteChecks.h"
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const size_t CB_DATA = 350000;   // pieces of 100000: three whole and one of 50000
const char *const PIECE_SIZE = "S:100000B";

// Runs a bash script in dir, VUM standing for the built binary.
VumResult bash(const ScratchDir &dir, const std::string &script)
{
    return runVum({{"-c", "VUM=" + shq(VUM_BINARY) + "\n" + script}, dir.path, {}, {}, "", "/bin/bash"});
}

std::vector<std::string> piecesIn(const ScratchDir &dir)
{
    std::vector<std::string> names;
    for (const std::string &name : listDir(dir.path))
        if (name.rfind("pie", 0) == 0)
            names.push_back(name);
    return names;
}

// Lines with any CR taken out, so that texts compare whatever the line ends.
std::string noCr(std::string s)
{
    std::string t;
    for (char c : s)
        if (c != '\r')
            t += c;
    return t;
}

// vum with standard input the read end of a pipe that this process writes:
// the producer. It runs in a new session, standard output and error into
// files of dir.
struct PipedVum {
    pid_t pid = -1;
    int fdIn = -1;   // the producer's end

    // fSocket: a socket in place of the pipe, where the system cannot move
    // the bytes itself.
    bool start(const ScratchDir &dir, const std::vector<std::string> &args, bool fSocket = false)
    {
        signal(SIGPIPE, SIG_IGN);   // a vum that ends early fails the writes
        int p[2];
        if (fSocket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0 : pipe2(p, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> store{VUM_BINARY};
        store.insert(store.end(), args.begin(), args.end());
        std::string out = dir / "out.txt", err = dir / "err.txt";
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(p[0], 0);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            if (chdir(dir.path.c_str()) != 0)
                _exit(126);
            std::vector<char *> argv;
            for (auto &s : store)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(p[0]);
        fdIn = p[1];
        return pid > 0;
    }

    // Writes bytes in short writes of odd sizes.
    bool produce(const std::string &bytes, size_t cbWrite)
    {
        for (size_t i = 0; i < bytes.size();) {
            size_t cb = std::min(cbWrite, bytes.size() - i);
            ssize_t k = write(fdIn, bytes.data() + i, cb);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            i += (size_t)k;
        }
        return true;
    }

    void endInput()
    {
        if (fdIn >= 0)
            close(fdIn);
        fdIn = -1;
    }

    int finish()
    {
        endInput();
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    ~PipedVum()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
};

// ---- Split of a stream ------------------------------------------------------

struct CopyWay {
    const char *pszName;
    std::vector<std::string> options;   // the copy the split takes
};

class StreamWays : public ::testing::TestWithParam<CopyWay> {};

// A producer that writes in short writes of 777 bytes with pauses gives the
// pieces that the same file split by name gives, in the system's copy and
// in the buffer loop (/K, /V); the sums file differs only in the whole
// file's name, "-".
TEST_P(StreamWays, ShortWritesGiveTheNamedFilesPieces)
{
    const std::string data = patternBytes(CB_DATA, 3);
    ScratchDir named, streamed;
    writeFile(named / "data.bin", data);
    std::vector<std::string> args = {PIECE_SIZE, "data.bin", "/B:0"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    VumResult rNamed = vum(named, args);
    ASSERT_EQ(rNamed.status, 0) << rNamed.err;

    args[1] = "-";
    PipedVum pv;
    ASSERT_TRUE(pv.start(streamed, args));
    for (size_t i = 0; i < data.size(); i += 120000) {
        ASSERT_TRUE(pv.produce(data.substr(i, 120000), 777));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));   // the reader waits
    }
    int status = pv.finish();
    std::string err = readFile(streamed / "err.txt");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    std::vector<std::string> pieces = maskNames("pie", 5, ".vum", 4);
    EXPECT_EQ(piecesIn(streamed), pieces);
    for (const std::string &name : pieces)
        EXPECT_TRUE(sameBytes(readFile(streamed / name), readFile(named / name))) << name;
    std::string out = noCr(readFile(streamed / "out.txt"));
    EXPECT_NE(out.find("Splitting:\n -\nin pieces of 100000 bytes..."), std::string::npos) << out;
    EXPECT_NE(out.find("Read 350000 bytes from:\n -\ninto 4 pieces"), std::string::npos) << out;
    EXPECT_NE(out.find("-\n has been successfully splitted in 4 pieces"), std::string::npos) << out;
    if (fileExists(named / "vum.sha256")) {
        std::string sums = readFile(named / "vum.sha256");
        size_t iWhole = sums.rfind("  data.bin\n");
        ASSERT_NE(iWhole, std::string::npos) << sums;
        EXPECT_EQ(readFile(streamed / "vum.sha256"), sums.substr(0, iWhole) + "  -\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Split, StreamWays,
                         ::testing::Values(CopyWay{"SystemCopy", {}}, CopyWay{"Sums", {"/K"}},
                                           CopyWay{"Trace", {"/V"}}),
                         [](const ::testing::TestParamInfo<CopyWay> &way) { return way.param.pszName; });

// A socket as standard input: the system refuses to move its bytes, the
// buffer loop takes them, with the same pieces.
TEST(StreamSplit, SocketOnStandardInputGivesThePiecesThroughTheBuffer)
{
    ScratchDir dir;
    const std::string data = patternBytes(CB_DATA, 15);
    PipedVum pv;
    ASSERT_TRUE(pv.start(dir, {PIECE_SIZE, "-"}, true));
    ASSERT_TRUE(pv.produce(data, 5000));
    int status = pv.finish();
    ASSERT_EQ(status, 0) << readFile(dir / "err.txt");
    std::vector<std::string> pieces = maskNames("pie", 5, ".vum", 4);
    EXPECT_EQ(piecesIn(dir), pieces);
    EXPECT_TRUE(sameBytes(readAll(dir, pieces), data));
}

// Standard input that is a regular file is split as the named file: by count
// too, with the same pieces.
TEST(StreamSplit, RegularFileOnStandardInputIsSplitAsTheNamedFile)
{
    ScratchDir dir;
    writeFile(dir / "data.bin", patternBytes(CB_DATA, 4));
    VumResult r = bash(dir, "mkdir a b && \"$VUM\" S:3 data.bin /O:a/ >/dev/null && \"$VUM\" S:3 - /O:b/ < data.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> pieces = maskNames("pie", 5, ".vum", 3);
    EXPECT_EQ(listDir(dir / "b"), pieces);
    for (const std::string &name : pieces)
        EXPECT_TRUE(sameBytes(readFile(dir / ("b/" + name)), readFile(dir / ("a/" + name)))) << name;
    EXPECT_NE(noCr(r.out).find("-\n has been successfully splitted in 3 pieces"), std::string::npos) << r.out;
}

// What a stream cannot be split into, or is not: refused before anything is
// read or created, with the usage hint where the command line is at fault.
struct Refusal {
    const char *pszName;
    const char *pszScript;   // after VUM=...; a run in an empty directory
    const char *pszError;
    int status;
};

class StreamSplitRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(StreamSplitRefusals, NothingIsCreated)
{
    ScratchDir dir;
    VumResult r = bash(dir, GetParam().pszScript);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(noCr(r.err), noCr(GetParam().pszError));
    EXPECT_EQ(listDir(dir.path), std::vector<std::string>{}) << r.out;
}

const Refusal kRefusals[] = {
    {"SecondFile", "printf abcdef > a; \"$VUM\" S:3 a -; st=$?; rm a; exit $st",
     "Error: unexpected parameter\n-\nduplicate parameter (name of file to be splitted)\n"
     "Type \"VUM ?\" for details on the program usage.\n",
     87},
    {"PieceCount", "printf abcdef | \"$VUM\" S:3 - /C /K",
     "Error: the file to be splitted:\n-\nis a stream whose size is known only at its end: it can be splitted\n"
     "by the size of the pieces (S:4Gi, say), not by their count\nType \"VUM ?\" for details on the program usage.\n",
     87},
    {"EmptyStream", ": | \"$VUM\" S:1M - /C /K",
     "Error: the size of the file:\n-\nis 0 byte.\nNo split operation is possible.\n", 87},
    {"ClosedInput", "\"$VUM\" S:1M - <&-",
     "Error: the file to be splitted:\n-\nis not open\nType \"VUM ?\" for details on the program usage.\n", 87},
    {"Directory", "\"$VUM\" S:1M - < /",
     "Error: the file to be splitted:\n-\nis a directory\nType \"VUM ?\" for details on the program usage.\n", 87},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamSplitRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &refusal) { return refusal.param.pszName; });

// A stream that ends inside the first piece is that one piece; one that ends
// just at a piece's end gives no empty piece after it.
TEST(StreamSplit, StreamsThatEndInOrAtAPieceGiveNoEmptyPiece)
{
    const struct {
        size_t cb;
        int cPieces;
    } cases[] = {{1, 1}, {99999, 1}, {100000, 1}, {200000, 2}, {200001, 3}};
    for (const auto &c : cases) {
        for (const char *pszWay : {"", "/K"}) {
            ScratchDir dir;
            const std::string data = patternBytes(c.cb, 5);
            writeFile(dir / "src", data);
            VumResult r = bash(dir, std::string("cat src | \"$VUM\" S:100000B - /C:join.sh ") + pszWay);
            ASSERT_EQ(r.status, 0) << c.cb << " " << pszWay << r.err;
            std::vector<std::string> pieces = maskNames("pie", 5, ".vum", c.cPieces);
            EXPECT_EQ(piecesIn(dir), pieces) << c.cb << " " << pszWay;
            EXPECT_TRUE(sameBytes(readAll(dir, pieces), data)) << c.cb << " " << pszWay;
            EXPECT_NE(noCr(r.out).find(strf("successfully splitted in %d pieces", c.cPieces)), std::string::npos)
                << r.out;
            // The join script has the real count and joins into standard
            // output; one piece is the whole file, and a join takes two.
            if (c.cPieces == 1) {
                EXPECT_FALSE(fileExists(dir / "join.sh"));
                EXPECT_NE(noCr(r.out).find("The stream fitted in one piece, which is the whole file:\n"
                                           "no batch file is written"),
                          std::string::npos)
                    << r.out;
                continue;
            }
            std::string script = readFile(dir / "join.sh");
            EXPECT_NE(script.find(strf("'J:-' '/I:%d:pie?????.vum'", c.cPieces)), std::string::npos) << script;
            VumResult rJoin = bash(dir, "PATH=$(dirname \"$VUM\"):$PATH sh join.sh | cmp - src");
            EXPECT_EQ(rJoin.status, 0) << rJoin.err << rJoin.out;
        }
    }
}

// The mask numbers at most 9 pieces: the tenth is not begun, the run fails,
// the nine written are whole and listed in the log.
TEST(StreamSplit, MaskOverflowStopsBeforeTheFirstUnnumberedPiece)
{
    for (const char *pszWay : {"", "/K"}) {
        ScratchDir dir;
        const std::string data = patternBytes(10 * 1000 + 5, 6);
        writeFile(dir / "src", data);
        VumResult r = bash(dir, std::string("cat src | \"$VUM\" S:1000B - '/O:pie?.vum' /L:run.log /C ") + pszWay);
        EXPECT_EQ(r.status, 87) << pszWay;
        std::vector<std::string> pieces = maskNames("pie", 1, ".vum", 9);
        EXPECT_EQ(piecesIn(dir), pieces) << pszWay;
        EXPECT_TRUE(sameBytes(readAll(dir, pieces), data.substr(0, 9000))) << pszWay;
        EXPECT_EQ(noCr(r.err), "Error: the file to be splitted:\n-\nneeds more than 9 pieces of 1000 bytes, the most "
                               "that the names of the pieces can number (the last is:\npie9.vum).\nThe 9 pieces "
                               "written hold its first 9000 bytes.\n")
            << pszWay;
        std::string log = noCr(readFile(dir / "run.log"));
        for (int i = 1; i <= 9; ++i)
            EXPECT_NE(log.find(strf("(pie%d.vum)", i)), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to split:\n -\nin 9 pieces"), std::string::npos) << log;
        EXPECT_FALSE(fileExists(dir / "join.cmd")) << pszWay;
        EXPECT_FALSE(fileExists(dir / "vum.sha256")) << pszWay;
    }
}

// A stream's pieces are not known before it ends: each is checked against
// the run's other files before it is created. A piece that is the log or
// the sums file is refused there, the file left to its own role.
TEST(StreamSplit, PieceThatIsAnotherFileOfTheRunIsRefusedBeforeItIsCreated)
{
    const struct {
        const char *pszOption;
        const char *pszRole;
    } cases[] = {{"/L:pie00003.vum", "log file"}, {"/K:pie00003.vum", "sums file"}};
    for (const auto &c : cases) {
        ScratchDir dir;
        const std::string data = patternBytes(CB_DATA, 16);
        writeFile(dir / "src", data);
        VumResult r = bash(dir, std::string("cat src | \"$VUM\" S:100000B - ") + c.pszOption);
        EXPECT_EQ(r.status, 87) << c.pszOption;
        EXPECT_EQ(noCr(r.err), strf("Error: the file piece 3:\npie00003.vum\nis the %s:\npie00003.vum\n"
                                    "No split operation is possible.\n",
                                    c.pszRole))
            << c.pszOption;
        EXPECT_TRUE(sameBytes(readFile(dir / "pie00002.vum"), data.substr(100000, 100000)));
        EXPECT_FALSE(fileExists(dir / "pie00004.vum"));
        std::string third = readFile(dir / "pie00003.vum");
        EXPECT_EQ(third.find(data.substr(200000, 64)), std::string::npos) << c.pszOption;
    }
}

// A producer killed half-way looks like a short stream: vum splits what came
// and ends with 0; the pipeline's status under pipefail tells the truth.
TEST(StreamSplit, ProducerKilledMidStreamIsAShortStreamThatPipefailReports)
{
    ScratchDir dir;
    const std::string data = patternBytes(CB_DATA, 7);
    writeFile(dir / "src", data);
    VumResult r = bash(dir, "set -o pipefail\n"
                            "{ head -c 150000 src; kill -KILL $BASHPID; cat src; } | \"$VUM\" S:100000B - >/dev/null\n"
                            "echo \"status $?\"");
    EXPECT_EQ(r.out, "status 137\n") << r.err;
    std::vector<std::string> pieces = maskNames("pie", 5, ".vum", 2);
    EXPECT_EQ(piecesIn(dir), pieces);
    EXPECT_TRUE(sameBytes(readAll(dir, pieces), data.substr(0, 150000)));
}

// Ctrl+C while vum waits on the pipe ends it as the signal ends any run: the
// pieces written stay, the one being written at the bytes it got.
TEST(StreamSplit, InterruptWhileReadingAPipeLeavesThePiecesWritten)
{
    for (const char *pszWay : {"", "/K"}) {
        ScratchDir dir;
        const std::string data = patternBytes(300000, 8);
        std::vector<std::string> args = {PIECE_SIZE, "-", "/B:0"};
        if (*pszWay)
            args.push_back(pszWay);
        PipedVum pv;
        ASSERT_TRUE(pv.start(dir, args));
        ASSERT_TRUE(pv.produce(data, 4096));
        // The producer goes on living; once the third piece has its bytes
        // (the buffer loop's reads wait for a whole buffer), interrupt.
        for (int i = 0; i < 3000 && fileSize(dir / "pie00003.vum") < 50000; ++i)
            usleep(10000);
        ASSERT_GE(fileSize(dir / "pie00003.vum"), 50000) << pszWay;
        usleep(100000);
        ASSERT_EQ(kill(pv.pid, SIGINT), 0);
        int status = pv.finish();
        EXPECT_EQ(status, 128 + SIGINT) << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "pie00001.vum"), data.substr(0, 100000))) << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "pie00002.vum"), data.substr(100000, 100000))) << pszWay;
        std::string third = readFile(dir / "pie00003.vum");
        EXPECT_TRUE(sameBytes(third, data.substr(200000, third.size()))) << pszWay;
        EXPECT_FALSE(fileExists(dir / "pie00004.vum"));
    }
}

// ---- Join into standard output ----------------------------------------------

// Pieces of a stream split, with their sums, in dir; the data in dir/src.
std::string splitWithSums(const ScratchDir &dir, unsigned seed)
{
    const std::string data = patternBytes(CB_DATA, seed);
    writeFile(dir / "src", data);
    VumResult r = bash(dir, "cat src | \"$VUM\" S:100000B - /K");
    EXPECT_EQ(r.status, 0) << r.err;
    return data;
}

class StreamJoinWays : public ::testing::TestWithParam<CopyWay> {};

// Into a pipe and into a file: only the joined bytes reach standard output;
// every message goes to standard error.
TEST_P(StreamJoinWays, OnlyJoinedBytesReachStandardOutput)
{
    ScratchDir dir;
    const std::string data = splitWithSums(dir, 9);
    std::string options;
    for (const std::string &o : GetParam().options)
        options += " " + o;
    VumResult r = bash(dir, "\"$VUM\" J:- '/I:4:pie?????.vum'" + options + " | cat > piped && "
                            "\"$VUM\" J:- '/I:4:pie?????.vum'" + options + " > filed 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameBytes(readFile(dir / "piped"), data));
    EXPECT_TRUE(sameBytes(readFile(dir / "filed"), data));
    std::string err = noCr(r.err);
    EXPECT_NE(err.find("Joining 4 pieces of 100000 bytes into:\n -..."), std::string::npos) << err;
    EXPECT_NE(err.find("-\n has been succesfully created from 4 pieces"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Out, StreamJoinWays,
                         ::testing::Values(CopyWay{"SystemCopy", {}}, CopyWay{"Sums", {"/K"}},
                                           CopyWay{"Trace", {"/V"}}, CopyWay{"SumsTrace", {"/K", "/V"}}),
                         [](const ::testing::TestParamInfo<CopyWay> &way) { return way.param.pszName; });

// The sums of a stream split check out with sha256sum (the whole line, "-",
// read from standard input) and with a join into a pipe under /K.
TEST(StreamJoin, SumsOfAStreamSplitCheckWithSha256sumAndWithTheJoin)
{
    ScratchDir dir;
    splitWithSums(dir, 10);
    VumResult r = bash(dir, "cat pie?????.vum | sha256sum -c vum.sha256 && "
                            "\"$VUM\" J:- '/I:4:pie?????.vum' /K 2>/dev/null | cmp - src && echo same");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pie00001.vum: OK\npie00002.vum: OK\npie00003.vum: OK\npie00004.vum: OK\n-: OK\nsame\n");
}

// A damaged piece is found before any of its bytes go out: the reader gets
// the pieces before it and nothing of it, and the join ends with 23.
TEST(StreamJoin, DamagedPieceNeverReachesTheReader)
{
    for (const char *pszWay : {"", "/V"}) {
        ScratchDir dir;
        const std::string data = splitWithSums(dir, 11);
        std::string piece = readFile(dir / "pie00003.vum");
        piece[70000] ^= 0x20;
        writeFile(dir / "pie00003.vum", piece);
        VumResult r = bash(dir, std::string("\"$VUM\" J:- '/I:4:pie?????.vum' /K ") + pszWay +
                                    " > out.pipe; echo \"status $?\"; \"$VUM\" J:- '/I:4:pie?????.vum' /K " + pszWay +
                                    " 2>/dev/null | cat > out.cat");
        EXPECT_EQ(r.out, "status 23\n") << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "out.cat"), data.substr(0, 200000))) << pszWay;
        EXPECT_NE(noCr(r.err).find("Error: the SHA-256 sum of the file piece 3 differs from the sums file:\n"
                                   "pie00003.vum\n"),
                  std::string::npos)
            << r.err;
        // Piece 3 was checked while piece 2 went out; its difference is told
        // at its turn.
        EXPECT_LT(noCr(r.err).find("Reading file part     3"), noCr(r.err).find("Error:")) << r.err;
    }
}

// Piece 2 is opened and checked while piece 1 waits in the pipe for its
// reader; a second process writes to it then (and once puts its
// modification time back, as a copy that keeps times does): none of its
// bytes go out, the reader gets piece 1 alone and the join ends with the
// data error's code, on both paths.
TEST(StreamJoin, PieceWrittenToAfterItsCheckAheadSendsNoneOfItsBytes)
{
    struct Way {
        const char *pszOptions;
        const char *pszWrite;
        bool fAfterCheck;   // the write comes well after the check ahead
    };
    const char *pszWrite = "printf XXXX | dd of=pie00002.vum bs=1 seek=100 conv=notrunc 2>/dev/null";
    const std::string timeKept = std::string("touch -r pie00002.vum keep; ") + pszWrite + "; touch -r keep pie00002.vum";
    for (const Way &way : {Way{"", pszWrite, false}, Way{"/V", pszWrite, false}, Way{"", timeKept.c_str(), true}}) {
        const char *pszWay = way.pszOptions;
        ScratchDir dir;
        // Pieces of a few chunks of the hashing, so that a piece's check
        // ahead is under way at once.
        const size_t cbPiece = 3 * 1048576;
        const std::string data = patternBytes(3 * cbPiece, 15);
        writeFile(dir / "src", data);
        VumResult r = bash(dir, "cat src | \"$VUM\" S:" + std::to_string(cbPiece) + "B - /K");
        ASSERT_EQ(r.status, 0) << r.err;
        r = bash(dir, std::string("{ \"$VUM\" J:- '/I:3:pie?????.vum' /K /U ") + pszWay +
                          " 2> err; echo $? > status; } |\n"
                          "  { until [ -e changed ]; do sleep 0.05; done; cat > out; } &\n"
                          "until grep -q 'Reading file part     1' err 2>/dev/null; do sleep 0.05; done; sleep 0.3\n"
                          + way.pszWrite + "; touch changed; wait\n"
                          "echo \"status $(cat status)\"");
        EXPECT_EQ(r.out, "status 23\n") << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "out"), data.substr(0, cbPiece))) << pszWay;
        // Its check may have read it before or after the write; where the
        // write is well after it, only the piece's times can tell.
        std::string err = noCr(readFile(dir / "err"));
        bool fChangeTold =
            err.find("Error: the file piece 2:\npie00002.vum\nhas been changed while it was joined") != std::string::npos;
        bool fNamed = fChangeTold || err.find("Error: the SHA-256 sum of the file piece 2 differs") != std::string::npos;
        EXPECT_TRUE(way.fAfterCheck ? fChangeTold : fNamed) << pszWay << err;
    }
}

// Piece 2 locked by another process while piece 1 is copied: its open
// ahead fails and is dropped without a word. Unlocked before its turn, it is
// opened then and the join ends with 0; still locked, its open at its turn
// reports the failure, once, after the reader got all of piece 1.
TEST(StreamJoin, AFailedOpenAheadIsLeftToThePiecesTurn)
{
    ScratchDir dir;
    const std::string data = patternBytes(60000, 17);
    writeFile(dir / "src", data);
    VumResult r = bash(dir, "cat src | \"$VUM\" S:20000B - /K");
    ASSERT_EQ(r.status, 0) << r.err;
    for (bool fUnlocked : {true, false}) {
        // Unlocked: the lock is let go while piece 1 waits for its reader,
        // who starts only then. Locked: the reader starts at once and the
        // lock is held to the end of the join.
        r = bash(dir, std::string("rm -f changed read status err out; export VUM\n") +
                          (fUnlocked ? "" : "touch changed\n") +
                          "flock -o -x pie00002.vum bash -c '\n"
                          "  { \"$VUM\" J:- \"/I:3:pie?????.vum\" /K /U 2> err; echo $? > status; } |\n"
                          "    { until [ -e changed ]; do sleep 0.05; done; cat > out; touch read; } &\n" +
                          (fUnlocked ? "  until grep -q \"Reading file part     1\" err 2>/dev/null; do sleep 0.05; done; "
                                       "sleep 0.3'\n"
                                     : "  until [ -e status ]; do sleep 0.05; done'\n") +
                          "touch changed; until [ -e status ] && [ -e read ]; do sleep 0.05; done\n"
                          "echo \"status $(cat status)\"");
        std::string err = noCr(readFile(dir / "err"));
        if (fUnlocked) {
            EXPECT_EQ(r.out, "status 0\n") << err;
            EXPECT_TRUE(sameBytes(readFile(dir / "out"), data));
            EXPECT_EQ(err.find("Error:"), std::string::npos) << err;
        } else {
            EXPECT_EQ(r.out, "status 32\n") << err;
            EXPECT_TRUE(sameBytes(readFile(dir / "out"), data.substr(0, 20000)));
            EXPECT_NE(err.find("Error: failed to open the file:\npie00002.vum.\n"), std::string::npos) << err;
            EXPECT_EQ(err.find("Error:"), err.rfind("Error:")) << "one report only: " << err;
            EXPECT_LT(err.find("Reading file part     2"), err.find("Error:")) << err;
        }
    }
}

// Without /W the next piece is opened (and its check begun) while the one
// before is copied: the trace shows its open before its turn. Under /W,
// where a medium may be changed at the key before a piece, each piece is
// opened after its key.
TEST(StreamJoin, NextPieceIsOpenedAheadButNeverUnderW)
{
    ScratchDir dir;
    const std::string data = patternBytes(60000, 16);
    writeFile(dir / "src", data);
    VumResult r = bash(dir, "cat src | \"$VUM\" S:20000B - /K");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *pszWay : {"/U", "/W"}) {
        r = bash(dir, std::string("\"$VUM\" J:- '/I:3:pie?????.vum' /K /V ") + pszWay +
                          " < /dev/null 2> err | cat > out; echo \"status ${PIPESTATUS[0]}\"");
        EXPECT_EQ(r.out, "status 0\n") << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "out"), data)) << pszWay;
        std::string err = noCr(readFile(dir / "err"));
        for (int i = 2; i <= 3; ++i) {
            size_t iTurn = err.find("Reading file part     " + std::to_string(i));
            size_t iOpen = err.find("File open:\npie0000" + std::to_string(i) + ".vum\n");
            size_t iTurnBefore = err.find("Reading file part     " + std::to_string(i - 1));
            ASSERT_NE(iTurn, std::string::npos) << err;
            ASSERT_NE(iOpen, std::string::npos) << err;
            EXPECT_GT(iOpen, iTurnBefore) << pszWay << " piece " << i << err;
            if (pszWay[1] == 'W')
                EXPECT_GT(iOpen, err.find("Press any key", iTurn)) << "piece " << i << err;
            else
                EXPECT_LT(iOpen, iTurn) << "piece " << i << err;
        }
    }
}

// While another process rewrites a block of piece 2, a join into a pipe and
// into a file with /K either fails with the data error's code or ends with 0
// having written exactly the listed bytes: a piece changed after its check
// is not taken for the one checked.
TEST(StreamJoin, PieceRewrittenDuringTheJoinNeverGivesOtherBytesWithSuccess)
{
    ScratchDir dir;
    const size_t cb = 32 * 1048576;
    const std::string data = patternBytes(cb, 13);
    writeFile(dir / "src", data);
    VumResult r = bash(dir, "cat src | \"$VUM\" S:8Mi - /K");
    ASSERT_EQ(r.status, 0) << r.err;
    const long long ib = 4 * 1048576;
    const std::string original = data.substr(8 * 1048576 + ib, 65536);
    std::string changed = original;
    for (char &ch : changed)
        ch ^= 0x5a;
    int cZero = 0, cRefused = 0;
    {
        Rewriter writer(dir / "pie00002.vum", ib, changed, original);
        for (int i = 0; i < 10; ++i) {
            for (const char *pszInto : {"| cat > out", "> out"}) {
                r = bash(dir, std::string("\"$VUM\" J:- '/I:4:pie?????.vum' /K /U ") + pszInto +
                                  "; echo \"status ${PIPESTATUS[0]}\"");
                if (r.out == "status 0\n") {
                    ++cZero;
                    EXPECT_TRUE(sameBytes(readFile(dir / "out"), data)) << "run " << i << " " << pszInto;
                } else {
                    ++cRefused;
                    EXPECT_EQ(r.out, "status 23\n") << r.err;
                }
            }
        }
    }
    std::cout << "stream joins with a piece rewritten: " << cZero << " right, " << cRefused << " refused\n";
}

// Bytes spliced into a pipe stay the piece's own pages until they are read:
// a piece written to after all of it went into the pipe, before the reader
// took it, ends the join with the data error's code, not with 0.
TEST(StreamJoin, PieceChangedWhileItsBytesWaitInThePipeFailsTheJoin)
{
    ScratchDir dir;
    writeFile(dir / "src", patternBytes(60000, 14));
    VumResult r = bash(dir, "cat src | \"$VUM\" S:20000B - /K");
    ASSERT_EQ(r.status, 0) << r.err;
    // The piece is changed once it is in the pipe (the join has begun it),
    // and only then does the reader start.
    r = bash(dir, "{ \"$VUM\" J:- '/I:3:pie?????.vum' /K /U 2> err; echo $? > status; } |\n"
                  "  { until [ -e changed ]; do sleep 0.05; done; cat > out; } &\n"
                  "until grep -q 'Reading file part     1' err 2>/dev/null; do sleep 0.05; done; sleep 0.2\n"
                  "printf XXXX | dd of=pie00001.vum bs=1 seek=100 conv=notrunc 2>/dev/null; touch changed; wait\n"
                  "echo \"status $(cat status)\"");
    EXPECT_EQ(r.out, "status 23\n");
    std::string err = noCr(readFile(dir / "err"));
    EXPECT_NE(err.find("Error: the file piece 1:\npie00001.vum\nhas been changed while it was joined"),
              std::string::npos)
        << err;
}

// A reader that closes early: the write-failure report and its code, no
// death by signal, nothing else on standard error but the run's lines. The
// pieces hold more than any pipe does (at most 1 MiB).
TEST(StreamJoin, ReaderThatClosesEarlyEndsTheRunWithTheWriteFailure)
{
    for (const char *pszWay : {"", "/K"}) {
        ScratchDir dir;
        const std::string data = patternBytes(5000000, 12);
        writeFile(dir / "src", data);
        VumResult rSplit = bash(dir, "cat src | \"$VUM\" S:2000000B - /K");
        ASSERT_EQ(rSplit.status, 0) << rSplit.err;
        VumResult r = bash(dir, std::string("\"$VUM\" J:- '/I:3:pie?????.vum' ") + pszWay +
                                    " | head -c 100 > got; echo \"status ${PIPESTATUS[0]}\"");
        EXPECT_EQ(r.out, "status 109\n") << pszWay << r.err;
        EXPECT_EQ(readFile(dir / "got"), data.substr(0, 100));
        std::string err = noCr(r.err);
        EXPECT_NE(err.find("Error: file write operation failed.\n"), std::string::npos) << err;
        EXPECT_NE(err.find("Failed to create:\n -\nfrom 3 pieces"), std::string::npos) << err;
        EXPECT_EQ(err.find("Error:"), err.rfind("Error:")) << "one report only: " << err;
    }
}

// Standard output that is closed or a directory is refused before anything
// is read.
TEST(StreamJoin, ClosedOrDirectoryStandardOutputIsRefused)
{
    const struct {
        const char *pszRedirect;
        const char *pszWhy;
    } cases[] = {{">&-", "is not open"}, {"1</", "is a directory"}};
    for (const auto &c : cases) {
        ScratchDir dir;
        writeFile(dir / "p1", "abc");
        writeFile(dir / "p2", "def");
        VumResult r = bash(dir, std::string("\"$VUM\" J:- p1 p2 /V ") + c.pszRedirect);
        EXPECT_EQ(r.status, 87) << c.pszRedirect;
        EXPECT_EQ(noCr(r.err), strf("Error: the file to be created:\n-\n%s\n"
                                    "Type \"VUM ?\" for details on the program usage.\n",
                                    c.pszWhy));
        EXPECT_EQ(r.err.find("File open"), std::string::npos) << "no piece is opened: " << r.err;
    }
}

// Standard output that is one of the pieces is refused like a J: naming it,
// before anything is written: the piece stays as it was.
TEST(StreamJoin, StandardOutputThatIsAPieceIsRefused)
{
    ScratchDir dir;
    splitWithSums(dir, 13);
    const std::string piece = readFile(dir / "pie00002.vum");
    VumResult r = bash(dir, "\"$VUM\" J:- '/I:4:pie?????.vum' 1<>pie00002.vum");
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(noCr(r.err), "Error: the file to be created:\n-\nis the file piece 2 to be joined:\npie00002.vum\n"
                           "No join operation is possible.\n");
    EXPECT_TRUE(sameBytes(readFile(dir / "pie00002.vum"), piece));
}

// ---- A full disk --------------------------------------------------------------

// The stream fills a tmpfs of 1 MiB in its third piece of 300 KiB: the
// producer fills the disk itself once the third piece is begun (it waits
// for the piece to be there: a pipe may take all it wrote before vum has
// read any of it). The piece holds exactly the bytes written, the run ends
// with the write failure.
TEST(StreamSplitFullDisk, FullTmpfsMidStreamLeavesHonestPieces)
{
    if (!canMountTmpfs())
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace needs root and unshare(1)";
    const std::string data = patternBytes(1500 * 1024, 14);
    for (const char *pszWay : {"", "/K /B:0"}) {
        ScratchDir dir;
        writeFile(dir / "src", data);
        mkdir((dir / "disk").c_str(), 0755);
        mkdir((dir / "after").c_str(), 0755);
        std::string script = "mount -t tmpfs -o size=1048576 tmpfs disk || exit 99\n"
                             "{ head -c 819200 src; i=0; while [ ! -e disk/pie00003.vum ] && [ $i -lt 1000 ]; do "
                             "sleep 0.01; i=$((i+1)); done; dd if=/dev/zero of=disk/filler bs=4096 2>/dev/null; "
                             "tail -c +819201 src; } | " + shq(VUM_BINARY) + " S:300Ki - /O:disk/ " + pszWay +
                             "\nst=$?\ncp -a disk/. after/ || exit 98\nexit $st\n";
        VumResult r = runVum({{"--mount", "--propagation", "private", "sh", "-c", script}, dir.path, {}, {}, "",
                              "/usr/bin/unshare"});
        EXPECT_TRUE(r.status == 112 || r.status == 29) << pszWay << " " << r.status << r.err;
        EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
        EXPECT_TRUE(sameBytes(readFile(dir / "after/pie00001.vum"), data.substr(0, 300 * 1024))) << pszWay;
        EXPECT_TRUE(sameBytes(readFile(dir / "after/pie00002.vum"), data.substr(300 * 1024, 300 * 1024))) << pszWay;
        std::string third = readFile(dir / "after/pie00003.vum");
        EXPECT_GT(third.size(), 0u) << pszWay;
        EXPECT_LT(third.size(), 300u * 1024) << pszWay;
        EXPECT_TRUE(sameBytes(third, data.substr(600 * 1024, third.size()))) << pszWay;
        EXPECT_FALSE(fileExists(dir / "after/pie00004.vum")) << pszWay;
    }
}

} // namespace
