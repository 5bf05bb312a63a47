// The hashing threads. The main thread queues entries in a ring: stretches
// to read back, stretches in memory, and marks (a piece's end, a read-back
// handle to close). One reader thread takes them in order, reads each
// stretch back into chunk buffers (from the page cache, where the copy just
// put it) or takes it where it is in memory, and makes the chunks ready.
// A chunk holds as many small stretches as fit, each with its piece's end
// where it has one, so that pieces of a few kilobytes make one hand-over
// for many. The two hashing threads take every chunk in order and feed it
// to their digests; the piece thread takes each piece's digest at its mark.
// So each byte is read back once, and the reading and both digests run
// beside the copy; the copy waits only for room in the ring, or for a
// buffer's stretch. Each thread has a condition of its own and is woken
// only for its work, outside the lock; a thread out of work looks for more
// for a moment before it sleeps. A sleeping reader is woken once a chunk's
// worth of bytes or of stretches is queued, or when the main thread is to
// wait: small pieces one after the other wake nobody each.
//
// While nothing is queued the threads sleep and touch no digest: a small
// stretch and a piece end are then done on the main thread, one read and two
// feeds, which costs less than waking the threads.
#include "splitter/hashWorker.h"

#include "console/messages.h"
#include "logged/memBlocks.h"
#include "sys/dosCalls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Bytes read back at a time, and the buffers for them: enough of them that
// the reader keeps a few chunks ahead of the slower digest.
const ULONG CB_CHUNK = 1048576;
const ULONG C_CHUNKS = 4;
// The stretches one chunk may hold.
const ULONG C_SEGS = 64;
// Entries that may wait in the ring; more make the copy wait. Room for the
// stretches of every chunk, so that small pieces fill them.
const ULONG C_RING = C_CHUNKS * C_SEGS;
// A stretch up to this size, met while the threads are idle, is hashed on
// the main thread: its read and two digests cost less than a hand-over.
const ULONG CB_INLINE = 4096;

struct Entry {
    HFILE hf;          // a stretch read back from this handle, or
    const BYTE *pb;    // hashed from this memory; both none: a mark
    LONGLONG ib;
    ULONG cb;
    ULONG iPiece;      // a mark: the piece that ends here, or 0
    HFILE hfClose;     // a mark: a read-back handle to close, or none
};

// A stretch within a chunk, at the end of those before it.
struct Seg {
    ULONG cb;          // 0 after a failed read: nothing to hash
    ULONG iPiece;      // a piece's end after it, or 0
};

struct Chunk {
    ULONGLONG iReady;  // the number of the chunk once it is ready, else not
    const BYTE *pb;
    ULONG cb;          // the bytes of all its stretches
    ULONG cEntries;    // the entries that end in it
    ULONG cSegs;
    Seg aSeg[C_SEGS];
};

struct Hasher {
    Sha256 *pSha;
    ULONGLONG iChunk;  // chunks taken
    ULONGLONG iNext;   // entries done
    BOOL fHashing;     // FALSE: the chunks are passed over
    APIRET rcDigest;   // the digest refused a chunk
    std::condition_variable cv;   // a chunk is ready, or stop
    BOOL fWaits;
    std::thread thread;
};

enum { HASH_PIECE, HASH_WHOLE, C_HASHERS };

Hasher aHasher[C_HASHERS];
std::thread threadReader;
PBYTE pbChunks = nullptr;        // C_CHUNKS buffers of CB_CHUNK
BYTE abInline[CB_INLINE];        // the main thread's read-back
Entry aRing[C_RING];
ULONGLONG cPushed = 0;           // entries queued
ULONGLONG cTaken = 0;            // entries the reader has taken
Chunk aChunk[C_CHUNKS];
ULONGLONG cMade = 0;             // chunks the reader has begun
HashFault faultRead = {NO_ERROR, FALSE, 0};   // the first read-back failure
ULONG iPieceRead = 1;            // the piece the reader is in
PBYTE pbDigests = nullptr;       // where the piece digests go
ULONG cDigests = 0;              // their room
ULONG cPiecesDone = 0;           // piece digests taken
BOOL fStop = FALSE;
// The counts that a thread about to sleep looks at for a moment first
// (cPushed and the chunks ready), outside the lock.
std::atomic<ULONGLONG> cPushedSeen{0}, cReadySeen{0};
// Who sleeps, so that nobody is woken for nothing.
BOOL fReaderWaitsWork = FALSE, fReaderWaitsRoom = FALSE, fMainWaits = FALSE;
// What was queued while the reader slept, not yet worth its wake-up.
ULONG cbUnwoken = 0, cUnwoken = 0;
std::mutex mutexRing;
std::condition_variable cvReader;   // an entry was queued, a chunk freed, or stop
std::condition_variable cvMain;     // an entry was done

