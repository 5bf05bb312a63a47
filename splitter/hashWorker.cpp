// The hashing threads. The main thread queues stretches in a ring; two
// reader threads cut each stretch, in order, into chunks and make them ready:
// a copied stretch is read back into one of a few chunk buffers (from the
// page cache, where the copy just put it), a stretch in memory is taken as
// it is. The two hashing threads take every chunk in order and feed it to
// their digests: the piece digest is taken and started anew at each piece
// end, the whole file's only at the end. So each byte is read back once, and
// the reading and both digests run at the same time as the copy of the next
// stretch. The main thread waits for both digests at a piece end, which
// keeps the read-back handle of a piece alive exactly as long as it is
// needed.
#include "splitter/hashWorker.h"

#include "console/messages.h"
#include "sys/memBlocks.h"
#include "sys/posix/dosCalls.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Bytes read back at a time, and the buffers for them: small enough to be
// hashed from the processor's cache right after the read, enough of them
// that the readers keep a few chunks ahead of the slower digest.
const ULONG CB_CHUNK = 512 * 1024;
const ULONG C_CHUNKS = 8;
// Copying out of the page cache is slower than a digest: two readers.
const ULONG C_READERS = 2;
// Stretches that may wait in the ring; more make the copy wait.
const ULONG C_RING = 16;

struct Stretch {
    HFILE hf;          // read back from this handle, or
    const BYTE *pb;    // hashed from this memory
    LONGLONG ib;
    ULONG cb;
};

struct Chunk {
    ULONGLONG iReady;  // the number of the chunk once it is ready, else not
    const BYTE *pb;
    ULONG cb;          // 0 after a failed read: nothing to hash
    BOOL fLast;        // the last chunk of its stretch
};

struct Hasher {
    Sha256 *pSha;
    ULONGLONG iChunk;  // chunks taken
    ULONGLONG iNext;   // stretches done
    BOOL fHashing;     // FALSE: the chunks are passed over
    APIRET rcDigest;   // the digest refused a chunk
    std::thread thread;
};

enum { HASH_PIECE, HASH_WHOLE, C_HASHERS };

Hasher aHasher[C_HASHERS];
std::thread aReader[C_READERS];
PBYTE pbChunks = nullptr;        // C_CHUNKS buffers of CB_CHUNK
Stretch aRing[C_RING];
ULONGLONG cPushed = 0;           // stretches queued
ULONGLONG cTaken = 0;            // stretches taken to be cut into chunks
Stretch stCut;                   // the stretch being cut, and
ULONG cbCut = 0;                 // its bytes in chunks so far
Chunk aChunk[C_CHUNKS];
ULONGLONG cClaimed = 0;          // chunks given to a reader
HashFault faultRead = {NO_ERROR, FALSE};   // the first read-back failure
BOOL fStop = FALSE;
std::mutex mutexRing;
std::condition_variable cvWork;  // a stretch was queued or a chunk is ready, or stop
std::condition_variable cvDone;  // a chunk was hashed

// The main thread's own handle of the file being read back, and the handle
// it was made from; a failure to make one is kept as a fault.
HFILE hfReadBack = HFILE_NONE;
HFILE hfReadBackOf = HFILE_NONE;
HashFault faultFeed = {NO_ERROR, FALSE};

ULONGLONG slowest(ULONGLONG Hasher::*pCount)
{
    ULONGLONG i = aHasher[0].*pCount;
    for (const Hasher &h : aHasher)
        if (h.*pCount < i)
            i = h.*pCount;
    return i;
}

// A reader's next chunk: the next stretch of the stretch being cut, a
// stretch in memory whole, once its chunk buffer is free. FALSE: stop.
BOOL claimChunk(std::unique_lock<std::mutex> &lock, ULONGLONG *piChunk, Stretch *pSt, BOOL *pfLast)
{
    cvWork.wait(lock, [] { return fStop || cbCut < stCut.cb || cTaken < cPushed; });
    if (fStop)
        return FALSE;
    if (cbCut == stCut.cb) {
        stCut = aRing[cTaken % C_RING];
        ++cTaken;
        cbCut = 0;
    }
    ULONG cb = stCut.pb || stCut.cb - cbCut < CB_CHUNK ? stCut.cb - cbCut : CB_CHUNK;
    *pSt = {stCut.hf, stCut.pb ? stCut.pb + cbCut : nullptr, stCut.ib + cbCut, cb};
    cbCut += cb;
    *pfLast = cbCut == stCut.cb ? TRUE : FALSE;
    ULONGLONG iChunk = *piChunk = cClaimed++;
    cvDone.wait(lock, [iChunk] { return fStop || iChunk - slowest(&Hasher::iChunk) < C_CHUNKS; });
    return fStop ? FALSE : TRUE;
}

