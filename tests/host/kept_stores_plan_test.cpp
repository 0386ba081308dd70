// When the kept stores are written: a burst of changes is one write, nothing
// is written over a file this run could not read or while keeping is off or
// the library is gone, a failing write is said once and tried again while
// the host runs, and the last write at exit tries a few times at once; a
// file that holds cleared texts is emptied or removed, marked meanwhile so
// that no start reads it, and the user hears when it is not done.
#include "host/kept_stores_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A run attached to the library with keeping on, whose file was read.
KeptStoresPlan Writing() {
  KeptStoresPlan plan(true);
  plan.Attached(true);
  plan.Reading();
  plan.Loaded(true);
  return plan;
}

TEST(KeptStoresPlan, ABurstOfChangesIsOneScheduledWrite) {
  KeptStoresPlan plan = Writing();
  ASSERT_TRUE(plan.WantsSchedule());
  plan.Scheduled(true);
  // The second change of a store into a buffer finds the write scheduled.
  EXPECT_FALSE(plan.WantsSchedule());
  EXPECT_TRUE(plan.Unschedule());
  EXPECT_FALSE(plan.Unschedule());
  EXPECT_TRUE(plan.WantsSchedule());
  // A timer the system refused leaves the next change free to try again.
  plan.Scheduled(false);
  EXPECT_TRUE(plan.WantsSchedule());
}

