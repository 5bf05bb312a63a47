// The hashing threads. The main thread queues stretches in a ring; each of
// the two threads takes every stretch in order and feeds it to its digest:
// the piece thread's digest is taken and started anew at each piece end,
// the whole thread's only at the end. Both read a copied stretch back on
// their own, so neither waits for the other; the main thread waits for both
// at a piece end, which keeps the read-back handle of a piece alive exactly
// as long as it is needed.
#include "splitter/hashWorker.h"

#include "console/messages.h"
#include "sys/memBlocks.h"
#include "sys/posix/dosCalls.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Bytes a thread reads back at a time: small enough to be hashed from the
// processor's cache right after the read.
const ULONG CB_CHUNK = 256 * 1024;
// Stretches that may wait in the ring; more make the copy wait.
const ULONG C_RING = 16;

struct Stretch {
    HFILE hf;          // read back from this handle, or
    const BYTE *pb;    // hashed from this memory
    LONGLONG ib;
    ULONG cb;
};

struct Hasher {
    Sha256 *pSha;
    PBYTE pbChunk;
    ULONGLONG iNext;   // stretches taken from the ring
    BOOL fHashing;     // FALSE: the stretches are passed over
    HashFault fault;   // written by the thread, read at the ends
    std::thread thread;
};

enum { HASH_PIECE, HASH_WHOLE, C_HASHERS };

Hasher aHasher[C_HASHERS];
Stretch aRing[C_RING];
ULONGLONG cPushed = 0;
BOOL fStop = FALSE;
std::mutex mutexRing;
std::condition_variable cvWork;   // a stretch was queued, or stop
std::condition_variable cvDone;   // a stretch was hashed

// The main thread's own handle of the file being read back, and the handle
// it was made from; a failure to make one is kept as a fault.
HFILE hfReadBack = HFILE_NONE;
HFILE hfReadBackOf = HFILE_NONE;
HashFault faultFeed = {NO_ERROR, FALSE};

void hashStretch(Hasher *pHasher, const Stretch &st)
{
    if (st.pb) {
        if (!sha256Feed(pHasher->pSha, st.pb, st.cb))
            pHasher->fault.rc = ERROR_GEN_FAILURE;
        return;
    }
    for (ULONG cbDone = 0; cbDone < st.cb;) {
        ULONG cbAsk = st.cb - cbDone < CB_CHUNK ? st.cb - cbDone : CB_CHUNK;
        ULONG cbGot = 0;
        APIRET rc = DosReadAt(st.hf, st.ib + cbDone, pHasher->pbChunk, cbAsk, &cbGot);
        if (rc == NO_ERROR && cbGot < cbAsk) {
            pHasher->fault.fShort = TRUE;
            rc = ERROR_READ_FAULT;
        }
        if (rc == NO_ERROR && !sha256Feed(pHasher->pSha, pHasher->pbChunk, cbGot))
            rc = ERROR_GEN_FAILURE;
        if (rc != NO_ERROR) {
            pHasher->fault.rc = rc;
            return;
        }
        cbDone += cbGot;
    }
}

void hashLoop(Hasher *pHasher)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    for (;;) {
        cvWork.wait(lock, [pHasher] { return fStop || pHasher->iNext < cPushed; });
        if (fStop)
            return;
        Stretch st = aRing[pHasher->iNext % C_RING];
        // After a failure the rest is passed over: the digest is lost anyway.
        BOOL fHash = pHasher->fHashing && pHasher->fault.rc == NO_ERROR;
        lock.unlock();
        if (fHash)
            hashStretch(pHasher, st);
        lock.lock();
        ++pHasher->iNext;
        cvDone.notify_all();
    }
}

ULONGLONG slowestNext()
{
    ULONGLONG i = aHasher[0].iNext;
    for (const Hasher &h : aHasher)
        if (h.iNext < i)
            i = h.iNext;
    return i;
}

void push(const Stretch &st)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    cvDone.wait(lock, [] { return cPushed - slowestNext() < C_RING; });
    aRing[cPushed % C_RING] = st;
    ++cPushed;
    cvWork.notify_all();
}