// Makes chunks ready: read back, or in memory already; after a failure
// nothing more is read, the digests are lost anyway.
void readLoop()
{
    std::unique_lock<std::mutex> lock(mutexRing);
    ULONGLONG iChunk;
    Stretch st;
    BOOL fLast;
    while (claimChunk(lock, &iChunk, &st, &fLast)) {
        Chunk &chunk = aChunk[iChunk % C_CHUNKS];
        chunk.fLast = fLast;
        chunk.pb = st.pb;
        chunk.cb = st.cb;
        if (!st.pb) {
            PBYTE pb = pbChunks + (iChunk % C_CHUNKS) * CB_CHUNK;
            APIRET rc = NO_ERROR;
            ULONG cbGot = 0;
            if (faultRead.rc == NO_ERROR) {
                lock.unlock();
                rc = DosReadAt(st.hf, st.ib, pb, st.cb, &cbGot);
                lock.lock();
            }
            BOOL fShort = rc == NO_ERROR && cbGot < st.cb ? TRUE : FALSE;
            if (fShort)
                rc = ERROR_READ_FAULT;
            if (rc != NO_ERROR && faultRead.rc == NO_ERROR)
                faultRead = {rc, fShort};
            chunk.pb = pb;
            chunk.cb = faultRead.rc == NO_ERROR ? cbGot : 0;
        }
        chunk.iReady = iChunk;
        cvWork.notify_all();
    }
}

void hashLoop(Hasher *pHasher)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    for (;;) {
        cvWork.wait(lock, [pHasher] {
            return fStop || (pHasher->iChunk < cClaimed && aChunk[pHasher->iChunk % C_CHUNKS].iReady == pHasher->iChunk);
        });
        if (fStop)
            return;
        Chunk chunk = aChunk[pHasher->iChunk % C_CHUNKS];
        BOOL fHash = pHasher->fHashing && pHasher->rcDigest == NO_ERROR && chunk.cb > 0;
        lock.unlock();
        if (fHash && !sha256Feed(pHasher->pSha, chunk.pb, chunk.cb))
            pHasher->rcDigest = ERROR_GEN_FAILURE;
        lock.lock();
        ++pHasher->iChunk;
        if (chunk.fLast)
            ++pHasher->iNext;
        cvDone.notify_all();
    }
}

void push(const Stretch &st)
{
    std::unique_lock<std::mutex> lock(mutexRing);
    cvDone.wait(lock, [] { return cPushed - slowest(&Hasher::iNext) < C_RING; });
    aRing[cPushed % C_RING] = st;
    ++cPushed;
    cvWork.notify_all();
}

void waitIdle()
{
    std::unique_lock<std::mutex> lock(mutexRing);
    cvDone.wait(lock, [] { return slowest(&Hasher::iNext) == cPushed; });
}

void dropReadBack()
{
    if (hfReadBack != HFILE_NONE)
        DosClose(hfReadBack);
    hfReadBack = HFILE_NONE;
    hfReadBackOf = HFILE_NONE;
}

// The first fault of the feed, the read-back and the digests: any of them
// spoils both digests, so it is handed over at the next end of either.
BOOL takeFault(HashFault *pFault)
{
    std::lock_guard<std::mutex> lock(mutexRing);
    HashFault aFault[] = {faultFeed, faultRead, {aHasher[HASH_PIECE].rcDigest, FALSE},
                          {aHasher[HASH_WHOLE].rcDigest, FALSE}};
    for (const HashFault &fault : aFault) {
        if (fault.rc != NO_ERROR) {
            *pFault = fault;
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
    cPushed = cTaken = cClaimed = 0;
    stCut = {HFILE_NONE, nullptr, 0, 0};
    cbCut = 0;
    for (Chunk &chunk : aChunk)
        chunk.iReady = ~0ULL;
    fStop = FALSE;
    faultFeed = faultRead = {NO_ERROR, FALSE};
    for (Hasher &h : aHasher) {
        h.iChunk = h.iNext = 0;
        h.fHashing = &h != &aHasher[HASH_WHOLE] || fWhole;
        h.rcDigest = NO_ERROR;
        h.pSha = sha256New();
        if (!h.pSha) {
            PCSZ pszMissing = sha256MissingLibrary();
            if (pszMissing)
                return showError(SE_STOP, SE_PLAIN, "the crypto library %s cannot be loaded for the SHA-256 sums",
                                 pszMissing);
            return showError(SE_STOP, SE_PLAIN, "the crypto library gives no SHA-256 digest");
        }
    }
    pbChunks = (PBYTE)memAlloc(C_CHUNKS * CB_CHUNK);
    if (!pbChunks)
        return FALSE;
    try {
        for (std::thread &reader : aReader)
            reader = std::thread(readLoop);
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
    cvWork.notify_all();
    cvDone.notify_all();
    for (std::thread &reader : aReader)
        if (reader.joinable())
            reader.join();
    for (Hasher &h : aHasher) {
        if (h.thread.joinable())
            h.thread.join();
        sha256Free(h.pSha);
        h.pSha = nullptr;
    }
    if (pbChunks)
        memFree(pbChunks);
    pbChunks = nullptr;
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
