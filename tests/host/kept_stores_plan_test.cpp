// When the kept stores are written: a burst of changes is one write, nothing
// is written over a file this run could not read or while keeping is off or
// the library is gone, a failing write is said once and tried again while
// the host runs, and the last write at exit tries a few times at once.
#include "host/kept_stores_plan.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace host