void waitIdle()
{
    std::unique_lock<std::mutex> lock(mutexRing);
    cvDone.wait(lock, [] { return slowestNext() == cPushed; });
}

void dropReadBack()
{
    if (hfReadBack != HFILE_NONE)
        DosClose(hfReadBack);
    hfReadBack = HFILE_NONE;
    hfReadBackOf = HFILE_NONE;
}

// The first fault of the feed and of the threads: any of them spoils both
// digests, so it is handed over at the next end of either.
BOOL takeFault(HashFault *pFault)
{
    const HashFault *apFault[] = {&faultFeed, &aHasher[HASH_PIECE].fault, &aHasher[HASH_WHOLE].fault};
    for (const HashFault *p : apFault) {
        if (p->rc != NO_ERROR) {
            *pFault = *p;
            return FALSE;
        }
    }
    *pFault = {NO_ERROR, FALSE};
    return TRUE;
}

BOOL takeDigest(Hasher *pHasher, BYTE abDigest[CB_SHA256], HashFault *pFault)
{
    waitIdle();
    if (!takeFault(pFault))
        return FALSE;
    if (sha256Take(pHasher->pSha, abDigest))
        return TRUE;
    *pFault = {ERROR_GEN_FAILURE, FALSE};
    return FALSE;
}

} // namespace

BOOL hashStart(BOOL fWhole)
{
    for (Hasher &h : aHasher) {
        h.iNext = 0;
        h.fHashing = &h != &aHasher[HASH_WHOLE] || fWhole;
        h.fault = {NO_ERROR, FALSE};
        h.pbChunk = (PBYTE)memAlloc(CB_CHUNK);
        if (!h.pbChunk)
            return FALSE;
        h.pSha = sha256New();
        if (!h.pSha)
            return showError(SE_STOP, SE_PLAIN, "the crypto library gives no SHA-256 digest");
    }
    cPushed = 0;
    fStop = FALSE;
    faultFeed = {NO_ERROR, FALSE};
    for (Hasher &h : aHasher) {
        try {
            h.thread = std::thread(hashLoop, &h);
        } catch (const std::system_error &) {
            return showError(SE_STOP, SE_PLAIN, "no thread can be started to compute the SHA-256 sums");
        }
    }
    return TRUE;
}

void hashStop()
{
    {
        std::lock_guard<std::mutex> lock(mutexRing);
        fStop = TRUE;
    }
    cvWork.notify_all();
    for (Hasher &h : aHasher) {
        if (h.thread.joinable())
            h.thread.join();
        sha256Free(h.pSha);
        h.pSha = nullptr;
        if (h.pbChunk)
            memFree(h.pbChunk);
        h.pbChunk = nullptr;
    }
    dropReadBack();
}

void hashFeedFile(HFILE hf, LONGLONG ib, ULONG cb)
{
    if (cb == 0 || faultFeed.rc != NO_ERROR)
        return;
    if (hf != hfReadBackOf) {
        waitIdle();   // nothing queued may still need the old handle
        dropReadBack();
        APIRET rc = DosDupHandle(hf, &hfReadBack);
        if (rc != NO_ERROR) {
            faultFeed.rc = rc;
            hfReadBack = HFILE_NONE;
            return;
        }
        hfReadBackOf = hf;
    }
    push({hfReadBack, nullptr, ib, cb});
}

void hashFeedBuffer(const BYTE *pb, ULONG cb)
{
    if (cb == 0)
        return;
    push({HFILE_NONE, pb, 0, cb});
    waitIdle();
}

BOOL hashPieceEnd(BYTE abDigest[CB_SHA256], HashFault *pFault)
{
    BOOL fDone = takeDigest(&aHasher[HASH_PIECE], abDigest, pFault);
    // A piece's handle may be closed now, and its number given to the next.
    dropReadBack();
    return fDone;
}

BOOL hashWholeEnd(BYTE abDigest[CB_SHA256], HashFault *pFault)
{
    return takeDigest(&aHasher[HASH_WHOLE], abDigest, pFault);
}
