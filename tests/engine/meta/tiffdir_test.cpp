/*
 * Tests the TIFF directory reader and writer. Each test builds a structure byte by byte with
 * test::HandTiff, or writes one with TTiffWriter and TTiffDirectoryBuilder, then opens it from a
 * TMemoryStream through TTiffReader. Every value is read back through the TTiffDirectory
 * accessors, which return a default when they cannot answer. The hostile cases check that bad
 * offsets, counts and chain links yield short chains and defaults, and stay inside the buffer. The
 * last test checks DoubleToRational for exact fractions, for saturation at the 32-bit limits and
 * for staying within tolerance.
 */
#include "engine/meta/tiffdir.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/meta/tiffdirwriter.h"
#include "engine/stream/imstream.h"
#include "handtiff.h"

namespace scalvo {
namespace {

TEST(TiffDirectory, ReadsEveryTypeInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    test::HandTiff t(big);
    // The values begin right after the directory: an 8-byte header, a 2-byte entry count, eleven
    // 12-byte entries and a 4-byte next offset, so 8 + 2 + 132 + 4 = 146.
    const std::uint32_t values = 8 + 2 + 12 * 11 + 4;
    t.U16(11)
        .Entry16(254, ttByte, big ? 0x0700 : 0x0007)  // byte 7 in the first position either way
        .Entry(270, ttAscii, 6, values)
        .Entry16(274, ttShort, 6)
        .Entry(282, ttRational, 1, values + 6)
        .Entry(300, ttSShort, 1, big ? 0xFFFE0000 : 0x0000FFFE)
        .Entry(301, ttSLong, 1, 0xFFFFFFFD)
        .Entry(302, ttSRational, 1, values + 14)
        .Entry(303, ttFloat, 1, 0x3FC00000)
        .Entry(304, ttDouble, 1, values + 22)
        .Entry(305, ttRational, 1, values + 30)
        .Entry(306, ttLong, 2, values + 38)
        .U32(0);
    // If the entries took more or less room, every out-of-line offset below would point at the
    // wrong bytes.
    ASSERT_EQ(t.Size(), values);
    t.Bytes({'C', 'a', 'n', 'o', 'n', 0});
    // The blocks follow the offsets given above: "Canon\0" at values, then 8-byte blocks at +6,
    // +14, +22, +30 and +38.
    t.U32(72).U32(1);           // 72/1
    // As a signed 32-bit number, 0xFFFFFFF9 is -7, so the signed rational reads as -0.7.
    t.U32(0xFFFFFFF9).U32(10);  // -7/10
    if (big)                    // 3.14, whose eight bytes run in the structure's order
      t.U32(0x40091EB8).U32(0x51EB851F);
    else
      t.U32(0x51EB851F).U32(0x40091EB8);
    t.U32(5).U32(0);  // a zero denominator reads as 1
    t.U32(70000).U32(3);

    TMemoryStream stream(t.Data().data(), t.Data().size());
    const TTiffReader reader(stream);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.BigEndian(), big);
    const TTiffDirectory dir = reader.ChainDirectory(0);
    EXPECT_EQ(dir.Entries().size(), 11u);
    // Integer takes the tag, then the default, then an optional element index.
    EXPECT_EQ(dir.Integer(254, -1), 7);
    EXPECT_EQ(dir.Text(270), "Canon");
    EXPECT_EQ(dir.Integer(274, 1), 6);
    EXPECT_DOUBLE_EQ(dir.Number(282, 0), 72);
    // The signed short sits in the first two bytes of the value field, whichever byte order is
    // used, and 0xFFFE reads as -2.
    EXPECT_EQ(dir.Integer(300, 0), -2);
    EXPECT_EQ(dir.Integer(301, 0), -3);
    EXPECT_DOUBLE_EQ(dir.Number(302, 0), -0.7);
    EXPECT_DOUBLE_EQ(dir.Number(303, 0), 1.5);
    EXPECT_DOUBLE_EQ(dir.Number(304, 0), 3.14);
    EXPECT_DOUBLE_EQ(dir.Number(305, 0), 5);
    EXPECT_EQ(dir.Integers(306), (std::vector<std::int64_t>{70000, 3}));
    // Number with an index reads the second long, 3, as a double.
    EXPECT_DOUBLE_EQ(dir.Number(306, 0, 1), 3);
    // Missing tags, indexes past the count and types that cannot answer give the default.
    EXPECT_EQ(dir.Integer(999, -5), -5);
    // Tag 274 holds one value, so index 1 is past the count.
    EXPECT_EQ(dir.Integer(274, -5, 1), -5);
    EXPECT_EQ(dir.Integer(282, -5), -5);
    // A short entry has no text, so Text gives the empty string.
    EXPECT_EQ(dir.Text(274), "");
  }
}

