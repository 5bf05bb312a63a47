// The floor of the benchmark's /K rows: what hashing the bytes costs and
// nothing else.
//
//   hashFloor STREAMS FILE
//       reads FILE with 1 MiB buffers on one thread and runs STREAMS (1 or 2)
//       EVP SHA-256 digests over every buffer, each on a thread of its own,
//       as a split or join with /K hashes each byte for its piece and for
//       the whole file; prints each digest as sha256sum does ("<hex>  FILE").
//       Exit status 0, or 1 when the file cannot be read or hashed.
#include <openssl/evp.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const size_t CB_BUFFER = 1048576;
const unsigned C_BUFFERS = 8;

struct Ring {
    std::vector<unsigned char> ab = std::vector<unsigned char>(C_BUFFERS * CB_BUFFER);
    size_t acb[C_BUFFERS] = {};
    unsigned long long cRead = 0;      // buffers filled; the last one may be short
    bool fEnd = false;
    unsigned long long aDone[2] = {};  // buffers each stream has hashed
    unsigned cStreams = 1;
    std::mutex mutex;
    std::condition_variable cvRead, aCvHash[2];
};

unsigned long long slowest(const Ring &ring)
{
    unsigned long long c = ring.aDone[0];
    for (unsigned i = 1; i < ring.cStreams; ++i)
        c = ring.aDone[i] < c ? ring.aDone[i] : c;
    return c;
}

bool hashStream(Ring *pRing, unsigned iStream, unsigned char abDigest[EVP_MAX_MD_SIZE])
{
    EVP_MD_CTX *pCtx = EVP_MD_CTX_new();
    bool fOk = pCtx && EVP_DigestInit_ex(pCtx, EVP_sha256(), nullptr) == 1;
    std::unique_lock<std::mutex> lock(pRing->mutex);
    for (;;) {
        unsigned long long i = pRing->aDone[iStream];
        pRing->aCvHash[iStream].wait(lock, [pRing, i] { return pRing->cRead > i || pRing->fEnd; });
        if (pRing->cRead == i)
            break;
        size_t cb = pRing->acb[i % C_BUFFERS];
        const unsigned char *pb = pRing->ab.data() + (i % C_BUFFERS) * CB_BUFFER;
        lock.unlock();
        fOk = fOk && EVP_DigestUpdate(pCtx, pb, cb) == 1;
        lock.lock();
        ++pRing->aDone[iStream];
        pRing->cvRead.notify_one();
    }
    lock.unlock();
    unsigned cbDigest = 0;
    fOk = fOk && EVP_DigestFinal_ex(pCtx, abDigest, &cbDigest) == 1 && cbDigest == 32;
    EVP_MD_CTX_free(pCtx);
    return fOk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (argv[1][0] != '1' && argv[1][0] != '2') || argv[1][1] != '\0') {
        std::fprintf(stderr, "usage: hashFloor 1|2 FILE\n");
        return 2;
    }
    int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    Ring ring;
    ring.cStreams = argv[1][0] == '2' ? 2 : 1;
    unsigned char aabDigest[2][EVP_MAX_MD_SIZE];
    bool afOk[2] = {false, false};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < ring.cStreams; ++i)
        threads.emplace_back([&ring, &aabDigest, &afOk, i] { afOk[i] = hashStream(&ring, i, aabDigest[i]); });
    bool fRead = true;
    for (;;) {
        unsigned long long i;
        {
            std::unique_lock<std::mutex> lock(ring.mutex);
            ring.cvRead.wait(lock, [&ring] { return ring.cRead - slowest(ring) < C_BUFFERS; });
            i = ring.cRead;
        }
        unsigned char *pb = ring.ab.data() + (i % C_BUFFERS) * CB_BUFFER;
        size_t cb = 0;
        while (cb < CB_BUFFER) {
            ssize_t cbGot = read(fd, pb + cb, CB_BUFFER - cb);
            if (cbGot <= 0) {
                fRead = cbGot == 0;
                break;
            }
            cb += (size_t)cbGot;
        }
        std::lock_guard<std::mutex> lock(ring.mutex);
        if (cb > 0) {
            ring.acb[i % C_BUFFERS] = cb;
            ++ring.cRead;
        }
        if (cb < CB_BUFFER)
            ring.fEnd = true;
        for (unsigned s = 0; s < ring.cStreams; ++s)
            ring.aCvHash[s].notify_one();
        if (ring.fEnd)
            break;
    }
    for (std::thread &t : threads)
        t.join();
    close(fd);
    for (unsigned s = 0; s < ring.cStreams; ++s) {
        if (!afOk[s] || !fRead)
            return 1;
        for (unsigned i = 0; i < 32; ++i)
            std::printf("%02x", aabDigest[s][i]);
        std::printf("  %s\n", argv[2]);
    }
    return 0;
}
