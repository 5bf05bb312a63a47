// The test double of the base services. While a SysDouble lives, every call
// that goes through the table (sys/sysTable.h) still reaches the real
// service, unless the test has armed a fault for it: a chosen return code, a
// short count, or chosen free space. Destroying it puts the real services back.
//
//   SysDouble sys;
//   sys.failCall(SC_WRITE, ERROR_DISK_FULL, 2);   // the 2nd write fails with 112
//   sys.failOpenOf("pie00002.vum", 5);            // that open is refused
//   sys.shortCount(SC_READ, 10, 1);               // the 1st read gives at most 10 bytes
//   sys.setFreeSpace({1 << 20, 0}, 512);          // 1st query 1 MiB free, later ones 0
//   sys.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 0);  // no in-system copy at all
//   sys.failCall(SC_PUTMESSAGE, ERROR_WRITE_FAULT, 2);  // the 2nd message is lost
//
// Every service of the list sys/sysCallList.h has its tag and a
// counting wrapper without anything to write; the services with faults of
// their own (counts, free space, names) have wrappers written out.
//
// Reads at an offset (SC_READAT) may come from a second thread; they are
// counted and failed under a lock of their own.
#pragma once

#include "sys/sysTable.h"

#include <functional>
#include <string>
#include <vector>

// One tag a service of the table, SC_OPEN for DosOpenL and so on.
enum SysCall {
#define SYS_CALL(name, tag, params, args) SC_##tag,
#include "sys/sysCallList.h"
#undef SYS_CALL
    SC_COUNT
};

class SysDouble {
public:
    SysDouble();
    ~SysDouble();
    SysDouble(const SysDouble &) = delete;
    SysDouble &operator=(const SysDouble &) = delete;

    // The nth call of that kind (counted from 1 since the double was made)
    // fails with rcFail and does nothing; nth 0 makes every such call fail.
    // A copy (SC_COPYRANGE) failed with ERROR_DISK_FULL, the write side's
    // code, tells in *pcbRead the bytes a read would have given, as the
    // real service does; with ERROR_NOT_SUPPORTED the caller falls back.
    void failCall(SysCall call, APIRET rcFail, unsigned nth = 1);

    // Every open of a path whose text ends with nameEnd fails with rcFail.
    void failOpenOf(const std::string &nameEnd, APIRET rcFail);

    // The nth read or write (SC_READ, SC_WRITE, SC_READAT; nth 0: every one) moves at
    // most cbMax bytes and still returns 0: a short count. A copy
    // (SC_COPYRANGE) moves at most cbMax bytes too; where the source had
    // more, that is a short write (*pcbWritten below *pcbRead).
    void shortCount(SysCall call, ULONG cbMax, unsigned nth = 1);

    // DosQueryFSInfo reports these free bytes, one value a query; the last
    // value stands for every later query (a query failed with failCall uses
    // none). Sector size cbSector, 1 sector a unit.
    void setFreeSpace(const std::vector<unsigned long long> &cbFree, USHORT cbSector = 512);

    // DosQuerySysInfo reports this value for every index (memory limits).
    void setSysInfo(ULONG ulValue);

    // Calls of that kind made so far, and the paths DosQueryFSInfo was asked about.
    unsigned calls(SysCall call) const;
    std::vector<std::string> fsInfoPaths;   // a null path is recorded as ""

    // The flags of every DosAllocMem call, in order.
    std::vector<ULONG> allocFlags;

    // The bytes every DosCopyRange call asked for, in order.
    std::vector<ULONG> copyAsks;

    // Every call, in order (faulted ones too).
    std::vector<SysCall> journal;

    // fn runs at every call of that kind, before the call (and its fault).
    void onCall(SysCall call, std::function<void()> fn);

    // When set, told the name of every open before it is made.
    std::function<void(const char *pszName)> onOpen;
};

// Puts fn in place of one service, named as in the list, until the double
// dies; fn is not counted and no fault armed for the service applies:
//   SysDouble sys;
//   SYS_REPLACE(QueryFullName, [](PCSZ, PCH, ULONG) -> APIRET { return 5; });
#define SYS_REPLACE(name, fn) (sysTable.pfn##name = (fn))
