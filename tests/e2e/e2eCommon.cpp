/*
 * Builds the exact texts that the tests expect from vum, starts vum in a scratch directory, and
 * prepares or inspects files. The message builders each return one text, and splitStream() and
 * joinStream() chain them in the order of a successful run, so a changed wording needs an edit in
 * one place. Error texts grow the same way, from errorText() or sysErrorText() up to
 * ignoreQuestion(), and questionIs() does the final comparison. The helpers share constants but no
 * changing state; Rewriter alone holds something that outlives a call, a child process tied to the
 * life of the object.
 */
#include "e2eCommon.h"

#include "sysHint.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

std::string strf(const char *pszFormat, ...)
{
    char ach[4096];
    va_list args;
    va_start(args, pszFormat);
    int cch = vsnprintf(ach, sizeof ach, pszFormat, args);
    va_end(args);
    if (cch < 0)
        return std::string();
    // vsnprintf returns the length without the closing zero, so 4095 characters still fit in ach
    // and 4096 do not.
    if ((size_t)cch < sizeof ach)
        return std::string(ach, (size_t)cch);
    std::string big((size_t)cch + 1, '\0');
    // The first vsnprintf has used up args, so the list must be started again before the second
    // pass.
    va_start(args, pszFormat);
    vsnprintf(big.data(), big.size(), pszFormat, args);
    va_end(args);
    big.resize((size_t)cch);
    return big;
}

VumResult vum(const ScratchDir &dir, const std::vector<std::string> &args,
              const std::vector<std::string> &env, const std::string &stdinBytes)
{
    VumRun run;
    run.args = args;
    run.cwd = dir.path;
    run.env = env;
    // LOGFILES inherited from the tester's environment would alter the run, so it is removed
    // unless env sets it. An entry counts when it begins with "LOGFILES=", even with nothing after
    // the sign.
    bool fLogFiles = false;
    for (const auto &e : env)
        if (e.rfind("LOGFILES=", 0) == 0)
            fLogFiles = true;
    if (!fLogFiles)
        run.unsetEnv.push_back("LOGFILES");
    run.stdinBytes = stdinBytes;
    return runVum(run);
}

// ---- Error texts ----------------------------------------------------------

const char *const USAGE_HINT = "\nType \"VUM ?\" for details on the program usage.\n";

// message comes without its final period: "x" becomes "Error: x.\n", or "Error: x" directly
// followed by the usage hint, which starts with its own line end.
std::string errorText(const std::string &message, bool fUsage)
{
    return "Error: " + message + (fUsage ? USAGE_HINT : ".\n");
}

std::string sysErrorText(const std::string &message, unsigned rc)
{
    return "Error: " + message + sysHint(rc);
}

std::string openFailed(const std::string &name, unsigned rc)
{
    return sysErrorText("failed to open the file:\n" + name + ".\n", rc);
}

std::string sizeFailed(const std::string &name, unsigned rc)
{
    return sysErrorText("failed to get the size of:\n" + name + ".\n", rc);
}

// The result has no line end after the last choice. questionIs() adds it, so a caller that
// appended one would never match.
std::string ignoreQuestion(const std::string &errText)
{
    return errText + "\nThis error is not critical...\n"
                     "   [I] ... ignore the error and go on,\n"
                     "   [T] ... terminate the program.";
}

// The extern declarations in e2eCommon.h give these constants external linkage; a const at
// namespace scope would otherwise be private to this file.
const char *const QUESTION_SIZE_SRT =
    "Failed to get the file size...\n"
    "   [S] ... retry (after having inserted the media with the missing file)\n"
    "   [R] ... terminate the program.";
const char *const QUESTION_OPEN_SRT =
    "Failed to open the file...\n"
    "   [S] ... retry,\n"
    "   [R] ... terminate the program.";
const char *const QUESTION_SPACE_RT =
    "There is not enough disk space...\n"
    "   [R] ... retry (after having freed disk space),\n"
    "   [T] ... terminate the program.";

bool questionIs(const std::string &actual, const std::string &expected)
{
    return actual == expected + "\n";
}

// ---- Messages --------------------------------------------------------------

std::string msgOpening(const std::string &name) { return "Opening:\n " + name + "...\n"; }

std::string msgAllocating(unsigned long cb)
{
    return strf("Allocating %lu bytes for the read/write file buffer\n", cb);
}