// Read-back handles whose last stretch is read, for the main thread to
// close: every open and close of a file is made on the main thread. The
// main thread takes them at each call that queues, so at most the ring's
// entries and the few queued since wait here.
const ULONG C_TO_CLOSE = 2 * C_RING;
HFILE aToClose[C_TO_CLOSE];
ULONG cToClose = 0;
std::atomic<ULONG> cToCloseSeen{0};
// The read-back handles the main thread has made and not closed yet, and
// the most it keeps: a new one waits for the reader to be done with one.
ULONG cReadBacks = 0;
const ULONG C_READBACKS_MAX = 64;

// A handle the reader is done with, for the main thread to close.
void keepToClose(HFILE hf)
{
    aToClose[cToClose++] = hf;
    cToCloseSeen.store(cToClose, std::memory_order_release);
}

// The main thread's own handle of the file being read back, and the handle
// it was made from; a failure to make one is kept as a fault.
HFILE hfReadBack = HFILE_NONE;
HFILE hfReadBackOf = HFILE_NONE;
HashFault faultFeed = {NO_ERROR, FALSE, 0};

ULONGLONG slowest(ULONGLONG Hasher::*pCount)
{
    ULONGLONG i = aHasher[0].*pCount;
    for (const Hasher &h : aHasher)
        if (h.*pCount < i)
            i = h.*pCount;
    return i;
}

// A thread that runs out of work looks for more for a few microseconds
// before it sleeps: pieces come one after the other, and a wake-up costs
// more than the look. TRUE when count passed c meanwhile.
const auto SPIN_TIME = std::chrono::microseconds(20);

