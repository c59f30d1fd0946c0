/*
 * Checks which leftover temporary files may be deleted, judged by their names. A name carries its
 * owner's process id, boot and host, and isStaleTemporaryName weighs these against the
 * TemporaryOwner that asks and a predicate saying whether a process id is gone. The first four
 * tests pass made-up owners and one of the three predicates below, so their outcome does not hang
 * on the machine; the last two ask about the running process itself.
 */
#include "common/temporary_names.h"

#include <gtest/gtest.h>

#include <string>

#include "common/process_owner.h"

namespace tembrel::common {
namespace {

// In the tables below, id 200 is a dead process, 300 a live one and 100 the process that asks.
bool onlyTwoHundredIsGone(std::int64_t id) {
    return id == 200;
}
// Under this predicate no owner is dead, so a name found stale must owe it to its boot.
bool noneIsGone(std::int64_t) {
    return false;
}
// Under this predicate a name that is kept must owe it to another rule, such as an unknown host.
bool everyoneIsGone(std::int64_t) {
    return true;
}

struct Case {
    const char* name;
    bool stale;
    const char* why;
};

// What may be deleted: only a name of exactly the pattern that proves its owner gone.
TEST(StaleTemporaryName, OnlyAnExactNameWhoseOwnerIsSurelyGone) {
    const TemporaryOwner us{100, "b007-1", "ourhost"};
    // A different boot settles the matter without the predicate: 300 under b007-2 is stale
    // although 300 lives, since no process outlasts its boot. Our own id comes before that: 100
    // under b007-2 is kept.
    const Case cases[] = {
        {".tembrel-200-1-2.b007-1.ourhost.part", true, "its process is gone"},
        {".tembrel-300-1-2.b007-1.ourhost.part", false, "its process lives"},
        {".tembrel-300-1-2.b007-2.ourhost.part", true, "made in another boot"},
        {".tembrel-100-1-2.b007-2.ourhost.part", false, "ours"},
        {".tembrel-200-1-2..ourhost.part", true, "no boot: its process decides, and is gone"},
        {".tembrel-300-1-2..ourhost.part", false, "no boot: its process decides, and lives"},
        {".tembrel-200-1-2.b007-1.otherhost.part", false, "another host's"},
        {".tembrel-200-1-2.b007-1..part", false, "no host: it may be anyone's"},
        {".tembrel-200-1.b007-1.ourhost.part", false, "a number too few"},
        {".tembrel-200-1-2-3.b007-1.ourhost.part", false, "a number too many"},
        {".tembrel-200-1-x.b007-1.ourhost.part", false, "no number"},
        {".tembrel-12345678901-1-2.b007-1.ourhost.part", false, "no process id"},
        {".tembrel-200-1-2.B00T.ourhost.part", false, "no boot id"},
        {".tembrel-200-1-2.b007-1.our.host.part", false, "a dot too many"},
        {".tembrel-notes.part", false, "a user's"},
        {"song.tembrel-200-1-2.b007-1.ourhost.part", false, "a user's"},
        {".tembrel-200-1-2.b007-1.ourhost.part.mp3", false, "a user's"},
        {".codec-200-0.b007-1.ourhost", false, "the codec's pattern"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStaleTemporaryName(c.name, kWindowTemporaries, us, onlyTwoHundredIsGone),
                  c.stale)
            << c.name << ": " << c.why;
    }
    // The codec's names take two numbers and no .part ending. Each table also holds a well-formed
    // name of the other pattern with the dead id 200, which must be refused for its pattern alone.
    const Case codecCases[] = {
        {".codec-200-0.b007-1.ourhost", true, "its process is gone"},
        {".codec-300-7.b007-1.ourhost", false, "its process lives"},
        {".codec-300-7.b007-2.ourhost", true, "made in another boot"},
        {".codec-200-0-1.b007-1.ourhost", false, "a number too many"},
        {".codec-200-0.b007-1.ourhost.part", false, "a dot too many"},
        {".tembrel-200-1-2.b007-1.ourhost.part", false, "the window's pattern"},
    };
    for (const Case& c : codecCases) {
        EXPECT_EQ(isStaleTemporaryName(c.name, kCodecTemporaries, us, onlyTwoHundredIsGone),
                  c.stale)
            << c.name << ": " << c.why;
    }
}

// A process that knows no boot or no host of its own proves nothing by them.
TEST(StaleTemporaryName, WhatWeDoNotKnowOfOurselvesProvesNothing) {
    // Id 300 lives, so the other boot is the one ground for deletion, and it falls away when our
    // own boot is empty.
    const std::string otherBoot = ".tembrel-300-1-2.b007-2.ourhost.part";
    EXPECT_FALSE(isStaleTemporaryName(otherBoot, kWindowTemporaries, {100, "", "ourhost"},
                                      onlyTwoHundredIsGone));
    // Two empty hosts do not count as the same host.
    EXPECT_FALSE(isStaleTemporaryName(".tembrel-200-1-2.b007-1..part", kWindowTemporaries,
                                      {100, "b007-1", ""}, everyoneIsGone));
}

// Windows names a boot by its time in minutes, which a change of the clock moves a little: ids
// a few minutes apart are one boot, whose live owners' files are kept.
TEST(StaleTemporaryName, BootTimesAFewMinutesApartAreOneBoot) {
    const TemporaryOwner us{100, "1065000000", "ourhost"};
    EXPECT_FALSE(isStaleTemporaryName(".tembrel-300-1-2.1065000003.ourhost.part",
                                      kWindowTemporaries, us, noneIsGone));
    EXPECT_FALSE(isStaleTemporaryName(".tembrel-300-1-2.1064999997.ourhost.part",
                                      kWindowTemporaries, us, noneIsGone));
    // This boot lies 1,000,000 minutes back, nearly two years, so it is another one and the file
    // is stale though its owner's id lives.
    EXPECT_TRUE(isStaleTemporaryName(".tembrel-300-1-2.1064000000.ourhost.part", kWindowTemporaries,
                                     us, noneIsGone));
}

TEST(TemporaryName, NamesItsOwnerAsTheStaleTestReadsIt) {
    const TemporaryOwner owner{200, "b007-1", "ourhost"};
    // The largest 32-bit unsigned number must be written in full; as -1 it would add a dash and
    // break the pattern.
    EXPECT_EQ(temporaryName(kWindowTemporaries, owner, {1, 4294967295U}),
              ".tembrel-200-1-4294967295.b007-1.ourhost.part");
    EXPECT_EQ(temporaryName(kCodecTemporaries, owner, {7}), ".codec-200-7.b007-1.ourhost");
    // The asker needs an id other than 200, or the name would count as its own and be kept.
    const TemporaryOwner later{100, "b007-1", "ourhost"};
    EXPECT_TRUE(isStaleTemporaryName(temporaryName(kCodecTemporaries, owner, {7}),
                                     kCodecTemporaries, later, everyoneIsGone));
}

// This process as its names show it, read twice as two processes of one boot would: each
// keeps the other's files while it lives and may remove them once it is gone.
TEST(ThisProcess, NamesTheSameBootAndHostEachTime) {
    const TemporaryOwner first = thisProcess();
    // The next id makes this another process on the same boot and host, so the predicate decides.
    const TemporaryOwner second{first.processId + 1, thisProcess().bootId, thisProcess().host};
    EXPECT_EQ(first.processId, processId());
    EXPECT_FALSE(first.bootId.empty());
    EXPECT_FALSE(first.host.empty());
    const std::string name = temporaryName(kWindowTemporaries, first, {1, 2});
    EXPECT_FALSE(isStaleTemporaryName(name, kWindowTemporaries, second, noneIsGone)) << name;
    EXPECT_TRUE(isStaleTemporaryName(name, kWindowTemporaries, second, everyoneIsGone)) << name;
    EXPECT_FALSE(isStaleTemporaryName(name, kWindowTemporaries)) << "our own";
}

TEST(ProcessGone, NeverForOurselvesNorForAnIdNoProcessCanHold) {
    EXPECT_FALSE(processGone(processId()));
    // A wrong yes here could cost a live owner its file. 1 << 40 does not fit in 32 bits, and cut
    // to that width it would become 0.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(processGone(id)) << id;
    }
}

}  // namespace
}  // namespace tembrel::common
