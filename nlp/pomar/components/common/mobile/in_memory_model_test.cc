/*
 * Builds memory images, some of them cut short or malformed, and checks what the readers return
 * and which messages they log. The tests climb the layers: the raw image readers, the DataStore
 * that finds blobs by key, the filling of a TaskContext from a TaskSpec, and ScopedInMemoryModel,
 * which joins them and serves input bytes through GetBytesForInput. A LogCapture is created or
 * cleared just before the calls whose messages are compared, so earlier messages do not mix in.
 * Model keys are shared state: the key a model receives depends on which models are alive at that
 * moment.
 */
#include "nlp/pomar/components/common/mobile/in_memory_model.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/memory_image_reader.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/memory_image_writer.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::tolva_testing::WriteInMemoryModelImage;
using ::tolva_testing::WriteMemoryImage;

// Finds `text` anywhere inside a message, so a case may name just a part of it; the Contains
// matcher used in other tests compares whole messages.
bool AnyLogHas(const LogCapture& log, const std::string& text) {
  for (const std::string& m : log.Messages()) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

// Each pair becomes an input with one file part, the most that FillTaskContextFromSpec accepts.
// The parameter language=de goes into every spec, so a test can also see whether parameters
// arrived or, after a failure, stayed out.
TaskSpec SpecWithInputs(std::initializer_list<std::pair<const char*, const char*>> inputs) {
  TaskSpec spec;
  for (const auto& [name, path] : inputs) {
    TaskInput* input = spec.add_input();
    input->set_name(name);
    input->add_part()->set_file_path(path);
  }
  TaskSpec_Parameter* p = spec.add_parameter();
  p->set_name("language");
  p->set_value("de");
  return spec;
}

TEST(MemoryImageReaderTest, SignatureAndHeaderChecks) {
  struct Case {
    const char* what;
    std::string image;
    const char* logged;
  };
  MemoryImageHeader big_endian;
  big_endian.set_is_little_endian(false);
  // With an empty header and an empty index the image is 25 + 4 + 0 + 4 + 0 = 33 bytes, which
  // fixes the cut points used below.
  const std::string good = WriteMemoryImage(MemoryImageHeader(), "", {});
  std::string wrong = good;
  wrong[3] = 'X';
  // The cases follow the order of the reader's checks. 24 bytes are one short of the signature, 27
  // leave two of the four header length bytes, and 29 end right after the empty header, so the
  // index length is missing. The bad header announces two bytes, FF FF, which form a varint that
  // never ends. Its string is built with an explicit size because the zeros would otherwise end
  // it.
  const Case cases[] = {
      {"24 bytes", good.substr(0, 24), "Not enough bytes to check signature"},
      {"other signature", wrong,
       "Different signature: actual \"MemXry image $5%1#o3-1x32\" != expected \"Memory image "
       "$5%1#o3-1x32\""},
      {"big endian", WriteMemoryImage(big_endian, "", {}),
       "Memory image is big endian. Local system is different and we don't currently support "
       "conversion between the two."},
      {"no header", good.substr(0, 27), "Unable to read header_proto_str"},
      {"no index", good.substr(0, 25 + 4), "Unable to read trimmed proto binary serialization"},
      {"bad header", std::string(kMemoryImageSignature) + std::string("\x02\0\0\0\xFF\xFF", 6),
       "Unable to parse MemoryImageHeader"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    GeneralMemoryImageReader reader(c.image.data(), c.image.size());
    EXPECT_FALSE(reader.success()) << c.what;
    EXPECT_TRUE(AnyLogHas(log, c.logged)) << c.what;
  }
  // A null start counts as zero bytes whatever size is passed, so this fails at the signature
  // check without touching memory.
  GeneralMemoryImageReader empty(nullptr, 100);
  EXPECT_FALSE(empty.success());
  GeneralMemoryImageReader ok(good.data(), good.size());
  EXPECT_TRUE(ok.success());
}

TEST(MemoryImageReaderTest, BlobsStartAtMultiplesOfTheAlignment) {
  // A header of exactly 10 bytes and an index of exactly 20.
  MemoryImageHeader header;
  // Two bytes each for the three scalar fields and four for the blob_info entry (tag, length, and
  // a two-byte num_bytes) make up the 10. The offsets expected below depend on these sizes, hence
  // the two size assertions.
  header.set_aux_int_1(1);
  header.set_is_little_endian(true);
  header.set_blob_alignment(8);
  header.add_blob_info()->set_num_bytes(3);
  ASSERT_EQ(header.ByteSizeLong(), 10u);
  memory_image::DataStoreProto store;
  (*store.mutable_entry())["abcdefghijkl"].set_blob_index(0);
  const std::string index = store.SerializeAsString();
  ASSERT_EQ(index.size(), 20u);

  const std::string image = WriteMemoryImage(header, index, {"xyz"});
  GuardedBuffer bytes(image);
  MemoryImageReader<memory_image::DataStoreProto> reader(bytes.data(), bytes.size());
  ASSERT_TRUE(reader.success());
  const char* start = bytes.data();
  const DataBlobView trimmed = reader.trimmed_proto_serialization();
  // The index ends at 25 + 4 + 10 + 4 + 20 = 63. The next multiple of 8 is 64, so exactly one
  // padding byte precedes the blob.
  EXPECT_EQ(static_cast<const char*>(trimmed.data()) + trimmed.size() - start, 63);
  const DataBlobView blob = reader.data_blob_view(0);
  EXPECT_EQ(static_cast<const char*>(blob.data()) - start, 64);
  EXPECT_EQ(blob.ToStringView(), "xyz");
  EXPECT_EQ(reader.trimmed_proto().entry().at("abcdefghijkl").blob_index(), 0);

  LogCapture log;
  // With one blob the valid range is [0, 1): index 1 is the first one past it and -1 lies below
  // it. Both yield the empty view.
  EXPECT_EQ(reader.data_blob_view(1).data(), nullptr);
  EXPECT_EQ(reader.data_blob_view(-1).size(), 0u);
  EXPECT_THAT(log.Messages(),
              Contains("Blob index 1 outside range [0, 1); will return empty data chunk"));
}

// The reader looks at the alignment inside its loop over the blobs, so a zero goes unnoticed until
// there is a blob to place.
TEST(MemoryImageReaderTest, AlignmentBelowOneFailsOnlyWithBlobs) {
  MemoryImageHeader header;
  header.set_blob_alignment(0);
  const std::string no_blobs = WriteMemoryImage(header, "", {});
  EXPECT_TRUE(GeneralMemoryImageReader(no_blobs.data(), no_blobs.size()).success());

  // The same header with one blob must be refused before the reader takes a remainder by the
  // alignment, which would divide by zero.
  header.add_blob_info()->set_num_bytes(1);
  const std::string one_blob = WriteMemoryImage(header, "", {"a"});
  LogCapture log;
  EXPECT_FALSE(GeneralMemoryImageReader(one_blob.data(), one_blob.size()).success());
  EXPECT_THAT(log.Messages(), Contains("Unable to align for blob #0"));

  // A blob longer than what is left.
  MemoryImageHeader long_blob;
  // The header promises 1000 bytes while only three follow. The writer copies blob_info as given,
  // which is what makes such a mismatch possible.
  long_blob.add_blob_info()->set_num_bytes(1000);
  const std::string short_image = WriteMemoryImage(long_blob, "", {"abc"});
  log.Clear();
  EXPECT_FALSE(GeneralMemoryImageReader(short_image.data(), short_image.size()).success());
  EXPECT_THAT(log.Messages(), Contains("Not enough bytes for blob #0"));
}

TEST(MemoryImageReaderTest, EveryTruncationFailsInsideItsBytes) {
  const std::string image =
      WriteInMemoryModelImage(SpecWithInputs({{"network", "net"}}), {{"net", "0123456789"}}, 16);
  // Starts at the empty prefix and stops one byte before the full image, so the cuts fall in the
  // signature, the lengths, the header, the index and the blobs. Even the longest prefix must
  // fail, since it lacks the final byte of the last blob.
  for (size_t n = 0; n < image.size(); ++n) {
    GuardedBuffer prefix(image.substr(0, n));
    LogCapture log;
    memory_image::DataStore store(prefix.view());
    if (store.success()) {
      // Only padding after the last blob may be cut: none here.
      ADD_FAILURE() << n;
    }
  }
  memory_image::DataStore whole(image);
  EXPECT_TRUE(whole.success());
  EXPECT_EQ(whole.GetData("net"), "0123456789");
}

// The four entries cover the outcomes of a lookup: a valid blob index, inline data, no value at
// all, and an index beyond the single blob.
TEST(DataStoreTest, ServesBlobEntriesOnly) {
  MemoryImageHeader header;
  header.add_blob_info()->set_num_bytes(2);
  memory_image::DataStoreProto store_proto;
  (*store_proto.mutable_entry())["blob"].set_blob_index(0);
  (*store_proto.mutable_entry())["inline"].set_inline_bytes("inline data");
  (*store_proto.mutable_entry())["nothing"];
  (*store_proto.mutable_entry())["far"].set_blob_index(7);
  const std::string image = WriteMemoryImage(header, store_proto.SerializeAsString(), {"ok"});
  memory_image::DataStore store(image);
  // The entry pointing at blob 7 does not stop the store from opening; blob indexes are checked
  // when a key is looked up.
  ASSERT_TRUE(store.success());
  EXPECT_EQ(store.GetData("blob"), "ok");

  LogCapture log;
  // Inline bytes are not served: such an entry gets the same message and the same null view as one
  // without a value.
  EXPECT_EQ(store.GetData("inline").data(), nullptr);
  EXPECT_EQ(store.GetData("nothing").data(), nullptr);
  EXPECT_THAT(log.Messages(),
              ElementsAre("DataStoreEntryBytes with no blob_index; will return empty data chunk.",
                          "DataStoreEntryBytes with no blob_index; will return empty data chunk."));
  log.Clear();
  // "far" is found in the index and then fails the blob range check, while "absent" is not found
  // in the index. The two messages tell these cases apart.
  EXPECT_EQ(store.GetData("far").data(), nullptr);
  EXPECT_EQ(store.GetData("absent").data(), nullptr);
  EXPECT_THAT(log.Messages(),
              ElementsAre("Blob index 7 outside range [0, 1); will return empty data chunk",
                          "Unknown key: \"absent\" (6 bytes); will return empty data chunk"));

  log.Clear();
  memory_image::DataStore invalid(image.substr(0, 10));
  EXPECT_EQ(invalid.GetData("blob").data(), nullptr);
  // The first two messages come from construction, the third from GetData, which gives up before
  // looking for the key.
  EXPECT_THAT(log.Messages(),
              ElementsAre("Not enough bytes to check signature",
                          "Unable to successfully initialize DataStore.",
                          "DataStore::GetData(\"blob\" (4 bytes)) called on invalid "
                          "DataStore; will return empty data chunk"));

  // An index that is no data store.
  MemoryImageHeader plain;
  // The layout of this image is valid, so the general reader succeeds. The three FF bytes are an
  // unfinished varint, and success is withdrawn only when the index is parsed as a DataStoreProto.
  const std::string garbage = WriteMemoryImage(plain, "\xFF\xFF\xFF", {});
  log.Clear();
  memory_image::DataStore unparsable(garbage);
  EXPECT_FALSE(unparsable.success());
  EXPECT_THAT(log.Messages(), Contains("Unable to parse the trimmed proto"));
}

TEST(FillTaskContextFromSpecTest, InputsAndParameters) {
  TaskSpec spec = SpecWithInputs({{"tag-map", "tags"}});
  spec.add_input()->set_name("empty");
  // SpecWithInputs has already added language=de; of two parameters with the same name the later
  // value, "fr", must win.
  TaskSpec_Parameter* again = spec.add_parameter();
  again->set_name("language");
  again->set_value("fr");
  TaskContext context;
  ASSERT_TRUE(FillTaskContextFromSpec(&context, spec));
  EXPECT_EQ(context.GetInputPath("tag-map"), "tags");
  EXPECT_EQ(context.GetInputPath("empty"), "");
  EXPECT_EQ(context.Get("language", ""), "fr");
  EXPECT_FALSE(FillTaskContextFromSpec(nullptr, spec));

  // The second file part makes the whole spec unacceptable. The context must then hold no
  // parameters, although the spec still carries two of them.
  spec.mutable_input(0)->add_part()->set_file_path("more");
  TaskContext refused;
  LogCapture log;
  EXPECT_FALSE(FillTaskContextFromSpec(&refused, spec));
  EXPECT_THAT(log.Messages(), Contains("Unsupported: TaskInput tag-map has 2 > 1 files"));
  EXPECT_TRUE(refused.parameters().empty());
}

// The first model gets the plain name as its key, and later ones get the suffixes _1, _2 and so on
// while the earlier keys are in use.
TEST(ScopedInMemoryModelTest, KeysAreNumberedAndFreedAgain) {
  const std::string image =
      WriteInMemoryModelImage(SpecWithInputs({{"network", "net.bin"}}), {{"net.bin", "NET"}});
  auto first = std::make_unique<ScopedInMemoryModel>("sort-reordering", image);
  auto second = std::make_unique<ScopedInMemoryModel>("sort-reordering", image);
  auto third = std::make_unique<ScopedInMemoryModel>("sort-reordering", image.data(), image.size());
  EXPECT_EQ(first->Get("MODEL-KEY-1@%", ""), "sort-reordering");
  EXPECT_EQ(second->Get("MODEL-KEY-1@%", ""), "sort-reordering_1");
  EXPECT_EQ(third->Get("MODEL-KEY-1@%", ""), "sort-reordering_2");
  EXPECT_EQ(third->Get("language", ""), "de");
  EXPECT_EQ(GetBytesForInput(third.get(), "network"), "NET");
  // Destroying the second model frees sort-reordering_1. The fourth model takes this gap although
  // _2 is still held, so the lowest free suffix is used, not a running count.
  second.reset();
  ScopedInMemoryModel fourth("sort-reordering", image);
  EXPECT_EQ(fourth.Get("MODEL-KEY-1@%", ""), "sort-reordering_1");

  // Both models were built over the same string, so their views of "net.bin" must start at the
  // same address. It also means that the string has to outlive the models.
  const char* data = nullptr;
  size_t size = 0;
  GetBytesForInput(&fourth, "network", &data, &size);
  EXPECT_EQ(std::string(data, size), "NET");
  EXPECT_EQ(data, GetBytesForInput(first.get(), "network").data());  // in place, not copied
}

TEST(ScopedInMemoryModelTest, FailuresLeaveAContextWithoutKey) {
  TaskSpec two_parts = SpecWithInputs({{"network", "a"}});
  two_parts.mutable_input(0)->add_part()->set_file_path("b");
  // Each image fails at a different stage, matched by position with `reasons`: a readable spec
  // with two parts for one input, bytes that are no image, and a valid image whose index has no
  // task-spec entry.
  const std::string images[] = {
      WriteInMemoryModelImage(two_parts, {{"a", "A"}}),
      std::string("not an image"),
      WriteMemoryImage(MemoryImageHeader(), "", {}),
  };
  const char* reasons[] = {"Unable to fill TaskContext from spec", "Unable to get TaskSpec",
                           "Can't find data blob for TaskSpec, i.e., entry TASK-SPEC-#@"};
  for (int i = 0; i < 3; ++i) {
    LogCapture log;
    ScopedInMemoryModel model("m", images[i]);
    // The first spec does carry language=de, so an empty parameter list shows that a failed model
    // keeps nothing of its spec.
    EXPECT_TRUE(model.parameters().empty()) << i;
    EXPECT_TRUE(model.input_paths().empty()) << i;
    EXPECT_THAT(log.Messages(), Contains(reasons[i])) << i;
  }

  // Task-spec bytes that do not parse.
  MemoryImageHeader header;
  // The two FF bytes are stored as a proper blob under the task-spec key. The store opens and the
  // lookup succeeds, so the failure comes from parsing the TaskSpec itself.
  header.add_blob_info()->set_num_bytes(2);
  memory_image::DataStoreProto store;
  (*store.mutable_entry())["TASK-SPEC-#@"].set_blob_index(0);
  const std::string bad_spec = WriteMemoryImage(header, store.SerializeAsString(), {"\xFF\xFF"});
  LogCapture log;
  ScopedInMemoryModel model("m", bad_spec);
  EXPECT_THAT(log.Messages(), Contains("Error parsing TaskSpec"));
}

TEST(ScopedInMemoryModelTest, AModelCannotNameAnotherModelsKey) {
  const std::string image =
      WriteInMemoryModelImage(SpecWithInputs({{"network", "n"}}), {{"n", "VICTIM"}});
  auto victim = std::make_unique<ScopedInMemoryModel>("shared", image);
  std::vector<std::unique_ptr<ScopedInMemoryModel>> fill;
  // Together with the first model this occupies "shared" and "shared_1" to "shared_99", 100 keys
  // in all, after which registration under this name fails.
  for (int i = 1; i < 100; ++i) fill.push_back(std::make_unique<ScopedInMemoryModel>("shared", image));
  EXPECT_EQ(fill.back()->Get("MODEL-KEY-1@%", ""), "shared_99");

  // This spec carries a parameter with the very name under which a model's key is kept, set to the
  // key of the first model. If it were honoured, lookups through the new context would reach the
  // other model's bytes.
  TaskSpec forged = SpecWithInputs({{"network", "n"}});
  TaskSpec_Parameter* key = forged.add_parameter();
  key->set_name("MODEL-KEY-1@%");
  key->set_value("shared");
  const std::string forged_image = WriteInMemoryModelImage(forged, {{"n", "FORGED"}});
  {
    LogCapture log;
    ScopedInMemoryModel attacker("shared", forged_image);  // all keys taken
    EXPECT_THAT(log.Messages(), Contains("Unable to register shared"));
    // The default "none" separates a parameter set to the empty string from one that is absent.
    // The result "" shows that the value from the spec was overwritten even though registration
    // failed.
    EXPECT_EQ(attacker.Get("MODEL-KEY-1@%", "none"), "");
    EXPECT_TRUE(GetBytesForInput(&attacker, "network").empty());
  }
  // The victim survived the attacker's destruction.
  EXPECT_EQ(GetBytesForInput(victim.get(), "network"), "VICTIM");

  // Frees the suffixed keys while the first model still holds "shared". The new model therefore
  // registers as shared_1, and this key again replaces the one from the spec.
  fill.clear();
  ScopedInMemoryModel registered("shared", forged_image);
  EXPECT_EQ(registered.Get("MODEL-KEY-1@%", ""), "shared_1");
  EXPECT_EQ(GetBytesForInput(&registered, "network"), "FORGED");
}

// Walks through the lookup one step at a time: no path for the input, then a path but no model
// key, then a key that is not registered. Each call logs exactly one message.
TEST(GetBytesForInputTest, ReportsWhatIsMissing) {
  LogCapture log;
  TaskContext context;
  EXPECT_EQ(GetBytesForInput(&context, "network").data(), nullptr);
  context.SetInputPath("network", "n");
  EXPECT_EQ(GetBytesForInput(&context, "network").data(), nullptr);
  context.SetParameter("MODEL-KEY-1@%", "never-registered");
  // Starts from a non-null pointer and a nonzero size, so the checks below prove that a failed
  // call resets both outputs.
  const char* data = "x";
  size_t size = 9;
  GetBytesForInput(&context, "network", &data, &size);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_THAT(log.Messages(),
              ElementsAre("No file name for TaskInput network",
                          "No model key among TaskContext parameters",
                          "No model registered under key \"never-registered\" (16 bytes); "
                          "most likely, this is "
                          "an internal error"));
}

TEST(LowLevelMemReaderTest, ReadsWithinItsBytes) {
  // A length of 3 followed by four characters: ReadString consumes 4 + 3 = 7 bytes and leaves one.
  // The explicit size keeps the zero bytes of the length in the string.
  const std::string bytes("\x03\0\0\0abcd", 8);
  LowLevelMemReader reader(bytes.data(), bytes.size());
  std::string text;
  ASSERT_TRUE(reader.ReadString(&text));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(reader.GetNumConsumedBytes(), 7u);
  LogCapture log;
  char out[2];
  EXPECT_FALSE(reader.Read(out, 2));
  // One byte is still left, because the failed Read consumed nothing. ReadString tests for four
  // bytes before calling Read, so only its own message appears.
  EXPECT_FALSE(reader.ReadString(&text));
  EXPECT_THAT(log.Messages(), ElementsAre("Not enough bytes: available 1 < required 2",
                                          "Unable to read string size"));
  log.Clear();
  // The length itself is readable but claims 9 bytes where two remain.
  const std::string long_string("\x09\0\0\0ab", 6);
  LowLevelMemReader short_reader(long_string.data(), long_string.size());
  EXPECT_FALSE(short_reader.ReadString(&text));
  EXPECT_THAT(log.Messages(), ElementsAre("Not enough bytes: 2 available < 9 required"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
