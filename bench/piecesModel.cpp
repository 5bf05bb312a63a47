// The least a split into many pieces must do, as a floor for the benchmark:
// the calls that keep each check of a careful split and nothing else.
//
//   piecesModel FILE COUNT DIR
//       splits FILE into COUNT pieces DIR/pie00001.vum ... (the size of
//       each as `vum S:COUNT` gives it), making for each piece only these
//       calls: the room query of the directory with the piece's exact size
//       (fstatfs of the directory's descriptor), an exclusive create
//       relative to that descriptor, the sharing lock, one in-system copy,
//       the identity look at its close (fstat), the close; the message line
//       of each piece collected into writes of 64 KiB to standard output;
//       before the job one read of the directory (every name that is there
//       looked at, none else), after it one look at each piece (fstatat
//       relative to the descriptor) compared with the one at its close.
//       Exit status 0 when every piece was written and found as written.
//
//   piecesModel --join OUT COUNT DIR
//       joins DIR/pie00001.vum ... DIR/pieCOUNT.vum into OUT as
//       `vum J:OUT /I:COUNT:DIR/pie?????.vum` does, with only these calls:
//       before the job a look at OUT (it must not be there) and at each
//       piece relative to DIR's descriptor (the size pass), the room query
//       of OUT's directory for their sum, the exclusive create of OUT and its
//       lock; for each piece the open relative to DIR's descriptor, the
//       identity look (fstat, compared with the size pass), the sharing lock,
//       one in-system copy of the size measured, the close; the message line
//       of each piece collected as above. Exit status 0 when every piece was
//       copied whole.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

char achLines[65536];
size_t cbLines = 0;

void flushLines()
{
    size_t cbDone = 0;
    while (cbDone < cbLines) {
        ssize_t cb = write(1, achLines + cbDone, cbLines - cbDone);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0)
            break;
        cbDone += (size_t)cb;
    }
    cbLines = 0;
}

void addLine(const char *pch, size_t cch)
{
    if (cbLines + cch > sizeof achLines)
        flushLines();
    memcpy(achLines + cbLines, pch, cch);
    cbLines += cch;
}

int fail(const char *pszWhat, const char *pszName)
{
    flushLines();
    fprintf(stderr, "piecesModel: %s %s: %s\n", pszWhat, pszName, strerror(errno));
    return 1;
}

// The piece's name in DIR.
void pieceName(char *pch, size_t cb, long long i)
{
    snprintf(pch, cb, "pie%05lld.vum", i);
}

// Copies cb bytes from fdFrom to fdTo at their offsets inside the system.
bool copyAll(int fdFrom, int fdTo, long long cb)
{
    while (cb > 0) {
        ssize_t cbMoved = copy_file_range(fdFrom, nullptr, fdTo, nullptr, (size_t)cb, 0);
        if (cbMoved < 0 && errno == EINTR)
            continue;
        if (cbMoved <= 0)
            return false;
        cb -= cbMoved;
    }
    return true;
}

