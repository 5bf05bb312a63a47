// The command line as a user meets it: every refusal that ends the run before
// a job starts, with its exact text, and the options that are passed over.
#include "e2eCommon.h"

#include <gtest/gtest.h>

namespace {

struct Refusal {
    const char *pszWhat;
    std::vector<std::string> args;
    std::string err;      // exact standard error
    // When set, err holds the error text alone. The test appends the choices with ignoreQuestion()
    // and the last line end through questionIs(), so a row must not spell them out itself.
    bool fQuestion;       // err is a question (continuable error, answered T)
    // Shows how far the run came before it stopped: empty when nothing had been announced yet,
    // otherwise the messages up to that point, such as msgOpening() for a file that turns out to
    // be empty or missing.
    std::string out;      // exact standard output
    // 87 for a refusal; 2 in the two rows where a file is missing, the same number those rows give
    // to openFailed() or sizeFailed(), so the printed code and the exit status must agree.
    int status;
};

// Every run finds data.bin (10 bytes), empty.bin, the pieces a.1, a.2 and the
// list file list.txt naming them.
void populate(const ScratchDir &d)
{
    writeFile(d / "data.bin", "0123456789");
    writeFile(d / "empty.bin", "");
    writeFile(d / "a.1", "aa");
    writeFile(d / "a.2", "bb");
    writeFile(d / "list.txt", "a.1\r\na.2\r\n");
}

// What listDir() must return after populate(), and still after a refused run. The comparison is
// exact and listDir() sorts by byte value, so a file added to populate() belongs here too, at its
// sorted place.
const std::vector<std::string> POPULATED = {"a.1", "a.2", "data.bin", "empty.bin", "list.txt"};

// The option is quoted as typed and followed by a period of its own, unlike the command in
// invalidCommand(). The usage hint always ends this text, so errorText() puts no period after why.
std::string invalidOption(const std::string &opt, const std::string &why)
{
    return errorText("invalid option:\r\n" + opt + ".\r\n" + why, true);
}

std::string invalidCommand(const std::string &cmd, const std::string &why, bool fUsage)
{
    return errorText("invalid command:\r\n" + cmd + "\r\n" + why, fUsage);
}

// opt is the sign and letter of the second occurrence, without its value: after /C, the argument
// -c:x.cmd is reported as -c.
std::string repeated(const std::string &opt)
{
    return errorText("the option " + opt + " has already been specified.\r\nThe previous option values are discarded", false);
}

std::string maskRefused(const std::string &mask)
{
    return errorText("the mask specifying the file part names:\r\n" + mask +
                         "\r\ndoes not contain a valid file part number place holder.\r\n"
                         "Use a block of '?' characters as place holder for the file part number",
                     true);
}

std::string wildcard(const std::string &text)
{
    return errorText("wildcard characters ('?') are not allowed within the path specification:\r\n(" + text + ")\r\n", true);
}

const char *const DUPLICATE = "duplicate parameter (name of file to be splitted)";

std::vector<Refusal> refusals()
{
    // Some values sit right at a limit: 9223372036854775808 is 2^63, one more than a signed 64-bit
    // number can hold, so it counts as negative and meets the same refusal as S:1. The order of
    // the options matters too: /F:list.txt before /I prints the list message first, while /I
    // before /F prints nothing. A join of a.1 and the missing a.3 announces two size checks, and
    // the second one fails.
    return {
        {"unknown command", {"X:2", "data.bin"},
         invalidCommand("X:2", "The only valid commands are: ? (help), S (split) and J (join).", true), false, "", 87},
        {"split without size", {"S"}, invalidCommand("S", "The size/number of file pieces was not specified", true), false, "", 87},
        {"split with empty size", {"S:", "data.bin"},
         invalidCommand("S:", "The size/number of file pieces was not specified", true), false, "", 87},
        {"one piece", {"S:1", "data.bin"}, invalidCommand("S:1", "A file cannot be splitted in less than 2 pieces", false), false, "", 87},
        {"no piece", {"s0", "data.bin"}, invalidCommand("s0", "A file cannot be splitted in less than 2 pieces", false), false, "", 87},
        {"count of 2^63 reads negative", {"S:9223372036854775808", "data.bin"},
         invalidCommand("S:9223372036854775808", "A file cannot be splitted in less than 2 pieces", false), false, "", 87},
        {"count too large", {"S:99999", "data.bin"},
         invalidCommand("S:99999", "The number of file pieces is too large (99999)", true), false, "", 87},
        {"decimal point", {"S:1.5M", "data.bin"}, invalidCommand("S:1.5M", "Unknown split unit of measure", true), false, "", 87},
        {"letters only", {"S:abc", "data.bin"}, invalidCommand("S:abc", "Unknown split unit of measure", true), false, "", 87},
        {"31 digits stop on the last", {"S:0000000000000000000000000000005", "data.bin"},
         invalidCommand("S:0000000000000000000000000000005", "Unknown split unit of measure", true), false, "", 87},
        {"second file to split", {"S:2", "data.bin", "other"},
         errorText(std::string("unexpected parameter\r\nother\r\n") + DUPLICATE, true), false, "", 87},
        {"no file to split", {"S:2"}, errorText("the name of the file to be splitted has not been specified", true), false, "", 87},
        {"empty file to split", {"S:2", "empty.bin"},
         errorText("the size of the file:\r\nempty.bin\r\nis 0 byte.\r\nNo split operation is possible", false), false,
         msgOpening("empty.bin"), 87},
        {"missing file to split", {"S:2", "missing.bin"}, openFailed("missing.bin", 2), false, msgOpening("missing.bin"), 2},
        {"/D in a split", {"S:2", "data.bin", "/D:x"},
         errorText("invalid option:\r\n/D:x\r\nis not compatible with file-splitting", true), true, "", 87},
        {"/I in a split", {"S:2", "data.bin", "-i:3:p?"},
         errorText("invalid option:\r\n-i:3:p?\r\nis not compatible with file-splitting", true), true, "", 87},
        {"/F in a split", {"S:2", "data.bin", "/F:list.txt"},
         errorText("invalid option:\r\n/F:list.txt\r\nis not compatible with file-splitting", true), true, "", 87},
        {"/C in a join", {"J:w", "a.1", "a.2", "/C"},
         errorText("invalid option:\r\n/C\r\nis not compatible with file-joining", true), true, "", 87},
        {"/O in a join", {"J:w", "a.1", "a.2", "/O:x??"},
         errorText("invalid option:\r\n/O:x??\r\nis not compatible with file-joining", true), true, "", 87},
        {"/C twice", {"S:2", "data.bin", "/C", "-c:x.cmd"}, repeated("-c"), true, "", 87},
        {"/B twice", {"S:2", "data.bin", "/B:1", "/B:2"}, repeated("/B"), true, "", 87},
        {"/O twice", {"S:2", "data.bin", "/O:a??", "/O:b??"}, repeated("/O"), true, "", 87},
        {"/D twice", {"J:w", "a.1", "a.2", "/D:x", "/D:y"}, repeated("/D"), true, "", 87},
        {"/I twice", {"J:w", "/I:2:a.?", "/I:2:a.?"}, repeated("/I"), true, "", 87},
        {"/D without a path", {"J:w", "a.1", "a.2", "/D"}, errorText("no path specified for the /D option", true), false, "", 87},
        {"/R with a bad class", {"S:2", "data.bin", "/R:x"},
         invalidOption("/R:x", "the process priority change parameter is not valid"), true, "", 87},
        {"/R without a class", {"S:2", "data.bin", "/R"},
         invalidOption("/R", "the process priority change parameter is not valid"), true, "", 87},
        {"/W with a bad value", {"S:2", "data.bin", "/W:2"},
         invalidOption("/W:2", "no confirmation will be asked before reading/writing a file part"), true, "", 87},
        {"/B without a value", {"S:2", "data.bin", "/B"},
         invalidOption("/B", "the value of the buffer size must be made of decimal digits"), false, "", 87},
        {"/B with a colon only", {"S:2", "data.bin", "/B:"},
         invalidOption("/B:", "the value of the buffer size must be made of decimal digits"), false, "", 87},
        {"/B with a letter", {"S:2", "data.bin", "/B:x"},
         invalidOption("/B:x", "the value of the buffer size must be made of decimal digits"), false, "", 87},
        {"/O without a value", {"S:2", "data.bin", "/O:"},
         invalidOption("/O:", "Some required option parameters have not been specified or are invalid"), false, "", 87},
        {"/O with ? in its directory", {"S:2", "data.bin", "/O:di?r\\p??.x"}, wildcard("/O:di?r"), false, "", 87},
        {"/O mask without ?", {"S:2", "data.bin", "/O:part.dat"}, maskRefused("part.dat"), false, "", 87},
        {"/O mask with two runs", {"S:2", "data.bin", "/O:a??b??.dat"}, maskRefused("a??b??.dat"), false, "", 87},
        {"/I count 1", {"J:w", "/I:1:p?.dat"},
         invalidOption("/I:1:p?.dat", "unspecified or invalid count of file pieces"), false, "", 87},
        {"/I count 100000", {"J:w", "/I:100000:p?.dat"},
         invalidOption("/I:100000:p?.dat", "unspecified or invalid count of file pieces"), false, "", 87},
        {"/I negative count", {"J:w", "/I:-3:p?.dat"},
         invalidOption("/I:-3:p?.dat", "unspecified or invalid count of file pieces"), false, "", 87},
        {"/I without colon", {"J:w", "/I5p?.dat"},
         invalidOption("/I5p?.dat", "Some required option parameters have not been specified or are invalid"), false, "", 87},
        {"/I with ? in its directory", {"J:w", "/I:3:d?r\\p???"}, wildcard("d?r\\p???"), false, "", 87},
        {"/I mask without ?", {"J:w", "/I:3:abc"}, maskRefused("abc"), false, "", 87},
        {"/I with /D", {"J:w", "/I:3:p?.x", "/D:dir"},
         errorText("cannot use both /D and /I options.\r\nThe path of the files to be joined must be specified with the /I option", true),
         false, "", 87},
        {"/F after /I", {"J:w", "/I:3:p?.x", "/F:list.txt"},
         errorText("this option (/F) is not compatible with /I", true), true, "", 87},
        {"/I after /F", {"J:w", "/F:list.txt", "/I:3:p?.x"},
         errorText("this option (/I) is not compatible with /F", true), true, msgList("list.txt"), 87},
        {"/F twice", {"J:w", "/F:list.txt", "/F:list.txt"},
         errorText("the option /F has already been specified", false), false, msgList("list.txt"), 87},
        {"/F without a name", {"J:w", "/F"},
         errorText("the name of the file containing the list of the file pieces has not\r\nbeen specified", true), false, "", 87},
        {"piece name after /F", {"J:w", "/F:list.txt", "a.1"},
         errorText(std::string("unexpected parameter\r\na.1\r\n") + DUPLICATE, true), true, msgList("list.txt"), 87},
        {"piece name after /I", {"J:w", "/I:2:a.?", "a.1"},
         errorText(std::string("unexpected parameter\r\na.1\r\n") + DUPLICATE, true), true, "", 87},
        {"join of nothing", {"J:w"}, errorText("no file to be joined has been specified", false), false, "", 87},
        {"join of one piece", {"J:w", "a.1"}, errorText("only one file to be joined has been specified", false), false, "", 87},
        {"join of a missing piece", {"J:w", "a.1", "a.3"}, sizeFailed("a.3", 2), false,
         msgCalculating("w", 2) + msgChecking("a.1") + msgChecking("a.3"), 2},
    };
}

TEST(CommandLine, RefusalsEndTheRunBeforeAnyFileIsWritten)
{
    for (const auto &c : refusals()) {
        SCOPED_TRACE(c.pszWhat);
        // Built inside the loop so that nothing left by one row is seen by the next; the exact
        // comparison with POPULATED depends on it.
        ScratchDir d;
        populate(d);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.fQuestion)
            EXPECT_TRUE(questionIs(r.err, ignoreQuestion(c.err))) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
        // Names are compared, not contents: a piece, a command file or the join target w would
        // show up as an extra entry.
        EXPECT_EQ(listDir(d.path), POPULATED);
    }
}

