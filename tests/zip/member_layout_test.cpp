// Which members lie over others or over the central directory. Every case
// is a set of members by their local header offset and compressed size
// (and disk); the member asked about ends where its read local header
// says, here 30 bytes of header plus its data plus the given name and
// extra length.
#include "zip/member_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qarvo::test {
namespace {

struct Placed {
  uint32_t offset;
  uint32_t compressed;
  uint16_t disk = 0;
};

class MemberLayoutTest : public ::testing::Test {
 protected:
  // Members as given; the central directory starts at centralStart.
  void place(const std::vector<Placed>& placed, uint32_t centralStart, uint32_t centralSize = 100) {
    images_.clear();
    for (const Placed& p : placed) {
      images_.push_back(buildCentralRecord("m", {}, ""));
      CentralRecord record(images_.back().data());
      record.setLocalHeaderOffset(p.offset);
      record.setCompressedSize(p.compressed);
      record.setDiskNumberStart(p.disk);
    }
    entries_.clear();
    for (auto& image : images_) entries_.push_back(image.data());
    end_ = buildEndRecord("");
    EndRecord end(end_.data());
    end.setCentralOffset(centralStart);
    end.setCentralSize(centralSize);
    layout_ = std::make_unique<MemberLayout>(entries_, ConstEndRecord(end_.data()));
  }

  // The member's own stretch: its header with a name and extra field of
  // variable bytes, then its data.
  Overlap overlapOf(size_t index, uint32_t variable = 1) const {
    ConstCentralRecord record(entries_[index]);
    return layout_->overlapOf(record, uint64_t{record.localHeaderOffset()} + 30 + variable + record.compressedSize());
  }

 private:
  std::vector<std::vector<uint8_t>> images_;
  std::vector<CentralEntry> entries_;
  std::vector<uint8_t> end_;
  std::unique_ptr<MemberLayout> layout_;
};

TEST_F(MemberLayoutTest, MembersOneAfterAnotherOverlapNothing) {
  place({{0, 69}, {100, 0}, {131, 69}}, 231);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(overlapOf(i), Overlap::kNone) << i;
  EXPECT_EQ(overlapOf(2, 2), Overlap::kCentralDirectory) << "one byte into the central directory";
}

TEST_F(MemberLayoutTest, MembersThatShareDataAllOverlap) {
  place({{0, 1000}, {0, 1000}, {0, 1000}}, 1031);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(overlapOf(i), Overlap::kMember) << i;
}

// Each header inside the data of the one before, as in the bombs that
// nest members: every member, the innermost too, lies over another.
TEST_F(MemberLayoutTest, NestedMembersAllOverlap) {
  place({{0, 500}, {100, 400}, {200, 300}, {600, 10}}, 700);
  EXPECT_EQ(overlapOf(0), Overlap::kMember);
  EXPECT_EQ(overlapOf(1), Overlap::kMember);
  EXPECT_EQ(overlapOf(2), Overlap::kMember) << "the innermost, reached only by the first";
  EXPECT_EQ(overlapOf(3), Overlap::kNone);
}

TEST_F(MemberLayoutTest, DisksAreKeptApart) {
  place({{0, 100, 0}, {0, 100, 1}}, 200);
  EXPECT_EQ(overlapOf(0), Overlap::kNone);
  EXPECT_EQ(overlapOf(1), Overlap::kNone);
}

}  // namespace
}  // namespace qarvo::test