BOOL awaitBriefly(std::unique_lock<std::mutex> &lock, const std::atomic<ULONGLONG> &count, ULONGLONG c)
{
    if (count.load(std::memory_order_acquire) > c)
        return TRUE;
    lock.unlock();
    auto tEnd = std::chrono::steady_clock::now() + SPIN_TIME;
    BOOL fCame = FALSE;
    for (unsigned i = 1; !fCame; ++i) {
        fCame = count.load(std::memory_order_acquire) > c;
        if (i % 64 == 0 && std::chrono::steady_clock::now() > tEnd)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
    return fCame;
}

BOOL idle()
{
    return slowest(&Hasher::iNext) == cPushed;
}

// The piece digest taken at the end of iPiece into its place; FALSE when
// the library failed.
BOOL takePiece(Hasher *pHasher, ULONG iPiece)
{
    if (iPiece == 0 || iPiece > cDigests || pHasher->rcDigest != NO_ERROR)
        return TRUE;
    return sha256Take(pHasher->pSha, pbDigests + (iPiece - 1) * CB_SHA256);
}

// Reads cb bytes at ib of hf into pb, outside the lock; a failure is kept
// (under the lock) as one of piece iPiece. The bytes got, or 0 once any
// read-back has failed.
ULONG readBack(std::unique_lock<std::mutex> &lock, HFILE hf, LONGLONG ib, PBYTE pb, ULONG cb, ULONG iPiece)
{
    APIRET rc = NO_ERROR;
    ULONG cbGot = 0;
    if (faultRead.rc == NO_ERROR) {
        lock.unlock();
        rc = DosReadAt(hf, ib, pb, cb, &cbGot);
        lock.lock();
    }
    BOOL fShort = rc == NO_ERROR && cbGot < cb ? TRUE : FALSE;
    if (fShort)
        rc = ERROR_READ_FAULT;
    if (rc != NO_ERROR && faultRead.rc == NO_ERROR)
        faultRead = {rc, fShort, iPiece};
    return faultRead.rc == NO_ERROR ? cbGot : 0;
}

// A stretch the reader has taken for the chunk it fills.
struct Take {
    HFILE hf;
    LONGLONG ib;
    ULONG iPieceAt;    // the piece it belongs to
    HFILE hfClose;
};

// The entry the reader is in (one larger than a chunk), and how far.
Entry eAt;
ULONG cbAtDone = 0;
BOOL fAt = FALSE;

// Fills the next chunk, whose buffer is free, with the entries queued now
// (under the lock): stretches of files while they fit, or one stretch in
// memory alone, or the next part of a large entry.
void fillChunk(std::unique_lock<std::mutex> &lock, Chunk &chunk, PBYTE pbBuffer)
{
    Take aTake[C_SEGS];
    BOOL fMemoryChunk = FALSE;
    chunk.pb = pbBuffer;
    chunk.cb = chunk.cEntries = chunk.cSegs = 0;
    while (chunk.cSegs < C_SEGS) {
        if (!fAt) {
            if (cTaken == cPushed)
                break;
            eAt = aRing[cTaken % C_RING];
            ++cTaken;
            cbAtDone = 0;
            fAt = TRUE;
        }
        ULONG cbLeft = eAt.cb - cbAtDone;
        BOOL fMemory = eAt.pb != nullptr;
        if (chunk.cSegs > 0 && (fMemory || cbLeft > CB_CHUNK - chunk.cb))
            break;
        ULONG cb = fMemory || cbLeft < CB_CHUNK - chunk.cb ? cbLeft : CB_CHUNK - chunk.cb;
        BOOL fEnds = cb == cbLeft;
        Seg &seg = chunk.aSeg[chunk.cSegs];
        seg.cb = cb;
        seg.iPiece = fEnds ? eAt.iPiece : 0;
        aTake[chunk.cSegs] = {fMemory ? HFILE_NONE : eAt.hf, eAt.ib + cbAtDone, iPieceRead,
                              fEnds ? eAt.hfClose : HFILE_NONE};
        if (fMemory) {
            chunk.pb = eAt.pb + cbAtDone;
            fMemoryChunk = TRUE;
        }
        ++chunk.cSegs;
        chunk.cb += cb;
        cbAtDone += cb;
        fAt = !fEnds;
        if (fEnds) {
            ++chunk.cEntries;
            if (seg.iPiece != 0)
                ++iPieceRead;
        }
        if (!fEnds || fMemory)
            break;
    }
    // Each stretch read back in its place; every one after a failure is
    // passed over.
    PBYTE pb = pbBuffer;
    for (ULONG i = 0; i < chunk.cSegs; ++i) {
        Seg &seg = chunk.aSeg[i];
        if (aTake[i].hf != HFILE_NONE && seg.cb > 0) {
            ULONG cbGot = readBack(lock, aTake[i].hf, aTake[i].ib, pb, seg.cb, aTake[i].iPieceAt);
            pb += seg.cb;
            if (cbGot != seg.cb)
                seg.cb = 0;
        }
        // Every stretch of that handle is read: the queue is in order.
        if (aTake[i].hfClose != HFILE_NONE)
            keepToClose(aTake[i].hfClose);
    }
    if (faultRead.rc != NO_ERROR && !fMemoryChunk) {
        chunk.cb = 0;
        for (ULONG i = 0; i < chunk.cSegs; ++i)
            chunk.aSeg[i].cb = 0;
    }
}

void readLoop()
{
    std::unique_lock<std::mutex> lock(mutexRing);
    for (;;) {
        if (!fAt && cTaken == cPushed)
            awaitBriefly(lock, cPushedSeen, cTaken);
        fReaderWaitsWork = TRUE;
        cvReader.wait(lock, [] { return fStop || fAt || cTaken < cPushed; });
        fReaderWaitsWork = FALSE;
        // The next chunk's buffer, once both threads are done with it.
        ULONGLONG iChunk = cMade;
        fReaderWaitsRoom = TRUE;
        cvReader.wait(lock, [iChunk] { return fStop || iChunk - slowest(&Hasher::iChunk) < C_CHUNKS; });
        fReaderWaitsRoom = FALSE;
        if (fStop) {
            if (fAt && eAt.hfClose != HFILE_NONE)
                keepToClose(eAt.hfClose);
            fAt = FALSE;
            return;
        }
        ++cMade;
        Chunk &chunk = aChunk[iChunk % C_CHUNKS];
        fillChunk(lock, chunk, pbChunks + (iChunk % C_CHUNKS) * CB_CHUNK);
        chunk.iReady = iChunk;
        cReadySeen.store(iChunk + 1, std::memory_order_release);
        // Woken outside the lock, a thread does not wait for it at once.
        BOOL afWake[C_HASHERS];
        for (int i = 0; i < C_HASHERS; ++i)
            afWake[i] = aHasher[i].fWaits;
        lock.unlock();
        for (int i = 0; i < C_HASHERS; ++i)
            if (afWake[i])
                aHasher[i].cv.notify_one();
        lock.lock();
    }
}

// Feeds the chunk to the hasher's digest, outside the lock; the piece
// thread takes each piece's digest at its mark. The last piece ended in
// it, or 0; FALSE in *pfFailed when the library failed.
ULONG hashChunk(Hasher *pHasher, const Chunk &chunk, BOOL *pfFailed)
{
    BOOL fHash = pHasher->fHashing && pHasher->rcDigest == NO_ERROR;
    if (pHasher != &aHasher[HASH_PIECE]) {
        if (fHash && chunk.cb > 0 && !sha256Feed(pHasher->pSha, chunk.pb, chunk.cb))
            *pfFailed = TRUE;
        return 0;
    }
    ULONG iPiece = 0;
    const BYTE *pb = chunk.pb;
    for (ULONG i = 0; i < chunk.cSegs && !*pfFailed; ++i) {
        const Seg &seg = chunk.aSeg[i];
        if (fHash && seg.cb > 0 && !sha256Feed(pHasher->pSha, pb, seg.cb))
            *pfFailed = TRUE;
        pb += seg.cb;
        if (seg.iPiece != 0) {
            if (!*pfFailed && !takePiece(pHasher, seg.iPiece))
                *pfFailed = TRUE;
            iPiece = seg.iPiece;
        }
    }
    return iPiece;
}

void hashLoop(Hasher *pHasher)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    for (;;) {
        if (!(pHasher->iChunk < cMade && aChunk[pHasher->iChunk % C_CHUNKS].iReady == pHasher->iChunk))
            awaitBriefly(lock, cReadySeen, pHasher->iChunk);
        pHasher->fWaits = TRUE;
        pHasher->cv.wait(lock, [pHasher] {
            return fStop || (pHasher->iChunk < cMade && aChunk[pHasher->iChunk % C_CHUNKS].iReady == pHasher->iChunk);
        });
        pHasher->fWaits = FALSE;
        if (fStop)
            return;
        // The reader does not touch the chunk until both are past it.
        const Chunk &chunk = aChunk[pHasher->iChunk % C_CHUNKS];
        BOOL fFailed = FALSE;
        lock.unlock();
        ULONG iPiece = hashChunk(pHasher, chunk, &fFailed);
        lock.lock();
        if (fFailed)
            pHasher->rcDigest = ERROR_GEN_FAILURE;
        if (iPiece != 0)
            cPiecesDone = iPiece;
        ++pHasher->iChunk;
        BOOL fWakeReader = fReaderWaitsRoom;
        BOOL fWakeMain = FALSE;
        if (chunk.cEntries > 0) {
            pHasher->iNext += chunk.cEntries;
            fWakeMain = fMainWaits;
        }
        if (fWakeReader || fWakeMain) {
            lock.unlock();
            if (fWakeReader)
                cvReader.notify_one();
            if (fWakeMain)
                cvMain.notify_one();
            lock.lock();
        }
    }
}