TEST(CommandLine, TenThousandthPieceNameIsRefused)
{
    ScratchDir d;
    populate(d);
    std::vector<std::string> args = {"J:w"};
    // Names may repeat, so two small files serve for 9999 pieces: even i gives a.1, odd i gives
    // a.2. Each has 2 bytes, hence the 19998 bytes expected of w. With the command in front, args
    // holds 10000 entries.
    for (int i = 0; i < 9999; i++)
        args.push_back(i % 2 ? "a.2" : "a.1");
    // 9999 names are taken: the run gets as far as measuring them.
    VumResult ok = vum(d, args);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(fileSize(d / "w"), 2 * 9999);
    args.push_back("a.1");
    // Same directory as before, with w still in it. The empty standard output expected below shows
    // that the refusal comes before the first size message.
    VumResult r = vum(d, args);
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("too many command line parameters", false));
    EXPECT_EQ(r.out, "");
}

// Options and letters that mean nothing are passed over; the case of the
// command and option letters and the colon after them do not matter.
TEST(CommandLine, SpellingsOfTheSameRun)
{
    const std::vector<std::vector<std::string>> spellings = {
        {"S:2", "data.bin", "/C:j.cmd"},
        {"s2", "data.bin", "-cj.cmd"},
        {"S:2P", "data.bin", "/c:j.cmd", "/X", "/"},   // a lone "-" names standard input (streamTest)
        {"S:2pieces", "data.bin", "-C:j.cmd", "/Z:whatever"},
        {"S:_2_", "data.bin", "/Cj.cmd"},
    };
    const std::string batch = "rem file created by vum.exe\n@echo off\nvum J:data.bin /I:2:pie?????.vum ";
    for (const auto &args : spellings) {
        SCOPED_TRACE(args[0] + " " + args[2]);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // 10 is the buffer size in bytes, here as large as the file, and 5 is the piece size, 10 /
        // 2. No line announces the command file.
        EXPECT_EQ(r.out, splitStream("data.bin", 10, 5, {"pie00001.vum", "pie00002.vum"}));
        EXPECT_EQ(readFile(d / "j.cmd"), batch);
        EXPECT_EQ(readFile(d / "pie00001.vum"), "01234");
        EXPECT_EQ(readFile(d / "pie00002.vum"), "56789");
    }
}

