/*
 * Checks the JPEG marker list: the order Sort gives segments, saving to and loading from a stream,
 * how damaged streams end loading, and the size cap on payloads. Payloads are passed and read back
 * as strings so they compare directly.
 */
#include "engine/meta/markerlist.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/stream/imstream.h"

namespace scalvo {
namespace {

void Add(TImMarkerList& list, std::uint8_t code, const std::string& payload) {
  list.AddMarker(code, reinterpret_cast<const std::uint8_t*>(payload.data()), int(payload.size()));
}

std::string Payload(const TImMarkerList& list, int index) {
  return std::string(reinterpret_cast<const char*>(list.GetMarkerData(index)),
                     std::size_t(list.GetMarkerLength(index)));
}

// The ICC signature with its NUL, the chunk number, a total of 3 chunks, then one data byte.
std::string Icc(int chunk) {
  return std::string("ICC_PROFILE\0", 12) + char(chunk) + char(3) + "x";
}

TEST(MarkerList, SortOrdersCodesIccChunksAndPutsExifFirstAmongApp1) {
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x/>";
  const std::string exif = std::string("Exif\0\0", 6) + "II*";
  TImMarkerList list;
  Add(list, 0xFE, "comment");
  Add(list, 0xE2, Icc(3));
  Add(list, 0xE1, xmp);
  Add(list, 0xED, "Photoshop 3.0");
  Add(list, 0xE2, Icc(1));
  Add(list, 0xE1, "other APP1");
  Add(list, 0xE1, exif);
  Add(list, 0xE2, Icc(2));
  Add(list, 0xE0, "JFXX");
  // Segments are ordered by marker code. Within APP1 the Exif segment comes first and the rest
  // keep the order they were added in, and ICC chunks follow their chunk numbers.
  list.Sort();
  const std::string expected[] = {
      "JFXX", exif, xmp, "other APP1", Icc(1), Icc(2), Icc(3), "Photoshop 3.0", "comment"};
  ASSERT_EQ(list.GetCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Payload(list, i), expected[i]) << i;
}

TEST(MarkerList, StreamRoundTripAndDamagedStreams) {
  TImMarkerList list;
  Add(list, 0xE1, "first");
  Add(list, 0xFE, "");
  Add(list, 0xED, std::string(300, 'p'));
  TMemoryStream stream;
  list.SaveToStream(stream);
  const std::vector<std::uint8_t> bytes = stream.Bytes();
  // 5 leading bytes, then one code byte and four length bytes per marker, then the payloads: 5 +
  // 15 + 5 + 0 + 300 = 325.
  ASSERT_EQ(bytes.size(), 5 + 3 * 5 + 5 + 0 + 300u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 3);  // count, little-endian

  TImMarkerList copy;
  TMemoryStream in(bytes.data(), bytes.size());
  EXPECT_TRUE(copy.LoadFromStream(in));
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.GetMarkerType(2), 0xED);
  EXPECT_EQ(Payload(copy, 2), std::string(300, 'p'));

  // Cut inside the last payload: the two before it stay.
  TMemoryStream cut(bytes.data(), bytes.size() - 1);
  // Loading fails but keeps the two markers that were complete.
  EXPECT_FALSE(copy.LoadFromStream(cut));
  EXPECT_EQ(copy.GetCount(), 2);
  // A declared length beyond what a segment can hold ends reading at once.
  std::vector<std::uint8_t> huge = {0, 1, 0, 0, 0, 0xE1, 0xFF, 0xFF, 0, 0};
  huge.resize(huge.size() + 65535);
  TMemoryStream tooLong(huge.data(), huge.size());
  EXPECT_FALSE(copy.LoadFromStream(tooLong));
  // Loading replaced the two earlier markers, so nothing is left.
  EXPECT_EQ(copy.GetCount(), 0);
}

TEST(MarkerList, PayloadsAreCutToWhatASegmentHolds) {
  TImMarkerList list;
  const std::string big(70000, 'b');
  Add(list, 0xE1, big);
  // 65535 less the two bytes of the segment's own length field.
  EXPECT_EQ(list.GetMarkerLength(0), 65533);
}

}  // namespace
}  // namespace scalvo
