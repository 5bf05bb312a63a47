// One read of a directory in place of a look at each name of a numbered set
// of files in it: a name that the read did not find is known not to exist
// (as a look at it would have found), and only the names found are looked at.
#pragma once

#include "sys/dosCalls.h"

struct NameListing {
    BOOL fListed;                // the directory was read whole
    char achDir[CCHMAXPATH];     // its path as the names carry it ("" for none)
    ULONG cchDir;                // the length of that path with its separator
    FILEID idDir;                // its identity
    ULONGLONG *aullHashes;       // a hash of every name in it, sorted
    ULONG cHashes;
    ULONG cMax;                  // room in aullHashes
};

// Reads the directory of pszMember, a name of a set of cMembers files, where
// that is cheaper than a look at each: a set of at least a few, in a
// directory of not many more names than the set has. Otherwise, or where the
// directory cannot be read, the listing stays empty and tells nothing.
void listNamesBeside(NameListing *pListing, PCSZ pszMember, ULONG cMembers);

// TRUE where pszName lies in the listed directory and no name there is its
// last part, which *ppszLeaf then points to.
BOOL nameSurelyAbsent(const NameListing *pListing, PCSZ pszName, PCSZ *ppszLeaf);

void releaseNameListing(NameListing *pListing);