std::string msgSplitting(const std::string &name, unsigned long cPieces, long long cbPiece)
{
    return strf("Splitting:\n %s\nin %lu pieces of %lld bytes...\n", name.c_str(), cPieces, cbPiece);
}

// The number is padded to 5 places, so part 1 has four extra blanks before it, and an empty line
// closes the message.
std::string msgWriting(unsigned long i, const std::string &path)
{
    return strf("Writing file part %5lu\n(%s)...\n\n", i, path.c_str());
}

std::string msgCalculating(const std::string &name, unsigned long cPieces)
{
    return strf("Calculating the size of:\n%s\nto be created from the concatenation of %lu files...\n",
                name.c_str(), cPieces);
}

std::string msgChecking(const std::string &name) { return "Checking the size of " + name + "...\n"; }

std::string msgJoining(unsigned long cPieces, long long cbPiece, const std::string &name)
{
    return strf("Joining %lu pieces of %lld bytes into:\n %s...\n", cPieces, cbPiece, name.c_str());
}

std::string msgReading(unsigned long i, const std::string &path)
{
    return strf("Reading file part %5lu\n(%s)...\n\n", i, path.c_str());
}

std::string msgList(const std::string &name)
{
    return "Getting the list of the file pieces from:\n" + name + ".\n";
}

std::string splitSucceeded(const std::string &name, unsigned long cPieces)
{
    return strf("%s\n has been successfully splitted in %lu pieces\n", name.c_str(), cPieces);
}

std::string splitFailed(const std::string &name, unsigned long cPieces)
{
    return strf("Failed to split:\n %s\nin %lu pieces\n", name.c_str(), cPieces);
}

// The tests compare whole texts, so the spelling "succesfully" here and "successfully" in
// splitSucceeded() must each stay as vum prints it.
std::string joinSucceeded(const std::string &name, unsigned long cPieces)
{
    return strf("%s\n has been succesfully created from %lu pieces\n", name.c_str(), cPieces);
}

std::string joinFailed(const std::string &name, unsigned long cPieces)
{
    return strf("Failed to create:\n %s\nfrom %lu pieces\n", name.c_str(), cPieces);
}

const char *const PRESS_ANY_KEY = "Press any key to continue ...\n";

std::string splitStream(const std::string &name, unsigned long cbBuffer, long long cbPiece,
                        const std::vector<std::string> &pieces, bool fConfirm)
{
    std::string s = msgOpening(name) + msgAllocating(cbBuffer) + msgSplitting(name, pieces.size(), cbPiece);
    for (size_t i = 0; i < pieces.size(); i++) {
        s += msgWriting(i + 1, pieces[i]);
        if (fConfirm)
            s += PRESS_ANY_KEY;
    }
    return s + splitSucceeded(name, pieces.size());
}

// All pieces are checked before the buffer line, and the reads follow only after the joining line;
// part numbers start at 1.
std::string joinStream(const std::string &name, unsigned long cbBuffer, long long cbPiece,
                       const std::vector<std::string> &pieces)
{
    std::string s = msgCalculating(name, pieces.size());
    for (const auto &p : pieces)
        s += msgChecking(p);
    s += msgAllocating(cbBuffer) + msgJoining(pieces.size(), cbPiece, name);
    for (size_t i = 0; i < pieces.size(); i++)
        s += msgReading(i + 1, pieces[i]);
    return s + joinSucceeded(name, pieces.size());
}

// ---- The /V trace ----------------------------------------------------------

// Reads the number at text[i..]; returns its end, or i when there is none.
static size_t numberEnd(const std::string &text, size_t i)
{
    // A minus sign counts only with a digit after it: "-12 " at 0 ends at 3, while "-x" gives back
    // 0, meaning no number.
    size_t j = i;
    if (j < text.size() && text[j] == '-')
        j++;
    size_t k = j;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9')
        k++;
    return k > j ? k : i;
}