int joinModel(const char *pszOut, long long cPieces, const char *pszDir)
{
    if (cPieces < 2)
        return 2;
    int fdDir = open(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return fail("cannot open", pszDir);
    struct stat st;
    if (fstatat(AT_FDCWD, pszOut, &st, 0) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return fail("cannot create", pszOut);
    }
    std::vector<struct stat> aIds((size_t)cPieces);
    long long cbWhole = 0;
    for (long long i = 1; i <= cPieces; ++i) {
        char achName[32];
        pieceName(achName, sizeof achName, i);
        if (fstatat(fdDir, achName, &aIds[(size_t)i - 1], 0) != 0)
            return fail("cannot look at", achName);
        cbWhole += aIds[(size_t)i - 1].st_size;
    }
    struct statfs sfs;
    if (statfs(".", &sfs) != 0)
        return fail("no room query for", pszOut);
    if (sfs.f_blocks != 0 && (long long)sfs.f_bavail * (long long)sfs.f_bsize < cbWhole) {
        errno = ENOSPC;
        return fail("no room for", pszOut);
    }
    int fdOut = open(pszOut, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fdOut < 0 || flock(fdOut, LOCK_EX | LOCK_NB) != 0)
        return fail("cannot create", pszOut);
    for (long long i = 1; i <= cPieces; ++i) {
        char achName[32];
        pieceName(achName, sizeof achName, i);
        char achLine[96];
        int cch = snprintf(achLine, sizeof achLine, "Reading file part %5lld\n(%s/%s)...\n\n", i, pszDir, achName);
        addLine(achLine, (size_t)cch);
        int fd = openat(fdDir, achName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        const struct stat &stWas = aIds[(size_t)i - 1];
        if (fd < 0 || fstat(fd, &st) != 0 || flock(fd, LOCK_SH | LOCK_NB) != 0)
            return fail("cannot open", achName);
        if (st.st_ino != stWas.st_ino || st.st_dev != stWas.st_dev || st.st_size != stWas.st_size) {
            errno = ESTALE;
            return fail("changed since it was measured:", achName);
        }
        if (!copyAll(fd, fdOut, st.st_size) || close(fd) != 0)
            return fail("cannot copy", achName);
    }
    if (close(fdOut) != 0)
        return fail("cannot close", pszOut);
    static const char szDone[] = "\nthe files have been joined\n";
    addLine(szDone, sizeof szDone - 1);
    flushLines();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "--join") == 0)
        return joinModel(argv[2], atoll(argv[3]), argv[4]);
    if (argc != 4) {
        fprintf(stderr, "usage: piecesModel FILE COUNT DIR | piecesModel --join OUT COUNT DIR\n");
        return 2;
    }
    long long cPieces = atoll(argv[2]);
    int fdSrc = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat stSrc;
    if (fdSrc < 0 || fstat(fdSrc, &stSrc) != 0 || flock(fdSrc, LOCK_SH | LOCK_NB) != 0)
        return fail("cannot open", argv[1]);
    long long cbWhole = stSrc.st_size;
    if (cPieces < 2 || cbWhole < cPieces)
        return 2;
    long long cbPiece = (cbWhole + cPieces - 1) / cPieces;
    cPieces = (cbWhole + cbPiece - 1) / cbPiece;
    int fdDir = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return fail("cannot open", argv[3]);
    // The looks before the job: the names there, each piece name among them
    // looked at (its identity would be compared with the source's).
    int fdList = dup(fdDir);
    DIR *pDir = fdList >= 0 ? fdopendir(fdList) : nullptr;
    if (!pDir)
        return fail("cannot read", argv[3]);
    while (struct dirent *pEnt = readdir(pDir)) {
        unsigned u = 0;
        char chEnd = 0;
        if (sscanf(pEnt->d_name, "pie%5u.vu%c", &u, &chEnd) == 2 && u >= 1 && u <= cPieces) {
            struct stat st;
            if (fstatat(fdDir, pEnt->d_name, &st, 0) == 0 && st.st_dev == stSrc.st_dev && st.st_ino == stSrc.st_ino)
                return fail("a piece is the source:", pEnt->d_name);
        }
    }
    closedir(pDir);

    std::vector<struct stat> aIds((size_t)cPieces);
    for (long long i = 1; i <= cPieces; ++i) {
        long long cb = i < cPieces ? cbPiece : cbWhole - (cPieces - 1) * cbPiece;
        char achName[32];
        pieceName(achName, sizeof achName, i);
        char achLine[96];
        int cch = snprintf(achLine, sizeof achLine, "Writing file part %5lld\r\n(%s\\%s)...\r\n\r\n", i, argv[3],
                           achName);
        addLine(achLine, (size_t)cch);
        struct statfs sfs;
        if (fstatfs(fdDir, &sfs) != 0)
            return fail("no room query for", achName);
        if (sfs.f_blocks != 0 && (long long)sfs.f_bavail * (long long)sfs.f_bsize < cb) {
            errno = ENOSPC;
            return fail("no room for", achName);
        }
        int fd = openat(fdDir, achName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            return fail("cannot create", achName);
        if (!copyAll(fdSrc, fd, cb))
            return fail("cannot copy to", achName);
        if (fstat(fd, &aIds[(size_t)i - 1]) != 0 || close(fd) != 0)
            return fail("cannot close", achName);
    }
    for (long long i = 1; i <= cPieces; ++i) {
        char achName[32];
        pieceName(achName, sizeof achName, i);
        struct stat st;
        const struct stat &stWas = aIds[(size_t)i - 1];
        if (fstatat(fdDir, achName, &st, 0) != 0 || st.st_ino != stWas.st_ino || st.st_dev != stWas.st_dev
            || st.st_size != stWas.st_size || st.st_mtim.tv_sec != stWas.st_mtim.tv_sec
            || st.st_mtim.tv_nsec != stWas.st_mtim.tv_nsec)
            return fail("changed since it was written:", achName);
    }
    static const char szDone[] = "\r\nthe file has been split\r\n";
    addLine(szDone, sizeof szDone - 1);
    flushLines();
    return 0;
}
