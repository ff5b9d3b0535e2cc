/*
 * Saves traces into strings and files and checks them both as raw words and through TraceReader.
 * The fixture resets the shared runtime around each test, but the event and zone registries keep
 * growing, so tests that need exact chunk sizes first bring a checkpoint up to date with Covered.
 * Further tests cover consumption, appending, failing streams and savers that race with writers.
 * The last three drive StringTable, EventBuffer and OutputBuffer directly, without the runtime.
 */
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/fixtures/trace_reader.h"
#include "tracing/event_buffer.h"
#include "tracing/event_definition.h"
#include "tracing/output_buffer.h"
#include "tracing/runtime.h"

namespace pelto {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using tolva_testing::TraceReader;

// Copies the bytes because `at` need not be aligned for a uint32_t. The word is read in the host's
// byte order, which equals the file's on a little-endian machine. There is no bounds check:
// callers assert the size first.
uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// `at` counts bytes and `count` words: (bytes, 12, 9) reads bytes 12 to 47.
std::vector<uint32_t> WordsAt(const std::string& bytes, size_t at, size_t count) {
  std::vector<uint32_t> words;
  for (size_t i = 0; i < count; ++i) words.push_back(WordAt(bytes, at + 4 * i));
  return words;
}

// An operator-like event with a sequence number.
const EventIf<uint32_t>& StepEvent() {
  static const EventIf<uint32_t> event(EventDefinition::NextWireId(), 1, 0, "test.step:seq");
  return event;
}

class TraceFileTest : public ::testing::Test {
 protected:
  // Destroys buffers and tasks, so task numbers restart at 0, while definitions, zones and thread
  // numbers of earlier tests remain.
  void SetUp() override { runtime_->ResetForTesting(); }
  void TearDown() override { runtime_->ResetForTesting(); }

  std::string Save(const Runtime::SaveOptions& options, bool expect_ok = true) {
    std::ostringstream out;
    EXPECT_EQ(runtime_->Save(&out, options), expect_ok);
    return out.str();
  }
  // A checkpoint that covers every definition and zone made so far (the
  // define event's own definition is registered by the first save); the
  // reader has read both saves.
  Runtime::SaveOptions Covered() {
    // The returned options still point to checkpoint_, so a later save with them, or with a copy,
    // continues from here. The first save carries the file header and needs ReadFile; the second
    // has none and needs ReadChunks.
    options_.checkpoint = &checkpoint_;
    EXPECT_TRUE(reader_.ReadFile(Save(options_)).ok());
    EXPECT_TRUE(reader_.ReadChunks(Save(options_)).ok());
    return options_;
  }

  Runtime* runtime_ = Runtime::GetInstance();
  TraceReader reader_;
  Runtime::SaveCheckpoint checkpoint_;
  Runtime::SaveOptions options_;
};

TEST_F(TraceFileTest, FirstSaveBeginsWithTheFileHeaderAndHeaderChunk) {
  const std::string bytes = Save(Runtime::SaveOptions::kDefault);
  // The 12 bytes of leading words and the header chunk of 24 + 12 + 140 bytes, the last number
  // being 138 padded to 4.
  ASSERT_GE(bytes.size(), 12u + 176u);
  EXPECT_EQ(bytes.substr(0, 12),
            std::string("\xEF\xBE\xAD\xDE\x00\x44\x21\xE8\x0A\x00\x00\x00", 12));
  // Six words of chunk header and three of part header. The part's length stays 138 without
  // padding, while the chunk's 176 includes it.
  EXPECT_THAT(WordsAt(bytes, 12, 9), ElementsAre(1u, 1u, 176u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u,
                                                 0x10000u, 0u, 138u));
  // 48 is 12 + 24 + 12, the end of the part header; the JSON ends at 186 and two zero bytes bring
  // the chunk to 188.
  const std::string json = bytes.substr(48, 138);
  // The checksum pins the exact text, so any edit to the JSON fails here.
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(json.data()), json.size()), 0x5304109au);
  EXPECT_EQ(bytes.substr(186, 2), std::string(2, '\0'));

  // The definitions chunk follows and defines at least scope leave and
  // zone create.
  TraceReader reader;
  ASSERT_TRUE(reader.ReadFile(bytes).ok());
  // No buffer is registered after the reset, which leaves just the header chunk and the
  // definitions chunk.
  ASSERT_EQ(reader.chunks().size(), 2u);
  EXPECT_EQ(reader.chunks()[1].id, 2u);
  std::set<std::string> defined;
  for (const TraceReader::Event& event : reader.events()) {
    // Events with wire id 1 are the definitions; the reader gives the defined name in texts[3] and
    // its argument list in texts[4].
    if (event.wire_id == 1) defined.insert(event.texts[3] + "(" + event.texts[4] + ")");
  }
  EXPECT_TRUE(defined.count("pelto.scope#leave()"));
  EXPECT_TRUE(defined.count("pelto.zone#create(uint16 zoneId, ascii name, ascii type, "
                            "ascii location)"));
}

