// Messages and error reports: the exact bytes on standard output, standard
// error and in the log, with /Q and /U.
#include "console/messages.h"
#include "sys/runState.h"

#include "captureOutput.h"
#include "sysDouble.h"
#include "testFiles.h"

#include "sysHint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Compares the output of showMessage, showError and showSysError byte for byte on standard output,
// standard error and in the log. openLog makes a log in the scratch directory and puts its handle
// in rs.hfLog, CaptureOutput collects the two console streams until finish, and log reads the file
// back. The flags in rs decide where a text goes, so they are set before the call. TearDown closes
// the log before the reset loses its handle.
struct MessagesTest : ::testing::Test {
    ScratchDir dir;
    std::string logPath;
    void SetUp() override
    {
        resetRunState();
    }
    void openLog()
    {
        logPath = dir / "vum.log";
        rs.hfLog = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(rs.hfLog, 0);
    }
    std::string log()
    {
        return readFile(logPath);
    }
    void TearDown() override
    {
        if (rs.hfLog != HFILE_NONE)
            close(rs.hfLog);
        resetRunState();
    }
};

// Starts with the line feed that ends the error text, so no full stop is put before the hint.
const char USAGE[] = "\nType \"VUM ?\" for details on the program usage.\n";

TEST_F(MessagesTest, MessageGoesToStdoutAndLogWithLineEnd)
{
    openLog();
    CaptureOutput cap;
    // The argument's own %s must come out as text, so a formatted result may not serve as a format
    // again.
    showMessage(-1, "Opening:\r\n %s...", "a%sb");
    // A line end is added even where the text has one, so this message closes with two line feeds.
    // A \r\n in the format is written as \n.
    showMessage(6, "Writing file part %5u\r\n(%s)...\r\n", 7u, "pie00007.vum");
    cap.finish();
    const std::string want = "Opening:\n a%sb...\n"
                             "Writing file part     7\n(pie00007.vum)...\n\n";
    EXPECT_EQ(cap.out, want);
    EXPECT_EQ(cap.err, "");
    EXPECT_EQ(log(), want);
}

TEST_F(MessagesTest, QuietSilencesTheConsoleButNotTheLog)
{
    openLog();
    rs.flRun |= RS_QUIET;
    CaptureOutput cap;
    showMessage(1, "Splitting:\r\n %s\r\nin %u pieces of %lld bytes...", "f", 3u, 4ll);
    // The precision cuts the option to two characters, so "/D:" is reported as /D.
    showError(FALSE, TRUE, "no path specified for the %.2s option", "/D:");
    cap.finish();
    EXPECT_EQ(cap.out, "");
    EXPECT_EQ(cap.err, "");
    EXPECT_EQ(log(), "Splitting:\n f\nin 3 pieces of 4 bytes...\n"
                     "Error: no path specified for the /D option" + std::string(USAGE) + "\n");
}

TEST_F(MessagesTest, ErrorEndsWithUsageHintOrFullStop)
{
    openLog();
    CaptureOutput cap;
    EXPECT_FALSE(showError(FALSE, TRUE, "invalid command:\r\n%s\r\n%s", "X", "The only valid commands are: ? (help), S (split) and J (join)."));
    EXPECT_FALSE(showError(FALSE, FALSE, "too many command line parameters"));
    cap.finish();
    const std::string e1 = "Error: invalid command:\nX\nThe only valid commands are: ? (help), S (split) and J (join)." + std::string(USAGE);
    const std::string e2 = "Error: too many command line parameters.\n";
    EXPECT_EQ(cap.out, "");
    EXPECT_EQ(cap.err, e1 + e2);
    // In the log these errors are followed by a blank line, which standard error does not get.
    EXPECT_EQ(log(), e1 + "\n" + e2 + "\n");
}