// Wakes a sleeping reader for what is queued (under the lock, the lock
// given up meanwhile) where fNow or enough is queued to be worth it.
void wakeReader(std::unique_lock<std::mutex> &lock, BOOL fNow)
{
    if (!fReaderWaitsWork || cTaken == cPushed) {
        cbUnwoken = cUnwoken = 0;
        return;
    }
    if (!fNow && cbUnwoken < CB_CHUNK && cUnwoken < C_SEGS / 2)
        return;
    cbUnwoken = cUnwoken = 0;
    lock.unlock();
    cvReader.notify_one();
    lock.lock();
}

// Waits (under the lock) until pred holds, the reader woken first.
template <typename Pred>
void waitMain(std::unique_lock<std::mutex> &lock, Pred pred)
{
    if (pred())
        return;
    wakeReader(lock, TRUE);
    fMainWaits = TRUE;
    cvMain.wait(lock, pred);
    fMainWaits = FALSE;
}

void push(const Entry &e)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    waitMain(lock, [] { return cPushed - slowest(&Hasher::iNext) < C_RING; });
    aRing[cPushed % C_RING] = e;
    ++cPushed;
    cPushedSeen.store(cPushed, std::memory_order_release);
    cbUnwoken += e.cb;
    ++cUnwoken;
    wakeReader(lock, FALSE);
}

