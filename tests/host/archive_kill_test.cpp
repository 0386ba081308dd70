// A process killed (SIGKILL) in the middle of a stream of copies, at several
// moments: the database opens as it was, passes integrity_check, and holds
// every copy whose commit the writer had acknowledged.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/host/archive_fixture.h"

namespace archivetest {
namespace {

using State = archive::OpenResult::State;

std::u16string Copy(int round, int i) {
  return archive::FromUtf8("round " + std::to_string(round) + " copy " + std::to_string(i) + " " +
                           std::string(static_cast<std::size_t>(i % 300), 'x'));
}

// The child: adds copies as fast as it can, writing each acknowledged
// ticket to `out`, until it is killed.
[[noreturn]] void CopyUntilKilled(const archive::ArchiveOptions& base, int round, int out) {
  archive::ArchiveOptions options = base;
  options.onCommitted = [out](uint64_t ticket) {
    if (write(out, &ticket, sizeof ticket) != sizeof ticket) _exit(3);
  };
  archive::OpenResult result;
  std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, result);
  if (!a) _exit(2);
  for (int i = 0;; ++i) {
    a->Add(archive::ItemKind::TEXT, Copy(round, i), "child.exe");
    if (i % 64 == 0) usleep(200);
  }
}

TEST_F(ArchiveTest, AKillMidStreamLosesNoAcknowledgedCopy) {
  ASSERT_EQ(Open(), State::CREATED);
  archive_.reset();
  int64_t expected = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      CopyUntilKilled(Options(), round, fds[1]);
    }
    close(fds[1]);
    // Killed after a different number of acknowledged copies each round.
    const uint64_t killAfter = 40u << (2 * round);
    uint64_t acknowledged = 0, ticket = 0;
    while (acknowledged < killAfter && read(fds[0], &ticket, sizeof ticket) == sizeof ticket) acknowledged = ticket;
    kill(child, SIGKILL);
    while (read(fds[0], &ticket, sizeof ticket) == sizeof ticket) acknowledged = std::max(acknowledged, ticket);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    ASSERT_GE(acknowledged, killAfter);

    ASSERT_EQ(Open(), State::OPENED) << message_;
    EXPECT_EQ(archive_->IntegrityCheck(), "ok");
    std::set<std::u16string> kept;
    int64_t before = std::numeric_limits<int64_t>::max();
    for (;;) {
      const std::vector<archive::Item> page = archive_->Search(u"", 5000, before);
      if (page.empty()) break;
      for (const archive::Item& item : page) kept.insert(item.text);
      before = page.back().id;
    }
    // Ticket n is the copy n - 1 of the round.
    for (uint64_t i = 0; i < acknowledged; ++i) {
      if (!kept.count(Copy(round, static_cast<int>(i)))) {
        ADD_FAILURE() << "copy " << i << " of " << acknowledged << " acknowledged is missing";
        break;
      }
    }
    expected += static_cast<int64_t>(acknowledged);
    EXPECT_GE(archive_->Count(), expected);
    EXPECT_EQ(static_cast<int64_t>(kept.size()), archive_->Count());
    archive_.reset();
  }
}

}  // namespace
}  // namespace archivetest