TEST(KeptStoresPlan, NothingIsWrittenUnlessTheFileMayBeReplaced) {
  const struct {
    const char* name;
    bool remember, attached, read, fileReadable;
    bool writes;
  } rows[] = {
      {"kept, attached, file read", true, true, true, true, true},
      {"keeping off", false, true, true, true, false},
      {"not attached", true, false, true, true, false},
      {"file not read yet", true, true, false, true, false},
      {"file unreadable and left alone", true, true, true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KeptStoresPlan plan(row.remember);
    plan.Attached(row.attached);
    plan.Reading();
    if (row.read) plan.Loaded(row.fileReadable);
    EXPECT_EQ(plan.MayWrite(), row.writes);
    // A change schedules a write whenever the file may be replaced, even
    // before the library is there; the write itself waits for it.
    EXPECT_EQ(plan.WantsSchedule(), row.remember && row.read && row.fileReadable);
  }
}

TEST(KeptStoresPlan, AFailingWriteIsSaidOnceAndTriedAgainUntilItSucceeds) {
  KeptStoresPlan plan = Writing();
  EXPECT_EQ(plan.tries(), 1);
  const struct {
    bool ok;
    bool sayFailed, sayRecovered;
    unsigned retryMs;
  } steps[] = {
      {true, false, false, 0},               // all well: nothing to say
      {false, true, false, SAVE_RETRY_MS},   // the first failure is said
      {false, false, false, SAVE_RETRY_MS},  // later ones are not, but tried again
      {true, false, true, 0},                // the success after them is said
      {true, false, false, 0},
      {false, true, false, SAVE_RETRY_MS},  // a new run of failures is said again
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("write " + std::to_string(++n));
    const KeptStoresPlan::AfterWrite after = plan.Written(step.ok);
    EXPECT_EQ(after.sayFailed, step.sayFailed);
    EXPECT_EQ(after.sayRecovered, step.sayRecovered);
    EXPECT_EQ(after.retryMs, step.retryMs);
  }
}

TEST(KeptStoresPlan, AtExitTheWriteTriesAtOnceAndNeverLater) {
  KeptStoresPlan plan = Writing();
  EXPECT_EQ(plan.Written(false).retryMs, SAVE_RETRY_MS);
  plan.Closing();
  EXPECT_EQ(plan.tries(), EXIT_SAVE_TRIES);
  const KeptStoresPlan::AfterWrite after = plan.Written(false);
  EXPECT_EQ(after.retryMs, 0u);
  // Already said while the host ran.
  EXPECT_FALSE(after.sayFailed);
}

TEST(KeptStoresPlan, KeepingOffStopsTheWritesAndOnResumesThemUnlessTheFileWasLeftAlone) {
  KeptStoresPlan plan = Writing();
  plan.Scheduled(true);
  EXPECT_TRUE(plan.KeepingOff());  // the scheduled write is cancelled
  EXPECT_FALSE(plan.MayWrite());
  EXPECT_FALSE(plan.WantsSchedule());
  EXPECT_FALSE(plan.KeepingOff());
  plan.KeepingOn(false);
  EXPECT_TRUE(plan.remember());
  EXPECT_TRUE(plan.MayWrite());

  const struct {
    const char* name;
    bool fileAbsent, writes;
  } rows[] = {
      {"the unread file is still there", false, false},
      {"the unread file is gone", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KeptStoresPlan refused(true);
    refused.Attached(true);
    refused.Reading();
    refused.Loaded(false);
    refused.KeepingOff();
    refused.KeepingOn(row.fileAbsent);
    EXPECT_EQ(refused.MayWrite(), row.writes);
    // Refused once, refused until the file goes.
    refused.KeepingOff();
    refused.KeepingOn(false);
    EXPECT_EQ(refused.MayWrite(), row.writes);
  }
}

// One wipe, step by step: what a write (or removal) that fails or succeeds
// asks for, and what the marker's fate changes.
struct WipeStep {
  const char* name;
  bool ok;        // the write or removal
  int markerPut;  // -1: not asked; 0: its write failed; 1: written
  bool putMarker, takeMarker, sayWaiting, sayDone, sayAgain;
  bool wiping, warnAtExit;
};

void Walk(KeptStoresPlan& plan, const std::vector<WipeStep>& steps) {
  for (const WipeStep& step : steps) {
    SCOPED_TRACE(step.name);
    const KeptStoresPlan::AfterWrite after = plan.Written(step.ok);
    EXPECT_EQ(after.putMarker, step.putMarker);
    EXPECT_EQ(after.takeMarker, step.takeMarker);
    EXPECT_EQ(after.sayWipeWaiting, step.sayWaiting);
    EXPECT_EQ(after.sayWipeDone, step.sayDone);
    if (step.markerPut >= 0) EXPECT_EQ(plan.MarkerPut(step.markerPut == 1), step.sayAgain);
    EXPECT_EQ(plan.wiping(), step.wiping);
    EXPECT_EQ(plan.WarnAtExit(), step.warnAtExit);
  }
}

TEST(KeptStoresPlan, AClearedFileThatCannotBeEmptiedIsMarkedUntilAWriteSucceeds) {
  KeptStoresPlan plan = Writing();
  plan.Wiping();
  EXPECT_FALSE(plan.WipeByRemoval());
  Walk(plan, {
                 // name                       ok    marker put  take   wait   done   again  wiping warn
                 {"held: the marker goes down", false, 1, true, false, true, false, false, true, false},
                 {"still held: nothing new", false, -1, false, false, false, false, false, true, false},
                 {"free: emptied, marker gone", true, -1, false, true, false, true, false, false, false},
                 {"a later write is a write", true, -1, false, false, false, false, false, false, false},
             });
}

TEST(KeptStoresPlan, AMarkerThatCannotBeWrittenIsTriedAgainAndWarnedOfAtExit) {
  KeptStoresPlan plan = Writing();
  plan.Wiping();
  Walk(plan, {
                 {"held, and no marker", false, 0, true, false, true, false, false, true, true},
                 {"marker tried again", false, 0, true, false, false, false, false, true, true},
                 {"marker down at last: said", false, 1, true, false, false, false, true, true, false},
             });
  KeptStoresPlan closing = Writing();
  closing.Wiping();
  closing.Closing();
  const KeptStoresPlan::AfterWrite after = closing.Written(false);
  EXPECT_EQ(after.retryMs, 0u);
  EXPECT_TRUE(after.putMarker);
  EXPECT_FALSE(closing.MarkerPut(false));
  EXPECT_TRUE(closing.WarnAtExit()) << "the next start would read the cleared texts";
}

TEST(KeptStoresPlan, KeepingOffRemovesTheFileAndTriesAgainWhileItStays) {
  KeptStoresPlan plan = Writing();
  plan.KeepingOff();
  plan.Wiping();
  EXPECT_TRUE(plan.WipeByRemoval());
  EXPECT_FALSE(plan.MayWrite()) << "a removal, never a write";
  EXPECT_TRUE(plan.WantsSchedule()) << "the removal is tried again";
  Walk(plan, {{"held: marked", false, 1, true, false, true, false, false, true, false}});
  // Turned on again meanwhile: a write replaces the file instead.
  plan.KeepingOn(false);
  EXPECT_FALSE(plan.WipeByRemoval());
  EXPECT_TRUE(plan.MayWrite());
  Walk(plan, {{"written over it", true, -1, false, true, false, true, false, false, false}});
}

TEST(KeptStoresPlan, AStartThatFindsTheMarkerNeverReadsAndFinishesTheWipe) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "keeping on" : "keeping off");
    KeptStoresPlan plan(remember);
    plan.Attached(true);
    plan.Reading();
    plan.Loaded(true);
    plan.Wiping(true);
    EXPECT_TRUE(plan.markerDown());
    EXPECT_EQ(plan.WipeByRemoval(), !remember);
    EXPECT_EQ(plan.MayWrite(), remember);
    Walk(plan, {
                   {"still held", false, -1, false, false, true, false, false, true, false},
                   {"done", true, -1, false, true, false, true, false, false, false},
               });
  }
}

}  // namespace
}  // namespace host