TEST_F(TraceFileTest, CoveredCheckpointWithoutBuffersIsOneEmptyChunk) {
  Runtime::SaveOptions options = Covered();
  EXPECT_FALSE(checkpoint_.needs_file_header);
  const std::string bytes = Save(options);
  // The chunk header and two part headers, 24 + 2 * 12, with no data behind them.
  ASSERT_EQ(bytes.size(), 48u);
  const std::vector<uint32_t> words = WordsAt(bytes, 0, 12);
  EXPECT_THAT(std::vector<uint32_t>(words.begin(), words.begin() + 4),
              ElementsAre(2u, 2u, 48u, 0u));
  // Skips word 4, the end time, which comes from the clock. Both offsets are 0 because the string
  // part is empty and takes no room.
  EXPECT_THAT(std::vector<uint32_t>(words.begin() + 5, words.end()),
              ElementsAre(2u, 0x30000u, 0u, 0u, 0x20002u, 0u, 0u));
}

TEST_F(TraceFileTest, SilentBufferWritesItsPrefixOnly) {
  Runtime::SaveOptions options = Covered();
  EventBuffer* buffer = runtime_->RegisterExternalThread("silent", "THREAD", "");
  const size_t before = reader_.chunks().size();
  // The definitions chunk holds the new zone; the buffer's chunk follows.
  ASSERT_TRUE(reader_.ReadChunks(Save(options)).ok());
  ASSERT_EQ(reader_.chunks().size(), before + 2);
  const TraceReader::Chunk& chunk = reader_.chunks().back();
  // Chunk header, two part headers and the prefix of three 4-byte slots; the string part adds
  // nothing.
  EXPECT_EQ(chunk.length, 24u + 24u + 12u);
  EXPECT_EQ(chunk.parts[0].length, 0u);
  ASSERT_EQ(chunk.parts[1].length, 12u);
  EXPECT_EQ(chunk.parts[1].data,
            std::string(reinterpret_cast<const char*>(buffer->prefix_slots().data()), 12));
  // Only the ending is compared, as the number in front depends on how many threads the process
  // registered before.
  EXPECT_THAT(reader_.ZoneName(reader_.events().back().zone), EndsWith(":silent"));
}

// An event takes 3 slots, so 3000 of them need 9000 and spill over at least two chunks of 4096.
// The three saves should yield 3000, 5 and 0 events. One reader takes them all in turn, so it
// keeps the definitions and zones that later saves leave out.
TEST_F(TraceFileTest, ConsumingSavesWriteOnlyWhatIsNew) {
  Runtime::SaveOptions options = Covered();
  options.clear_thread_data = true;
  EventBuffer* buffer = runtime_->PopTaskEventBuffer("steps");
  // Enough events to fill several chunks.
  for (uint32_t i = 0; i < 3000; ++i) StepEvent().InvokeSpecific(buffer, i);
  TraceReader& reader = reader_;
  ASSERT_TRUE(reader.ReadChunks(Save(options)).ok());
  for (uint32_t i = 3000; i < 3005; ++i) StepEvent().InvokeSpecific(buffer, i);
  ASSERT_TRUE(reader.ReadChunks(Save(options)).ok());
  // Nothing new: the buffer's chunk holds its prefix only.
  ASSERT_TRUE(reader.ReadChunks(Save(options)).ok());

  std::vector<uint32_t> seen;
  for (const TraceReader::Event& event : reader.events()) {
    if (event.name != "test.step") continue;
    EXPECT_EQ(reader.ZoneName(event.zone), "steps:0");
    seen.push_back(event.arguments[0]);
  }
  // Comparing against 0 to 3004 in order catches a lost, repeated or reordered event in one check.
  std::vector<uint32_t> want(3005);
  for (uint32_t i = 0; i < want.size(); ++i) want[i] = i;
  EXPECT_THAT(seen, ElementsAreArray(want));
  EXPECT_EQ(reader.chunks().back().parts[1].length, 12u);
  // Fully consumed chunks were freed: only the tail is left.
  EXPECT_EQ(buffer->head(), buffer->tail());
}