void waitIdle()
{
    std::unique_lock<std::mutex> lock(mutexRing);
    waitMain(lock, [] { return idle(); });
}

BOOL isIdle()
{
    std::lock_guard<std::mutex> lock(mutexRing);
    return idle();
}

// Closes the read-back handles the reader is done with.
void closeDone()
{
    if (cToCloseSeen.load(std::memory_order_acquire) == 0)
        return;
    HFILE ahf[C_TO_CLOSE];
    ULONG c;
    {
        std::lock_guard<std::mutex> lock(mutexRing);
        c = cToClose;
        for (ULONG i = 0; i < c; ++i)
            ahf[i] = aToClose[i];
        cToClose = 0;
        cToCloseSeen.store(0, std::memory_order_relaxed);
    }
    for (ULONG i = 0; i < c; ++i)
        DosClose(ahf[i]);
    cReadBacks -= c;
}

// The main thread's read-back handle handed to the reader, to be closed
// after the stretches queued before.
void passReadBack()
{
    if (hfReadBack != HFILE_NONE)
        push({HFILE_NONE, nullptr, 0, 0, 0, hfReadBack});
    hfReadBack = HFILE_NONE;
    hfReadBackOf = HFILE_NONE;
}

// Feeds cb bytes at pb to both digests on the main thread; the threads are
// idle and touch neither.
void feedHere(const BYTE *pb, ULONG cb)
{
    for (Hasher &h : aHasher)
        if (h.fHashing && h.rcDigest == NO_ERROR && !sha256Feed(h.pSha, pb, cb))
            h.rcDigest = ERROR_GEN_FAILURE;
}

} // namespace

BOOL hashStart(BOOL fWhole, PBYTE pbPieceDigests, ULONG cPieces)
{
    cPushed = cTaken = cMade = 0;
    cToClose = 0;
    cToCloseSeen.store(0);
    cReadBacks = 0;
    cbUnwoken = cUnwoken = 0;
    fAt = FALSE;
    cbAtDone = 0;
    fReaderWaitsWork = fReaderWaitsRoom = fMainWaits = FALSE;
    cPushedSeen.store(0);
    cReadySeen.store(0);
    for (Chunk &chunk : aChunk)
        chunk.iReady = ~0ULL;
    fStop = FALSE;
    faultFeed = faultRead = {NO_ERROR, FALSE, 0};
    iPieceRead = 1;
    pbDigests = pbPieceDigests;
    cDigests = cPieces;
    cPiecesDone = 0;
    for (Hasher &h : aHasher) {
        h.iChunk = h.iNext = 0;
        h.fWaits = FALSE;
        h.fHashing = &h != &aHasher[HASH_WHOLE] || fWhole;
        h.rcDigest = NO_ERROR;
        h.pSha = sha256New();
        if (!h.pSha)
            return showError(SE_STOP, SE_PLAIN, "the crypto library gives no SHA-256 digest");
    }
    pbChunks = (PBYTE)memAlloc(C_CHUNKS * CB_CHUNK);
    if (!pbChunks)
        return FALSE;
    try {
        threadReader = std::thread(readLoop);
        for (Hasher &h : aHasher)
            h.thread = std::thread(hashLoop, &h);
    } catch (const std::system_error &) {
        return showError(SE_STOP, SE_PLAIN, "no thread can be started to compute the SHA-256 sums");
    }
    return TRUE;
}

void hashStop()
{
    {
        std::lock_guard<std::mutex> lock(mutexRing);
        fStop = TRUE;
    }
    cvReader.notify_all();
    for (Hasher &h : aHasher)
        h.cv.notify_all();
    if (threadReader.joinable())
        threadReader.join();
    for (Hasher &h : aHasher) {
        if (h.thread.joinable())
            h.thread.join();
        sha256Free(h.pSha);
        h.pSha = nullptr;
    }
    // The handles the reader is done with, and those of the marks it did
    // not reach.
    closeDone();
    for (; cTaken < cPushed; ++cTaken)
        if (aRing[cTaken % C_RING].hfClose != HFILE_NONE)
            DosClose(aRing[cTaken % C_RING].hfClose);
    cReadBacks = 0;
    cPushed = cTaken = 0;
    for (Hasher &h : aHasher)
        h.iChunk = h.iNext = 0;
    if (pbChunks)
        memFree(pbChunks);
    pbChunks = nullptr;
    if (hfReadBack != HFILE_NONE)
        DosClose(hfReadBack);
    hfReadBack = hfReadBackOf = HFILE_NONE;
    pbDigests = nullptr;
    cDigests = 0;
}

