/*
 * Checks the IPTC record list and the TFileParams field helpers built on it. Covered are the
 * standard buffer layout with and without the Photoshop resource header, the extended length form,
 * and reading that stops at the first damaged record. Also covered are when UserChanged is set or
 * cleared, a stream round trip, and splitting, joining and replacing field values. Byte strings
 * are built with explicit lengths because they contain NULs.
 */
#include "engine/meta/iptc.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/io/fileparams.h"
#include "engine/stream/imstream.h"

namespace scalvo {
namespace {

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Returns the loader's result, which the tests treat as "at least one record was kept".
bool Load(TImIPTCInfoList& list, const std::string& bytes) {
  return list.LoadFromStandardBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
}

TEST(IptcList, StandardBufferLayout) {
  TImIPTCInfoList list;
  list.AddStringItem(2, 0, "\x00\x04");  // record version: readers supply it
  list.AddStringItem(2, 120, "Caption");
  list.AddStringItem(2, 25, "");  // no data: nothing to write
  list.AddStringItem(2, 25, "kw");
  // Each record is 0x1C, the record number, the dataset number, a two-byte big-endian length, then
  // the data: 2:120 (0x78) with 7 bytes and 2:25 (0x19) with 2 bytes. Dataset 2:0 and the empty
  // keyword are not written.
  const std::string records = std::string("\x1C\x02\x78\x00\x07", 5) + "Caption" +
                              std::string("\x1C\x02\x19\x00\x02", 5) + "kw";
  // The records take 5+7+5+2 = 19 bytes, so one NUL makes 20.
  EXPECT_EQ(Bytes(list.SaveToStandardBuffer(false)), records + '\0');  // padded to even
  // 14 bytes of "Photoshop 3.0\0", then "8BIM", resource 0x0404, an empty name padded to two
  // bytes, and a four-byte size of 0x13 = 19. The size is the unpadded record length, and the
  // header is 26 bytes in all.
  const std::string header = std::string(
      "Photoshop 3.0\0"
      "8BIM\x04\x04\0\0\0\0\0\x13",
      26);
  EXPECT_EQ(Bytes(list.SaveToStandardBuffer(true)), header + records + '\0');
  // An empty list gives no bytes, even when the header is asked for.
  EXPECT_TRUE(TImIPTCInfoList().SaveToStandardBuffer(true).empty());
}

TEST(IptcList, ExtendedLengthRoundTrip) {
  TImIPTCInfoList list;
  list.AddStringItem(2, 120, std::string(40000, 'c'));
  list.AddStringItem(2, 5, "title");
  const std::vector<std::uint8_t> buffer = list.SaveToStandardBuffer(true);
  // Offset 26 skips the header. Length 0x8004 says the length follows in four bytes, and
  // 0x00009C40 is 40000.
  EXPECT_EQ(Bytes(buffer).substr(26, 9), std::string("\x1C\x02\x78\x80\x04\x00\x00\x9C\x40", 9));
  TImIPTCInfoList copy;
  ASSERT_TRUE(copy.LoadFromStandardBuffer(buffer.data(), buffer.size()));
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetItemLength(0), 40000);
  EXPECT_EQ(copy.GetStrings(1), "title");
}

TEST(IptcList, ReadingStopsAtTheFirstBadRecordAndKeepsThoseBefore) {
  const std::string good = std::string("\x1C\x02\x05\x00\x03", 5) + "abc";
  // The 28-byte header names its 0x0404 resource "abc" (length byte plus three characters, four
  // bytes) and gives a size of 8, the length of good. In the last case the resource is 0x03ED, so
  // the records after it are not read.
  struct Case {
    std::string bytes;
    int count;
  } const cases[] = {
      {good + std::string("\x1C\x02\x78\x01\x00", 5) + "short", 1},  // length past the end
      {good + std::string("\x1C\x02\x78\x80\x04\x00\x01", 7), 1},    // extended length cut
      {good + "\x1C\x02", 1},                                        // header cut
      {good + "8BIM" + good, 1},                                     // not a record
      {std::string("\x1C\x1C", 2) + good.substr(1) + good, 2},       // repeated markers
      {"junk" + good, 1},                                            // skipped to the first
      {std::string("Photoshop 3.0\0"
                   "8BIM\x04\x04\x03"
                   "abc\0\0\0\x08",
                   28) +
           good,
       1},
      {std::string("Photoshop 3.0\0"
                   "8BIM\x03\xED\0\0\0\0\0\x08",
                   26) +
           good,
       0},
  };
  for (const Case& c : cases) {
    TImIPTCInfoList list;
    // Load succeeds exactly when some record before the damage was kept.
    EXPECT_EQ(Load(list, c.bytes), c.count > 0);
    EXPECT_EQ(list.GetCount(), c.count) << c.bytes;
    if (c.count) {
      EXPECT_EQ(list.GetStrings(0), "abc");
    }
  }
}

TEST(IptcList, UserChangedRules) {
  TImIPTCInfoList list;
  EXPECT_FALSE(list.UserChanged);
  const std::string record = std::string("\x1C\x02\x05\x00\x01", 5) + "t";
  const auto loaded = [&](const std::string& bytes) {
    Load(list, bytes);
    return list.UserChanged;
  };
  // Loading a buffer that holds a record clears the flag.
  EXPECT_FALSE(loaded(record));
  EXPECT_FALSE(loaded("no records at all"));  // any non-empty buffer counts as a read
  EXPECT_TRUE(loaded(""));
  const std::function<void(TImIPTCInfoList&)> changes[] = {
      [](TImIPTCInfoList& l) { l.Clear(); },
      [](TImIPTCInfoList& l) { l.AddStringItem(2, 5, "x"); },
      [](TImIPTCInfoList& l) { l.InsertStringItem(0, 2, "x", 5); },
      [](TImIPTCInfoList& l) { l.DeleteItem(0); },
      [](TImIPTCInfoList& l) { l.SetStrings(0, "y"); },
      [](TImIPTCInfoList& l) { l.SetDataSet(0, 6); },
      [](TImIPTCInfoList& l) { l.SetRecordNumber(0, 1); },
      [](TImIPTCInfoList& l) { l.Assign(TImIPTCInfoList()); },
  };
  for (const auto& change : changes) {
    // Each change starts from a fresh load, which clears the flag the previous change set and
    // leaves one item at index 0.
    Load(list, record);
    ASSERT_FALSE(list.UserChanged);
    change(list);
    EXPECT_TRUE(list.UserChanged);
  }
}

TEST(IptcList, StreamRoundTrip) {
  TImIPTCInfoList list;
  list.AddStringItem(1, 90, "\x1B%G");
  list.AddStringItem(2, 25, "keyword");
  TMemoryStream stream;
  list.SaveToStream(stream);
  // 8 leading bytes, 12 bytes per item, and the data of each item: 3 + 7, 42 in all.
  EXPECT_EQ(stream.Bytes().size(), 8 + 12 + 3 + 12 + 7u);
  TImIPTCInfoList copy;
  TMemoryStream in(stream.Bytes().data(), stream.Bytes().size());
  EXPECT_TRUE(copy.LoadFromStream(in));
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetRecordNumber(0), 1);
  EXPECT_EQ(copy.GetDataSet(0), 90);
  EXPECT_EQ(copy.GetStrings(1), "keyword");
  // Dropping two bytes cuts "keyword" short, so loading fails but keeps the first item.
  TMemoryStream cut(stream.Bytes().data(), stream.Bytes().size() - 2);
  EXPECT_FALSE(copy.LoadFromStream(cut));
  EXPECT_EQ(copy.GetCount(), 1);
}