TEST_F(MessagesTest, UnattendedContinuableErrorIsOnlyLogged)
{
    openLog();
    rs.flRun |= RS_UNATTENDED;
    rs.rc = 5;
    CaptureOutput cap;
    // With RS_UNATTENDED set no question is put, and the result is FALSE, the same as for an error
    // that cannot be continued.
    EXPECT_FALSE(showError(TRUE, FALSE, "the option %.2s has already been specified.\r\nThe previous option values are discarded", "/C:x"));
    cap.finish();
    EXPECT_EQ(cap.out, "");
    EXPECT_EQ(cap.err, "");
    // A continuable error is logged without the blank line that follows other errors.
    EXPECT_EQ(log(), "Error: the option /C has already been specified.\nThe previous option values are discarded.\n");
    EXPECT_EQ(rs.rc, 5u);
}

TEST_F(MessagesTest, ContinuableErrorWithoutConsoleAsksOnStderrAndTerminates)
{
    openLog();
    rs.rc = 87;
    CaptureOutput cap;
    // With no console to read a key from, the question is still written to standard error and the
    // result is FALSE.
    EXPECT_FALSE(showError(TRUE, FALSE, "failed to create the batch file:\r\n%s\r\nto re-join the file pieces", "100%d.cmd"));
    cap.finish();
    const std::string text = "Error: failed to create the batch file:\n100%d.cmd\nto re-join the file pieces.\n";
    EXPECT_EQ(log(), text);
    // The question shows the error text as it is, '%' included, then asks.
    EXPECT_EQ(cap.err.substr(0, text.size() + 1), text + "\n");
    EXPECT_NE(cap.err.find("This error is not critical...\n   [I] ... ignore the error and go on,\n   [T] ... terminate the program."), std::string::npos);
    EXPECT_EQ(cap.out, "");
    EXPECT_EQ(rs.rc, 87u);
}

TEST_F(MessagesTest, SystemErrorNamesTheCodeAndShowsPercentLiterally)
{
    openLog();
    CaptureOutput cap;
    // The first argument comes back as the result, so a caller can report and return in one
    // statement.
    EXPECT_EQ(showSysError(-1, "failed to open the file:\r\n%s.\r\n", "50%s off", 2), -1);
    EXPECT_EQ(showSysError(0, "file read operation failed%s.\r\n", "", 30), 0);
    cap.finish();
    const std::string e1 = "Error: failed to open the file:\n50%s off.\n" +
                           sysHint(2);
    const std::string e2 = "Error: file read operation failed.\n" +
                           sysHint(30);
    EXPECT_EQ(cap.err, e1 + e2);
    EXPECT_EQ(log(), e1 + "\n" + e2 + "\n");
}

TEST_F(MessagesTest, OverlongTextsAreCutButKeepTheirEndings)
{
    openLog();
    // Far more than the 2048 bytes a finished text may take, so the name is cut and the fixed
    // endings have to survive.
    std::string name(5000, 'n');
    CaptureOutput cap;
    showMessage(-1, "Opening:\r\n %s...", name.c_str());
    showError(FALSE, TRUE, "unexpected parameter\r\n%s\r\n%s", name.c_str(), "x");
    showSysError(-1, "failed to open the file:\r\n%s.\r\n", name.c_str(), 2);
    cap.finish();
    // The full stop comes from the format, after %s, so this ending shows that text behind the cut
    // name is kept.
    const std::string hint = ".\n" + sysHint(2);
    ASSERT_LE(cap.out.size(), 2048u);
    EXPECT_EQ(cap.out.substr(cap.out.size() - 1), "\n");
    // Both errors lie in one stream: the usage hint ends the first, and the rest is the second.
    size_t cut = cap.err.find(USAGE);
    ASSERT_NE(cut, std::string::npos);
    std::string first = cap.err.substr(0, cut + sizeof USAGE - 1);
    std::string second = cap.err.substr(first.size());
    EXPECT_LE(first.size() + 2, 2048u);
    EXPECT_LE(second.size() + 2, 2048u);
    EXPECT_EQ(second.substr(second.size() - hint.size()), hint);
}

} // namespace