void hashFeedFile(HFILE hf, LONGLONG ib, ULONG cb)
{
    if (cb == 0 || faultFeed.rc != NO_ERROR)
        return;
    if (cb <= CB_INLINE && isIdle()) {
        std::unique_lock<std::mutex> lock(mutexRing);
        ULONG cbGot = readBack(lock, hf, ib, abInline, cb, iPieceRead);
        lock.unlock();
        if (cbGot == cb)
            feedHere(abInline, cb);
        return;
    }
    closeDone();
    if (hf != hfReadBackOf || hfReadBack == HFILE_NONE) {
        passReadBack();
        if (cReadBacks >= C_READBACKS_MAX) {
            {
                std::unique_lock<std::mutex> lock(mutexRing);
                waitMain(lock, [] { return cToClose > 0 || idle(); });
            }
            closeDone();
        }
        APIRET rc = DosDupHandle(hf, &hfReadBack);
        if (rc != NO_ERROR) {
            faultFeed = {rc, FALSE, 0};
            hfReadBack = HFILE_NONE;
            return;
        }
        ++cReadBacks;
        hfReadBackOf = hf;
    }
    push({hfReadBack, nullptr, ib, cb, 0, HFILE_NONE});
}

void hashFeedBuffer(const BYTE *pb, ULONG cb)
{
    if (cb == 0)
        return;
    if (cb <= CB_INLINE && isIdle()) {
        feedHere(pb, cb);
        return;
    }
    push({HFILE_NONE, pb, 0, cb, 0, HFILE_NONE});
    waitIdle();
}

void hashPieceEnd(ULONG iPiece, BOOL fFileDone)
{
    closeDone();
    if (isIdle()) {
        if (!takePiece(&aHasher[HASH_PIECE], iPiece))
            aHasher[HASH_PIECE].rcDigest = ERROR_GEN_FAILURE;
        {
            std::lock_guard<std::mutex> lock(mutexRing);
            cPiecesDone = iPiece;
            ++iPieceRead;
        }
        if (fFileDone && hfReadBack != HFILE_NONE) {
            DosClose(hfReadBack);
            --cReadBacks;
            hfReadBack = hfReadBackOf = HFILE_NONE;
        }
        return;
    }
    HFILE hfClose = fFileDone ? hfReadBack : HFILE_NONE;
    if (fFileDone)
        hfReadBack = hfReadBackOf = HFILE_NONE;
    {
        // The mark goes with the last entry while the reader has not taken
        // it: one entry, one wake-up, for a piece of one stretch.
        std::lock_guard<std::mutex> lock(mutexRing);
        Entry &eLast = aRing[(cPushed - 1) % C_RING];
        if (cTaken < cPushed && eLast.iPiece == 0 && eLast.hfClose == HFILE_NONE) {
            eLast.iPiece = iPiece;
            eLast.hfClose = hfClose;
            return;
        }
    }
    push({HFILE_NONE, nullptr, 0, 0, iPiece, hfClose});
}

ULONG hashPiecesDone(BOOL fWait)
{
    if (fWait)
        waitIdle();
    closeDone();
    std::lock_guard<std::mutex> lock(mutexRing);
    return cPiecesDone;
}

BOOL hashFaultless(HashFault *pFault)
{
    std::lock_guard<std::mutex> lock(mutexRing);
    HashFault aFault[] = {faultFeed, faultRead, {aHasher[HASH_PIECE].rcDigest, FALSE, 0},
                          {aHasher[HASH_WHOLE].rcDigest, FALSE, 0}};
    for (const HashFault &fault : aFault) {
        if (fault.rc != NO_ERROR) {
            *pFault = fault;
            return FALSE;
        }
    }
    *pFault = {NO_ERROR, FALSE, 0};
    return TRUE;
}

BOOL hashWholeEnd(BYTE abDigest[CB_SHA256], HashFault *pFault)
{
    waitIdle();
    closeDone();
    if (!hashFaultless(pFault))
        return FALSE;
    if (sha256Take(aHasher[HASH_WHOLE].pSha, abDigest))
        return TRUE;
    *pFault = {ERROR_GEN_FAILURE, FALSE, 0};
    return FALSE;
}
