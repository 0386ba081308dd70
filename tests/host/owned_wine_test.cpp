// The owner of a copy that the library or a plug-in returned: the copy goes
// back to its own free function exactly once, however its owner ends, and a
// null answer is never handed back.
#include "host/win32/owned.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace host {
namespace {

// A returned block and the calls to its free function.
template <class Char>
struct Returned {
  std::basic_string<Char> text;
  std::vector<const Char*> freed;
  auto Own() {
    return ReturnedCopy(&text[0], [this](Char* block) { freed.push_back(block); });
  }
};

template <class Char>
class ReturnedCopyTest : public ::testing::Test {};
using Widths = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(ReturnedCopyTest, Widths);

TYPED_TEST(ReturnedCopyTest, TheTextIsCopiedAndTheBlockHandedBackOnceAtTheEnd) {
  Returned<TypeParam> block{{'a', 'n', 's', 'w', 'e', 'r'}, {}};
  std::optional<std::basic_string<TypeParam>> copy;
  {
    const auto owner = block.Own();
    copy = owner.Text();
    EXPECT_TRUE(block.freed.empty()) << "handed back while its owner lives";
  }
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, block.text);
  ASSERT_EQ(block.freed.size(), 1u);
  EXPECT_EQ(block.freed[0], block.text.data());
}

TYPED_TEST(ReturnedCopyTest, AMovedOwnerHandsTheBlockBackOnlyFromItsNewPlace) {
  Returned<TypeParam> block{{'x'}, {}};
  std::vector<decltype(block.Own())> owners;
  owners.push_back(block.Own());
  owners.reserve(8);  // moves the owner once more
  EXPECT_TRUE(block.freed.empty());
  owners.clear();
  EXPECT_EQ(block.freed.size(), 1u);
}

TYPED_TEST(ReturnedCopyTest, AnExceptionWhileTheOwnerLivesStillHandsTheBlockBack) {
  Returned<TypeParam> block{{'y'}, {}};
  EXPECT_THROW(
      {
        const auto owner = block.Own();
        throw std::runtime_error("no memory for the copy");
      },
      std::runtime_error);
  EXPECT_EQ(block.freed.size(), 1u);
}

TYPED_TEST(ReturnedCopyTest, NoBlockIsNoTextAndNothingHandedBack) {
  int freed = 0;
  {
    const ReturnedCopy owner(static_cast<TypeParam*>(nullptr), [&freed](TypeParam*) { ++freed; });
    EXPECT_FALSE(owner.Text().has_value());
  }
  EXPECT_EQ(freed, 0);
}

}  // namespace
}  // namespace host