namespace {

// A text that cannot be written (a full disk under the log, a closed output)
// is lost there alone: its other place still gets it, the next text is
// written everywhere, and the run's code stays as it was. A message goes to
// standard output, then the log; an error to standard error, then the log.
TEST_F(MessagesTest, AFailedWriteLosesTheTextOnlyWhereItFailed)
{
    const struct {
        const char *name;
        bool fError;
        // Counts the writes over both texts: 1 is the first text on the console, 2 the first text
        // in the log, 3 and 4 the second text in the same order.
        unsigned nthFailed;
        APIRET rcFailed;
    } cases[] = {
        {"full log, message", false, 2, ERROR_DISK_FULL},
        {"full log, error", true, 2, ERROR_DISK_FULL},
        {"standard output fails", false, 1, ERROR_WRITE_FAULT},
        {"standard error fails", true, 1, ERROR_WRITE_FAULT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openLog();
        rs.rc = 5;
        CaptureOutput cap;
        {
            SysDouble sys;
            sys.failCall(SC_PUTMESSAGE, c.rcFailed, c.nthFailed);
            for (const char *psz : {"first", "second"}) {
                if (c.fError)
                    showError(FALSE, FALSE, "%s", psz);
                else
                    showMessage(-1, "%s", psz);
            }
            // Two texts to two places make four writes, the failed one included, so a failure does
            // not skip the write after it.
            EXPECT_EQ(sys.calls(SC_PUTMESSAGE), 4u);
        }
        cap.finish();
        const std::string first = c.fError ? "Error: first.\n" : "first\n";
        const std::string second = c.fError ? "Error: second.\n" : "second\n";
        const std::string logEnd = c.fError ? "\n" : "";
        const std::string console = (c.nthFailed == 1 ? "" : first) + second;
        EXPECT_EQ(c.fError ? cap.err : cap.out, console);
        EXPECT_EQ(c.fError ? cap.out : cap.err, "");
        EXPECT_EQ(log(), (c.nthFailed == 2 ? "" : first + logEnd) + second + logEnd);
        EXPECT_EQ(rs.rc, 5u);
        close(rs.hfLog);
        // TearDown closes a handle that is not HFILE_NONE, so without this the last row's log
        // would be closed twice.
        rs.hfLog = HFILE_NONE;
    }
}

TEST_F(MessagesTest, LongContinuableErrorStillShowsItsQuestionWhole)
{
    openLog();
    // The text is 23 + 1900 + 38 + 48 = 2009 bytes: under 2048, so the log takes it whole, but too
    // long to stand before the question.
    std::string name(1900, 'b');
    // Lies in the part of the name that is kept, so the question must show this '%' unformatted.
    name[10] = '%';
    CaptureOutput cap;
    EXPECT_FALSE(showError(TRUE, TRUE, "invalid option:\r\n%s\r\nis not compatible with file-splitting", name.c_str()));
    cap.finish();
    // The log keeps the whole text; the question is cut before the text's
    // ending, which it keeps, and shows its keys.
    EXPECT_EQ(log(), "Error: invalid option:\n" + name + "\nis not compatible with file-splitting" + USAGE);
    const std::string question = "\nThis error is not critical...\n   [I] ... ignore the error and go on,\n   [T] ... terminate the program.";
    size_t at = cap.err.find(question);
    ASSERT_NE(at, std::string::npos);
    // The question is 103 bytes long, so the text before it has at most 1656.
    EXPECT_LE(at + question.size(), 1759u);
    // Of the text, 23 bytes are the heading and 48 the usage hint, which leaves at most 1585 of
    // the name's 1900. The words after the name are dropped.
    EXPECT_EQ(cap.err.substr(0, at), "Error: invalid option:\n" + name.substr(0, at - 23 - (sizeof USAGE - 1)) + USAGE);
}

} // namespace