// 5000 events are 60,000 bytes, several chunks of 16,384, yet the clear leaves only the 12 bytes
// of the prefix. One more event then adds 12, which gives 24 and shows that the buffer still
// records.
TEST_F(TraceFileTest, ClearThreadDataKeepsThePrefix) {
  EventBuffer* buffer = runtime_->RegisterExternalThread("cleared", "THREAD", "");
  for (uint32_t i = 0; i < 5000; ++i) StepEvent().InvokeSpecific(buffer, i);
  runtime_->ClearThreadData();
  OutputBuffer::PartHeader events;
  buffer->PopulateHeader(&events);
  EXPECT_EQ(events.length, 12u);
  EXPECT_EQ(buffer->head(), buffer->tail());
  StepEvent().InvokeSpecific(buffer, 7);
  buffer->PopulateHeader(&events);
  EXPECT_EQ(events.length, 24u);
}

TEST_F(TraceFileTest, AppendingToAnEmptyFileStartsTheCheckpointOver) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Path("trace.bin");
  // Leaves an existing file of zero bytes, the case in which SaveToFile must drop the checkpoint.
  std::ofstream(path).close();
  EventBuffer* buffer = runtime_->RegisterExternalThread("appender", "THREAD", "");
  StepEvent().InvokeSpecific(buffer, 1);

  // Claims that the header and 1000 definitions and zones are already in the file. Were it
  // believed, the file would lack its header and start at index 1000.
  Runtime::SaveCheckpoint checkpoint{false, 1000, 1000};
  Runtime::SaveOptions options;
  options.checkpoint = &checkpoint;
  options.clear_thread_data = true;
  options.open_mode = std::ios::app | std::ios::binary;
  ASSERT_TRUE(runtime_->SaveToFile(path, options));
  EXPECT_FALSE(checkpoint.needs_file_header);
  // Equal to the whole registry: the zones were counted again from 0, not from 1000.
  EXPECT_EQ(checkpoint.zones_written, ZoneRegistry::GetInstance().GetZones(0).size());
  StepEvent().InvokeSpecific(buffer, 2);
  // The file is no longer empty: no second file header.
  ASSERT_TRUE(runtime_->SaveToFile(path, options));

  TraceReader reader;
  const std::string bytes = ReadFileBytes(path);
  ASSERT_TRUE(reader.ReadFile(bytes).ok()) << reader.ReadFile(bytes).message();
  std::vector<uint32_t> seen;
  for (const TraceReader::Event& event : reader.events()) {
    if (event.name == "test.step") seen.push_back(event.arguments[0]);
  }
  // Each value appears once: the first save consumed event 1, so the second appended only event 2.
  EXPECT_THAT(seen, ElementsAre(1u, 2u));
  EXPECT_THAT(reader.ZoneName(reader.events().back().zone), EndsWith(":appender"));
}

TEST_F(TraceFileTest, FileThatDoesNotOpenFails) {
  Runtime::SaveCheckpoint checkpoint;
  Runtime::SaveOptions options;
  options.checkpoint = &checkpoint;
  // The open fails before Save is called, so nothing can touch the checkpoint.
  EXPECT_FALSE(runtime_->SaveToFile("/nonexistent-dir/trace.bin", options));
  EXPECT_TRUE(checkpoint.needs_file_header);
}

