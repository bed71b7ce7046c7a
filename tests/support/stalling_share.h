#pragma once
// A folder that stalls like a network share that stopped answering, inside
// the test program: while a TStallingShare lives, every look at a path under
// its prefix (stat, open, opendir, realpath, ... on any thread) waits until
// Release() or the end of the object, then fails as if the path did not
// exist, or, for a share that comes back, is answered from a real folder;
// a file opened there tells fstatfs it lies on FUSE, as a share would.
// Link stalling_share.cpp into the test program to use it.
#include <string>
#include <thread>

namespace imagesaver::test {

class TStallingShare {
public:
    // Stalls paths starting with `prefix`, on every thread but the creating
    // one, which is answered at once and noted (CreatorLooked).
    explicit TStallingShare(const std::string& prefix);
    // Once released, a path under `prefix` is looked up under `answers`, a
    // real folder, in its place.
    TStallingShare(const std::string& prefix, const std::string& answers);
    ~TStallingShare();

    void Release();
    // Whether the creating thread has looked at the share, where it would
    // have waited.
    bool CreatorLooked() const;
    // How many calls wait for the share now.
    int Waiting() const;
};

}  // namespace imagesaver::test