// The join command takes the name of the file to create after its letter.
TEST(CommandLine, JoinTargetNames)
{
    struct Case {
        std::string cmd, target;
    };
    // A bare J or J: falls back to wholefil.vum. With a name the colon may be left out, so
    // jout.dat creates out.dat and not a file called jout.dat.
    for (const Case &c : std::vector<Case>{{"J", "wholefil.vum"}, {"J:", "wholefil.vum"},
                                           {"J:out.dat", "out.dat"}, {"jout.dat", "out.dat"}}) {
        SCOPED_TRACE(c.cmd);
        ScratchDir d;
        populate(d);
        VumResult r = vum(d, {c.cmd, "a.1", "a.2"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, joinStream(c.target, 4, 2, {"a.1", "a.2"}));
        EXPECT_EQ(readFile(d / c.target), "aabb");
    }
}

// Every spelling of the help command runs the same, and no option after it
// is looked at (only /U and /L are acted upon before the command).
TEST(CommandLine, HelpReadsNoOption)
{
    ScratchDir d;
    VumResult plain = vum(d, {"?"});
    // The last row is full of arguments that a split refuses or questions, such as /B:x, a second
    // /C and /W:2, so a help run that looked at them would differ from plain.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {}, {"h"}, {"H"}, {"help"}, {"?", "/B:x", "/Z", "/C", "/C", "extra", "/W:2"}}) {
        // back() on an empty vector is undefined, so the row without arguments gets a label of its
        // own.
        SCOPED_TRACE(args.empty() ? "no argument" : args.back());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, plain.status);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
    }
    // Checked on plain alone: the loop has already required the same standard error of the others.
    EXPECT_EQ(plain.err.find("invalid option"), std::string::npos);
    // The directory was never populated, so an empty listing shows that /C after the help command
    // wrote no command file.
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{});
}

// /W under /U is reported, has no effect, and the run goes on to success.
TEST(CommandLine, ConfirmationUnderUnattendedIsReportedAndPassedOver)
{
    ScratchDir d;
    populate(d);
    // /W stands before /U and is still reported as incompatible, so the outcome depends on /U
    // being known before /W is handled.
    VumResult r = vum(d, {"S:2", "data.bin", "/W", "/U"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, invalidOption("/W", "this option is ignored since is incompatible with /U"));
    // fConfirm keeps its default of false, so a confirmation prompt after a piece would fail the
    // comparison.
    EXPECT_EQ(r.out, splitStream("data.bin", 10, 5, {"pie00001.vum", "pie00002.vum"}));
}

// Lowering the priority works without privileges and changes nothing else.
TEST(CommandLine, LowerPriorityRunsTheJob)
{
    ScratchDir d;
    populate(d);
    VumResult r = vum(d, {"S:2", "data.bin", "/R:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, splitStream("data.bin", 10, 5, {"pie00001.vum", "pie00002.vum"}));
}

} // namespace