// Copies the text while tracking the open handles. "handle:5 - rc:0" adds 5 to the set, a later
// "File close: hf:5" removes it, and both numbers come out as '#'. After that 5 may be opened
// again, but another "hf:5" is a problem.
std::string maskHandles(const std::string &text, std::string *pProblem)
{
    std::string out;
    std::set<std::string> open;
    std::string problem;
    size_t i = 0;
    while (i < text.size()) {
        bool fOpen = text.compare(i, 7, "handle:") == 0;
        bool fUse = !fOpen && text.compare(i, 3, "hf:") == 0;
        if (!fOpen && !fUse) {
            out += text[i++];
            continue;
        }
        size_t start = i + (fOpen ? 7 : 3);
        size_t end = numberEnd(text, start);
        out.append(text, i, start - i);
        if (end == start) {
            i = start;
            continue;
        }
        std::string h = text.substr(start, end - start);
        out += '#';
        i = end;
        if (fOpen) {
            // An open with another result is masked too, but its number is not recorded, so a
            // later use of it is reported.
            if (text.compare(i, 8, " - rc:0\n") == 0) {
                if (!open.insert(h).second)
                    problem += "handle " + h + " opened twice; ";
            }
        } else {
            // "File close: hf:N" ends the handle; reads and writes need it open.
            bool fClose = out.size() >= 15 + 1 && out.compare(out.size() - 15 - 1, 15, "File close: hf:") == 0;
            // By now out ends with the prefix and its '#', so the 15 characters before that last
            // one tell a close from a read or write.
            if (!open.count(h))
                problem += "handle " + h + " used while not open; ";
            else if (fClose)
                open.erase(h);
        }
    }
    if (pProblem)
        *pProblem = problem;
    return out;
}

// ---- Files -----------------------------------------------------------------

std::vector<std::string> listDir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (!d)
        return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

long long fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

bool makeSparse(const std::string &path, long long cb,
                const std::vector<std::pair<long long, std::string>> &marks)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool fOk = ftruncate(fd, (off_t)cb) == 0;
    // Once a step fails, the remaining marks are skipped; a short write counts as a failure. The
    // descriptor is closed either way.
    for (const auto &m : marks)
        if (fOk)
            fOk = pwrite(fd, m.second.data(), m.second.size(), (off_t)m.first) == (ssize_t)m.second.size();
    close(fd);
    return fOk;
}

long long freeBytes(const std::string &path)
{
    struct statvfs sv;
    if (statvfs(path.c_str(), &sv) != 0)
        return -1;
    return (long long)sv.f_bavail * (long long)sv.f_frsize;
}

std::vector<std::string> maskNames(const std::string &prefix, int cDigits,
                                   const std::string &suffix, int count)
{
    std::vector<std::string> names;
    // Numbers start at 1: "pie", 5, ".vum" and a count of 2 give pie00001.vum and pie00002.vum.
    for (int n = 1; n <= count; n++)
        names.push_back(prefix + strf("%0*d", cDigits, n) + suffix);
    return names;
}

std::string readAll(const ScratchDir &dir, const std::vector<std::string> &names)
{
    std::string all;
    for (const auto &n : names)
        all += readFile(dir / n);
    return all;
}

Rewriter::Rewriter(const std::string &path, long long ib, const std::string &a, const std::string &b)
{
    // The parent returns at once, with pid at -1 if the fork failed. The child never leaves this
    // constructor: it loops until killed, or ends through _exit(), which runs none of the exit
    // handlers copied from the test program.
    pid = fork();
    if (pid != 0)
        return;
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    for (unsigned i = 0;; ++i) {
        const std::string &bytes = i % 2 ? b : a;
        if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), ib) < 0)
            _exit(1);
        // The pause varies from 100 to 1599 microseconds: 100 for i = 0, 519 for i = 1, 938 for i
        // = 2.
        usleep(100 + (i * 7919) % 1500);
    }
}

Rewriter::~Rewriter()
{
    // The guard matters because kill() with -1 would signal every process it may reach. waitpid()
    // then collects the child, so no write can follow the destructor.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Quotes a text for sh.
std::string shq(const std::string &s)
{
    // Inside single quotes sh takes everything literally except the quote itself, which is closed,
    // escaped and reopened: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool canMountTmpfs()
{
    if (geteuid() != 0)
        return false;
    ScratchDir dir;
    mkdir((dir / "m").c_str(), 0755);
    // Tries a real mount and unmount; && makes either failure show in the status. Private
    // propagation keeps the mount out of the surrounding namespace.
    std::string script = "mount -t tmpfs -o size=64k tmpfs " + shq(dir / "m") + " && umount " + shq(dir / "m");
    VumResult r = runVum({{"--mount", "--propagation", "private", "sh", "-c", script}, "", {}, {}, "",
                          "/usr/bin/unshare"});
    return r.status == 0;
}
