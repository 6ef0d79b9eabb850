/*
 * Checks how the bytes a terminal sends become PC characters and scan codes. DecodeKeys appends
 * finished keys to a queue, while KeyDecoder carries an unfinished sequence from one call to the
 * next. A lone Esc stays in the decoder until more bytes come or ExpirePendingKeys is called. The
 * case table is used twice: case by case with a fresh decoder, then joined into one stream that is
 * split in different places.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "terminal_keys.h"

namespace {
struct Key {
  uint8_t Char, Scan;
  bool Break = false;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) {
  return os << "{" << std::hex << int(k.Char) << "," << int(k.Scan) << (k.Break ? ",break" : "")
            << "}";
}

std::vector<Key> Decode(const std::string& bytes, bool expire = false) {
  KeyDecoder d;
  std::deque<KeyEvent> events;
  DecodeKeys(d, bytes.data(), bytes.size(), events);
  if (expire) ExpirePendingKeys(d, events);
  std::vector<Key> keys;
  for (const KeyEvent& e : events) {
    // Key has no field for Release, so it is checked here before it is lost in the copy.
    EXPECT_FALSE(e.Release);
    keys.push_back({e.Char, e.Scan, e.Break});
  }
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// Characters outside ASCII carry scan code 0, and cursor and function keys carry character 0. The
// longest sequence shown as kept is 32 bytes: Esc, '[', 29 digits and the final 'A'. Longer ones
// must still be followed to their final byte, or their tail would come out as typed keys.
const Case kCases[] = {
    {"letters and digits", "aZ1 ", {{'a', 0x1E}, {'Z', 0x2C}, {'1', 0x02}, {' ', 0x39}}},
    {"Enter", "\r", {{0x0D, 0x1C}}},
    {"Backspace as DEL", "\x7f", {{0x08, 0x0E}}},
    {"Backspace as BS", "\x08", {{0x08, 0x0E}}},
    {"Tab", "\t", {{0x09, 0x0F}}},
    {"Ctrl+letters", "\x01\x13\x1a", {{0x01, 0x1E}, {0x13, 0x1F}, {0x1A, 0x2C}}},
    {"Ctrl-C is Ctrl-Break", "\x03", {{0x03, 0x46, true}}},
    {"e acute", "\xc3\xa9", {{0x82, 0}}},
    {"box drawing and sharp s", "\xe2\x95\x94\xc3\x9f", {{0xC9, 0}, {0xE1, 0}}},
    {"characters CP437 lacks are dropped",
     "x\xe2\x82\xac\xf0\x9f\x98\x80y",
     {{'x', 0x2D}, {'y', 0x15}}},
    {"malformed UTF-8 is dropped",
     "\xc3"
     "a\x80",
     {{'a', 0x1E}}},
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {{0, 0x48}, {0, 0x50}, {0, 0x4D}, {0, 0x4B}}},
    {"cursor keys, application mode", "\x1bOA\x1bOD", {{0, 0x48}, {0, 0x4B}}},
    {"Home and End",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {{0, 0x47}, {0, 0x4F}, {0, 0x47}, {0, 0x4F}, {0, 0x47}, {0, 0x4F}, {0, 0x47}, {0, 0x4F}}},
    {"Ins Del PgUp PgDn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {{0, 0x52}, {0, 0x53}, {0, 0x49}, {0, 0x51}}},
    {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}}},
    {"F1-F12 as tildes",
     "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     {{0, 0x3B}, {0, 0x3F}, {0, 0x40}, {0, 0x44}, {0, 0x57}, {0, 0x58}}},
    {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {{0, 0x3B}, {0, 0x3F}}},
    {"modified keys are the plain keys", "\x1b[1;5A\x1b[3;2~", {{0, 0x48}, {0, 0x53}}},
    {"unknown sequences are dropped whole",
     "\x1b[99~a\x1b[?1;2cb\x1b[200~\x1bOzc",
     {{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}}},
    {"Esc before another key", "\x1bx", {{0x1B, 0x01}, {'x', 0x2D}}},
    {"Esc Esc", "\x1b\x1b", {{0x1B, 0x01}}},  // the second waits for what follows
    {"a sequence longer than the decoder keeps is dropped to its final byte",
     "\x1b[" + std::string(31, '*') + "Az\x1b[" + std::string(60, '1') + ";5~y",
     {{'z', 0x2C}, {'y', 0x15}}},
    {"the longest sequence kept", "\x1b[" + std::string(29, '1') + "A", {{0, 0x48}}},
    {"a long sequence cut by a plain byte",
     "\x1b[" + std::string(40, '1') + "\rq",
     {{0x0D, 0x1C}, {'q', 0x10}}},
};

TEST(TerminalKeys, SequencesBecomePcKeys) {
  for (const Case& k : kCases) {
    EXPECT_EQ(Decode(k.bytes), k.keys) << k.name;
  }
}

TEST(TerminalKeys, ALoneEscIsEscOnlyOnceNothingFollows) {
  EXPECT_EQ(Decode("\x1b"), std::vector<Key>{});
  EXPECT_EQ(Decode("\x1b", true), (std::vector<Key>{{0x1B, 0x01}}));
  EXPECT_EQ(Decode("\x1b[", true), std::vector<Key>{});  // a cut sequence is dropped
}

TEST(TerminalKeys, SequencesSplitAcrossReads) {
  KeyDecoder d;
  std::deque<KeyEvent> keys;
  // "\x34" is the digit 4, so the first sequence is Esc [ 2 4 ~, F12 with scan code 0x58.
  for (char b : std::string("\x1b[2\x34~\xc3\xa9\x1bOB")) DecodeKeys(d, &b, 1, keys);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].Scan, 0x58);
  EXPECT_EQ(keys[1].Char, 0x82);
  EXPECT_EQ(keys[2].Scan, 0x50);
  EXPECT_TRUE(d.Pending.empty());
}

// One decoder serves all the reads, and nothing is expired, so an Esc at the very end gives no
// key.
std::vector<Key> DecodeInReads(const std::vector<std::string>& reads) {
  KeyDecoder d;
  std::deque<KeyEvent> events;
  for (const std::string& r : reads) DecodeKeys(d, r.data(), r.size(), events);
  std::vector<Key> keys;
  for (const KeyEvent& e : events) keys.push_back({e.Char, e.Scan, e.Break});
  return keys;
}

// The same bytes give the same keys wherever the reads split them: once at each position,
// and one byte a read.
TEST(TerminalKeys, TheKeysDoNotDependOnWhereAReadSplits) {
  std::string all;
  for (const Case& k : kCases) all += k.bytes;
  // The table's key lists joined together would not match: the case "Esc Esc" leaves an Esc
  // waiting, which the next case's first byte turns into one more key.
  std::vector<Key> whole = Decode(all);
  // Both ends are included, so an empty read before or after the bytes must change nothing.
  for (std::size_t at = 0; at <= all.size(); ++at) {
    EXPECT_EQ(DecodeInReads({all.substr(0, at), all.substr(at)}), whole) << "split at " << at;
  }
  std::vector<std::string> bytes;
  for (char b : all) bytes.emplace_back(1, b);
  EXPECT_EQ(DecodeInReads(bytes), whole);
}

TEST(TerminalKeys, AnOverlongSequenceIsDropped) {
  // The sequence is 43 bytes long; only the 'z' after its final '~' may come through.
  EXPECT_EQ(Decode("\x1b[" + std::string(40, '1') + "~z"), (std::vector<Key>{{'z', 0x2C}}));
}
}  // namespace