TEST(IptcFields, KeywordsAreSplitTrimmedAndJoined) {
  TFileParams params;
  params.WriteIPTCField(2, 120, "caption");
  // The value is split at commas, trimmed, and its empty pieces dropped, which gives three
  // keywords after the caption.
  params.WriteIPTCField(2, 25, "sea,  sky , sun,,");
  ASSERT_EQ(params.IPTC_Info.GetCount(), 4);
  EXPECT_EQ(params.IPTC_Info.GetStrings(1), "sea");
  EXPECT_EQ(params.IPTC_Info.GetStrings(2), "sky");
  // Keywords are joined back with ", ".
  EXPECT_EQ(params.ReadIPTCField(2, 25), "sea, sky, sun");
  EXPECT_EQ(params.ReadIPTCFieldList(2, 25).size(), 3u);

  // One value replaces all three keywords, at the position the first one had.
  params.WriteIPTCField(2, 25, "moon");
  EXPECT_EQ(params.ReadIPTCField(2, 25), "moon");
  EXPECT_EQ(params.IPTC_Info.GetStrings(1), "moon") << "replaced where the keywords were";
  params.ClearIPTCField(2, 25);
  // Only the caption remains.
  EXPECT_EQ(params.IPTC_Info.GetCount(), 1);
}

TEST(IptcFields, SingleFieldsAndChangeFlag) {
  TFileParams params;
  // 20 bytes with a CR and two trailing NULs. Reading turns the CR into a space and drops the
  // NULs.
  params.IPTC_Info.AddStringItem(2, 120, std::string("line one\rline two\0\0", 20));
  EXPECT_EQ(params.ReadIPTCField(2, 120), "line one line two");
  EXPECT_EQ(params.GetIPTC_Photoshop(120), "line one line two");
  EXPECT_EQ(params.ReadIPTCField(2, 5), "");

  const std::string record =
      std::string("\x1C\x02\x05\x00\x03", 5) + "abc" + std::string("\x1C\x02\x19\x00\x01", 5) + "k";
  Load(params.IPTC_Info, record);
  // Writing the values just loaded leaves the flag clear.
  params.WriteIPTCField(2, 5, "abc");
  params.WriteIPTCField(2, 25, "k");
  EXPECT_FALSE(params.IPTC_Info.UserChanged) << "writing what is there is no change";
  params.SetIPTC_Photoshop(5, "new");
  EXPECT_TRUE(params.IPTC_Info.UserChanged);
  EXPECT_EQ(params.ReadIPTCField(2, 5), "new");
  // An empty value removes the item instead of storing it.
  params.WriteIPTCField(2, 5, "");
  EXPECT_EQ(params.IPTC_Info.IndexOf(2, 5), -1);
  params.WriteIPTCField(2, 80, "author");
  // A dataset not yet present is appended after the existing items.
  EXPECT_EQ(params.IPTC_Info.GetStrings(params.IPTC_Info.GetCount() - 1), "author");
}

}  // namespace
}  // namespace scalvo