TEST_F(TraceFileTest, FailedStreamFailsTheSave) {
  std::ostringstream out;
  // fail() is true for badbit as well as failbit, which is what both the flush check and the final
  // check of Save test.
  out.setstate(std::ios::badbit);
  Runtime::SaveCheckpoint checkpoint;
  Runtime::SaveOptions options;
  options.checkpoint = &checkpoint;
  EXPECT_FALSE(runtime_->Save(&out, options));
  // Nothing reached the stream: the header and the counts are still due.
  EXPECT_TRUE(checkpoint.needs_file_header);
  EXPECT_EQ(checkpoint.event_definitions_written, 0u);
}

// Keeps what is written to it, except the first write, which fails.
class FailsOnceBuffer : public std::streambuf {
 public:
  const std::string& bytes() const { return bytes_; }

 protected:
  // Taking 0 of n bytes makes the ostream set its error state, and later writes on that stream are
  // dropped until clear() is called.
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    if (!failed_) {
      failed_ = true;
      return 0;
    }
    bytes_.append(data, static_cast<size_t>(n));
    return n;
  }
  // No put area is set up, so single characters arrive here. They go through xsputn to share the
  // one failure and the same storage. An eof argument carries no character and must still report
  // success, hence not_eof.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  bool failed_ = false;
  std::string bytes_;
};

TEST_F(TraceFileTest, ASaveRetriedAfterAFailedWriteStartsWithTheFileHeader) {
  FailsOnceBuffer buffer;
  std::ostream out(&buffer);
  Runtime::SaveCheckpoint checkpoint;
  Runtime::SaveOptions options;
  options.checkpoint = &checkpoint;
  // The lost write leaves the stream failed, so the flush in Save fails too and needs_file_header
  // stays true.
  EXPECT_FALSE(runtime_->Save(&out, options));
  // Without this the retry would fail as well, since the error state outlives the first save.
  out.clear();
  ASSERT_TRUE(runtime_->Save(&out, options));
  EXPECT_FALSE(checkpoint.needs_file_header);
  // The retry's magic word stands at offset 0, so the failed save left no bytes in front of it.
  EXPECT_EQ(WordsAt(buffer.bytes(), 0, 3), (std::vector<uint32_t>{0xDEADBEEF, 0xE8214400, 10}));
  TraceReader reader;
  EXPECT_TRUE(reader.ReadFile(buffer.bytes()).ok());
}

// Savers on several threads while writers record: every event is written
// exactly once, in order per writer.
TEST_F(TraceFileTest, ConcurrentConsumingSavesLoseAndRepeatNothing) {
  constexpr int kWriters = 4;
  constexpr uint32_t kEvents = 20000;
  std::vector<EventBuffer*> buffers;
  for (int i = 0; i < kWriters; ++i) {
    buffers.push_back(runtime_->RegisterExternalThread("writer", "THREAD", ""));
  }
  // A writer counts itself out only after its last event, so the savers keep going while any
  // writer is still recording.
  std::atomic<int> running{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (uint32_t i = 0; i < kEvents; ++i) StepEvent().InvokeSpecific(buffers[w], i);
      --running;
    });
  }
  // No checkpoint: every save is a complete file with its own header, definitions and zones, and
  // can be read by a fresh reader.
  Runtime::SaveOptions options;
  options.clear_thread_data = true;
  // One list per saver, so the savers append without a lock.
  std::vector<std::string> saves[2];
  std::vector<std::thread> savers;
  for (int s = 0; s < 2; ++s) {
    savers.emplace_back([&, s] {
      while (running > 0) {
        std::ostringstream out;
        EXPECT_TRUE(runtime_->Save(&out, options));
        saves[s].push_back(out.str());
      }
    });
  }
  for (auto& t : threads) t.join();
  for (auto& t : savers) t.join();
  std::ostringstream last;
  // Collects what was recorded after the savers' final rounds; with all threads joined, nothing
  // can follow it.
  ASSERT_TRUE(runtime_->Save(&last, options));
  saves[0].push_back(last.str());

  std::map<std::string, std::vector<uint32_t>> by_zone;
  for (const auto& list : saves) {
    for (const std::string& bytes : list) {
      TraceReader reader;
      ASSERT_TRUE(reader.ReadFile(bytes).ok());
      for (const TraceReader::Event& event : reader.events()) {
        if (event.name == "test.step") {
          by_zone[reader.ZoneName(event.zone)].push_back(event.arguments[0]);
        }
      }
    }
  }
  // Thread numbers make the four zone names distinct although all were registered as "writer".
  ASSERT_EQ(by_zone.size(), static_cast<size_t>(kWriters));
  for (auto& [zone, seen] : by_zone) {
    ASSERT_EQ(seen.size(), kEvents) << zone;
    // The lists hold saves by saver, not by time, so the values are sorted first. With exactly
    // 20,000 of them, matching 0 to 19,999 leaves no room for a gap or a repeat.
    std::sort(seen.begin(), seen.end());
    for (uint32_t i = 0; i < kEvents; ++i) ASSERT_EQ(seen[i], i) << zone;
  }
}