// A structure with offsets and counts pointing anywhere must read what lies inside and
// nothing else (the sanitizer pass watches the reads).
TEST(TiffDirectory, HostileOffsetsAndCountsReadNothingOutside) {
  // build appends to the 8-byte header that HandTiff starts with; chainLength is how many
  // directories the reader should list before it stops.
  struct Case {
    const char* name;
    std::function<void(test::HandTiff&)> build;
    std::size_t chainLength;
  };
  const Case cases[] = {
      {"directory loops onto itself",
       [](test::HandTiff& t) { t.U16(1).Entry16(274, ttShort, 3).U32(8); }, 1},
      {"two directories in a loop",
       [](test::HandTiff& t) {
         // A one-entry directory at 8 takes 2 + 12 + 4 bytes, so the second directory starts at 26
         // and links back to 8.
         t.U16(1).Entry16(274, ttShort, 3).U32(26);
         t.U16(1).Entry16(274, ttShort, 3).U32(8);
       },
       2},
      {"next offset below the header",
       [](test::HandTiff& t) { t.U16(1).Entry16(1, ttShort, 1).U32(4); }, 1},
      {"next offset past the end",
       [](test::HandTiff& t) { t.U16(1).Entry16(1, ttShort, 1).U32(0x7FFFFFF0); }, 1},
      {"entry count beyond the data",
       [](test::HandTiff& t) { t.U16(0xFFFF).Entry16(274, ttShort, 3).Entry16(1, ttShort, 2); }, 1},
      {"absurd value counts and offsets",
       [](test::HandTiff& t) {
         // 0x20000000 rationals of 8 bytes each come to exactly 2^32 bytes, which wraps to 0 in
         // 32-bit arithmetic. Type 99 has no known size, and 0xFFFFFFF0 lies far past the end.
         t.U16(4)
             .Entry(270, ttAscii, 0xFFFFFFFF, 8)
             .Entry(282, ttRational, 0x20000000, 8)
             .Entry(306, ttLong, 3, 0xFFFFFFF0)
             .Entry(274, 99, 0xFFFFFFFF, 8)
             .U32(0);
       },
       1},
      {"first directory past the end", [](test::HandTiff& t) { t.Data()[4] = 0xF0; }, 0},
      {"empty first directory", [](test::HandTiff& t) { t.U16(0).U32(0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a little-endian header, byte 4 is the low byte of the first directory offset, which the
    // "past the end" case overwrites.
    test::HandTiff t(false);
    c.build(t);
    TMemoryStream stream(t.Data().data(), t.Data().size());
    const TTiffReader reader(stream);
    EXPECT_EQ(reader.Chain().size(), c.chainLength);
    // A chain that is empty or short still gives a directory, with no entries.
    const TTiffDirectory dir = reader.ChainDirectory(0);
    EXPECT_EQ(dir.Text(270), "");
    EXPECT_EQ(dir.Number(282, -1), -1);
    EXPECT_TRUE(dir.Integers(306).empty());
    // Tag 274 is either unreadable or holds the short 3 that some cases wrote.
    EXPECT_TRUE(dir.Bytes(274).empty() || dir.Integer(274, 0) == 3);
  }
}

TEST(TiffDirectory, NoHeaderNoDirectories) {
  // The cases are a 7-byte header, one byte short of 8; a big-endian header with magic 43 instead
  // of 42; and an unknown byte-order mark.
  for (std::vector<std::uint8_t> bytes : {std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0},
                                          {'M', 'M', 0, 43, 0, 0, 0, 8},
                                          {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}}) {
    TMemoryStream stream(bytes.data(), bytes.size());
    const TTiffReader reader(stream);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_TRUE(reader.Chain().empty());
    EXPECT_TRUE(reader.ChainDirectory(0).Entries().empty());
  }
}

TEST(TiffDirectoryWriter, WritesSortedEntriesAndEvenValuesThatReadBack) {
  TMemoryStream stream;
  stream.Write("xyz", 3);  // the structure may start anywhere; offsets count from its header
  TTiffWriter writer(stream);
  // After this byte the end is odd, so the writer must pad before it writes any value or
  // directory, or the even-offset checks fail.
  writer.Append("\x01", 1);  // leaves the end odd
  TTiffDirectoryBuilder first;
  first.AddAscii(305, "Scalvo 5");  // longer than 4: NUL written and counted
  first.AddAscii(271, "Sony");      // 4 or fewer: inline, no NUL
  first.AddShorts(258, {8, 8, 8});
  // Two rationals take 16 bytes, so they go out of line.
  first.AddRationals(282, {72.0, 0.5});
  first.AddRational(37380, -0.7);  // a negative value cannot be an unsigned rational
  // Five bytes is more than the 4-byte value field, so they go out of line.
  first.AddBytes(37500, ttUndefined, {1, 2, 3, 4, 5});
  first.AddLong(256, 4000);
  first.AddShort(256, 640);  // replaces the earlier entry of the tag
  const std::uint32_t firstOffset = writer.WriteDirectory(first);
  TTiffDirectoryBuilder second;
  second.AddLong(513, 12345);
  const std::uint32_t secondOffset = writer.WriteDirectory(second);
  // The links can only be set once both offsets are known: the header points to the first
  // directory, and the first directory points to the second.
  writer.SetFirstDirectory(firstOffset);
  writer.SetNextDirectory(firstOffset, secondOffset);
  ASSERT_FALSE(writer.Failed());

  const std::vector<std::uint8_t>& bytes = stream.Bytes();
  TMemoryStream in(bytes.data(), bytes.size());
  const TTiffReader reader(in, 3);
  ASSERT_TRUE(reader.IsValid());
  EXPECT_FALSE(reader.BigEndian());
  EXPECT_EQ(reader.Chain(), (std::vector<std::uint32_t>{firstOffset, secondOffset}));
  const TTiffDirectory dir = reader.ChainDirectory(0);
  std::vector<std::uint16_t> tags;
  // Inline entries have no separate span to check.
  for (const TTiffEntry& e : dir.Entries()) {
    tags.push_back(e.tag);
    if (!e.IsInline()) {
      std::uint64_t offset, length;
      ASSERT_TRUE(reader.ValueSpan(e, offset, length));
      EXPECT_EQ(offset % 2, 0u) << e.tag;
      EXPECT_LT(offset, firstOffset) << "values come before their directory";
    }
  }
  // The tags come back sorted even though they were added out of order, and tag 256 appears once.
  EXPECT_EQ(tags, (std::vector<std::uint16_t>{256, 258, 271, 282, 305, 37380, 37500}));
  EXPECT_EQ(firstOffset % 2, 0u);
  EXPECT_EQ(dir.Integer(256, 0), 640);
  EXPECT_EQ(dir.Integers(258), (std::vector<std::int64_t>{8, 8, 8}));
  EXPECT_EQ(dir.Text(271), "Sony");
  EXPECT_EQ(dir.Count(271), 4u);
  EXPECT_EQ(dir.Text(305), "Scalvo 5");
  EXPECT_EQ(dir.Count(305), 9u);
  EXPECT_DOUBLE_EQ(dir.Number(282, 0, 1), 0.5);
  EXPECT_EQ(dir.Find(282)->type, ttRational);
  EXPECT_EQ(dir.Find(37380)->type, ttSRational);
  EXPECT_DOUBLE_EQ(dir.Number(37380, 0), -0.7);
  EXPECT_EQ(dir.Bytes(37500), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(reader.ChainDirectory(1).Integer(513, 0), 12345);
}

TEST(Rational, ContinuedFractionWithinTolerance) {
  struct Case {
    double value;
    std::int64_t numerator, denominator;
  };
  // 5e9 saturates to the unsigned 32-bit maximum and -5e9 to the signed minimum, while 1e-20 still
  // keeps a numerator of 1.
  const Case exact[] = {
      {0.5, 1, 2},           {72, 72, 1},          {-0.7, -7, 10},         {0, 0, 1},
      {0.00625, 1, 160},     {7.1, 71, 10},        {1.0 / 3, 1, 3},        {-1.0 / 3, -1, 3},
      {1e-20, 1, 999999999}, {5e9, 4294967295, 1}, {-5e9, -2147483648, 1},
  };
  for (const Case& c : exact) {
    const TRational r = DoubleToRational(c.value);
    EXPECT_EQ(r.numerator, c.numerator) << c.value;
    EXPECT_EQ(r.denominator, c.denominator) << c.value;
  }
  // These values have no short exact fraction. The result only needs a positive denominator within
  // 32 bits and a quotient within 5e-9.
  for (double value : {0.3333333333, 4438.356164, 0.00602426103674977, 2.82842712474619,
                       43.4674483333333, 1e-9, 123456.789}) {
    const TRational r = DoubleToRational(value);
    ASSERT_GT(r.denominator, 0);
    EXPECT_LE(r.denominator, 4294967295);
    EXPECT_NEAR(double(r.numerator) / double(r.denominator), value, 5e-9) << value;
  }
}

}  // namespace
}  // namespace scalvo