TEST(StringTableTest, PartsCountWhatTheSnapshotSaw) {
  StringTable table;
  OutputBuffer::PartHeader empty;
  table.PopulateHeader(&empty);
  EXPECT_EQ(empty.type, 0x30000u);
  EXPECT_EQ(empty.length, 0u);
  // Added after `empty` was filled, so writing that part must leave the string out.
  table.GetStringId("late");
  std::ostringstream out;
  OutputBuffer buffer(&out);
  EXPECT_TRUE(table.WriteTo(&empty, &buffer));
  EXPECT_EQ(out.str(), "");

  table.GetStringId("abc");
  OutputBuffer::PartHeader part;
  table.PopulateHeader(&part);
  // Each string counts its NUL: 5 for "late" and 4 for "abc". WriteTo then pads the 9 bytes to 12.
  EXPECT_EQ(part.length, 9u);
  EXPECT_TRUE(table.WriteTo(&part, &buffer));
  EXPECT_EQ(out.str(), std::string("late\0abc\0\0\0\0", 12));

  // A length that cuts a string, and one the table no longer reaches.
  OutputBuffer::PartHeader cut{0x30000, 0, 7};
  EXPECT_FALSE(table.WriteTo(&cut, &buffer));
  // The cleared table holds fewer than the 9 bytes that `part` still announces.
  table.Clear();
  EXPECT_FALSE(table.WriteTo(&part, &buffer));
}

TEST(EventBufferWriteTest, ShortPartsFail) {
  EventBuffer buffer(1024);
  StandardEvents::SetZone(&buffer, 1);
  buffer.FreezePrefixSlots();
  OutputBuffer::PartHeader part;
  buffer.PopulateHeader(&part);
  EXPECT_EQ(part.type, 0x20002u);
  EXPECT_EQ(part.length, 12u);
  // The prefix is 12 bytes, so 8 ends inside its event and 16 asks for a slot the buffer does not
  // have. The null output lets WriteTo judge the length without a stream.
  OutputBuffer::PartHeader shorter{0x20002, 0, 8};
  EXPECT_FALSE(buffer.WriteTo(&shorter, nullptr, false));
  OutputBuffer::PartHeader longer{0x20002, 0, 16};
  EXPECT_FALSE(buffer.WriteTo(&longer, nullptr, false));
}

TEST(OutputBufferTest, OffsetsAndLengthsCountPadding) {
  std::ostringstream out;
  OutputBuffer buffer(&out);
  // The offsets of 99 are placeholders that StartChunk must overwrite. The first part's 5 bytes
  // take 8 with padding, so the second starts at 8, and the chunk is 48 bytes of headers plus 8 +
  // 4.
  OutputBuffer::PartHeader parts[2] = {{7, 99, 5}, {8, 99, 4}};
  buffer.StartChunk({3, 4, 0, 5, 6, 0}, parts, 2);
  EXPECT_EQ(parts[0].offset, 0u);
  EXPECT_EQ(parts[1].offset, 8u);
  EXPECT_THAT(WordsAt(out.str(), 0, 12),
              ElementsAre(3u, 4u, 24u + 24u + 12u, 5u, 6u, 2u, 7u, 0u, 5u, 8u, 8u, 4u));
  buffer.WriteBytes("x", 1);
  buffer.Align();
  // 48 bytes of headers, 1 of data and 3 of padding.
  EXPECT_EQ(buffer.bytes_written(), 52u);
}

}  // namespace
}  // namespace pelto
