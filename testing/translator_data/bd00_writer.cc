/*
 * Turns translation entries into a FlatBuffers dictionary file. MakeBd00 collects the phrases of
 * both directions into two marisa tries, then BuildBd00Mapping looks up key ids in those images
 * and lays the entries out by source id. The tries therefore have to exist before the mappings.
 * WriteBd00 serialises whatever the struct holds, turning absent members into null offsets, which
 * FlatBuffers leaves out of the table.
 */
#include "testing/translator_data/bd00_writer.h"

#include <sstream>

#include "flatbuffers/flatbuffers.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"
#include "translating/offline/dictionary/dictionary_generated.h"

namespace tolva_testing {
namespace {

namespace fb = translating::offline::dictionary;

// Groups the entries by source id, then flattens the groups into parallel vectors: start and count
// are indexed by source id, target_id and part_of_speech by position.
Bd00Mapping BuildBd00Mapping(const std::string& source_trie, const std::string& target_trie,
                             const std::vector<Bd00Entry>& entries) {
  marisa::Trie trie;
  trie.map(source_trie.data(), source_trie.size());
  // One slot per trie key, so that a phrase without entries still gets a start and a count of 0.
  std::vector<std::vector<const Bd00Entry*>> by_id(trie.size());
  for (const Bd00Entry& entry : entries) {
    // Each source must be a key of source_trie, since the id is used as an index unchecked.
    // MakeBd00 ensures it by putting all sources in the trie.
    by_id[MarisaKeyId(source_trie, entry.source)].push_back(&entry);
  }
  Bd00Mapping mapping;
  mapping.start.emplace();
  mapping.count.emplace();
  mapping.target_id.emplace();
  mapping.part_of_speech.emplace();
  for (const std::vector<const Bd00Entry*>& phrase_entries : by_id) {
    // Taken before the group is appended. Groups of 2, 0 and 1 entries give start 0, 2, 2 and
    // count 2, 0, 1.
    mapping.start->push_back(mapping.target_id->size());
    // Counts are stored as bytes, so a phrase can have at most 255 entries.
    mapping.count->push_back(phrase_entries.size());
    for (const Bd00Entry* entry : phrase_entries) {
      mapping.target_id->push_back(MarisaKeyId(target_trie, entry->target));
      mapping.part_of_speech->push_back(entry->part_of_speech);
    }
  }
  return mapping;
}

flatbuffers::Offset<fb::IndexAndContentVectorFb> WriteBd00Mapping(
    flatbuffers::FlatBufferBuilder& builder, const Bd00Mapping& mapping) {
  // Stays null unless written. The vectors are created before the table that refers to them,
  // because FlatBuffers can't build one object inside another.
  flatbuffers::Offset<fb::IndexVectorFb> index;
  if (mapping.write_index) {
    flatbuffers::Offset<flatbuffers::Vector<uint32_t>> start;
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> count;
    // A present but empty vector is still written, with length 0, unlike an absent one.
    if (mapping.start) start = builder.CreateVector(*mapping.start);
    if (mapping.count) count = builder.CreateVector(*mapping.count);
    index = fb::CreateIndexVectorFb(builder, start, count);
  }
  flatbuffers::Offset<fb::ContentVectorFb> content;
  if (mapping.write_content) {
    flatbuffers::Offset<flatbuffers::Vector<int32_t>> target_id;
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> part_of_speech;
    if (mapping.target_id) target_id = builder.CreateVector(*mapping.target_id);
    if (mapping.part_of_speech) part_of_speech = builder.CreateVector(*mapping.part_of_speech);
    content = fb::CreateContentVectorFb(builder, target_id, part_of_speech);
  }
  return fb::CreateIndexAndContentVectorFb(builder, index, content);
}

}  // namespace

std::string MarisaTrieImage(const std::vector<std::string>& keys) {
  marisa::Keyset keyset;
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  // Assigns the key ids; a repeated key gets a single id.
  trie.build(keyset);
  std::ostringstream image;
  marisa::write(image, trie);
  return image.str();
}

int MarisaKeyId(const std::string& image, absl::string_view key) {
  marisa::Trie trie;
  // Maps the image without copying it, so `image` must outlive the trie, as it does within this
  // call.
  trie.map(image.data(), image.size());
  marisa::Agent agent;
  agent.set_query(key.data(), key.size());
  if (!trie.lookup(agent)) return -1;
  return static_cast<int>(agent.key().id());
}

Bd00File MakeBd00(absl::string_view x_lang_code, absl::string_view y_lang_code,
                  const std::vector<Bd00Entry>& x_to_y, const std::vector<Bd00Entry>& y_to_x) {
  // A phrase can be a source in one direction and a target in the other, so both lists feed the
  // same trie and ids agree across the two mappings.
  std::vector<std::string> x_phrases;
  std::vector<std::string> y_phrases;
  for (const Bd00Entry& entry : x_to_y) {
    x_phrases.push_back(entry.source);
    y_phrases.push_back(entry.target);
  }
  for (const Bd00Entry& entry : y_to_x) {
    y_phrases.push_back(entry.source);
    x_phrases.push_back(entry.target);
  }
  Bd00File file;
  file.x_lang_code = std::string(x_lang_code);
  file.y_lang_code = std::string(y_lang_code);
  file.x_trie = MarisaTrieImage(x_phrases);
  file.y_trie = MarisaTrieImage(y_phrases);
  file.x_to_y = BuildBd00Mapping(*file.x_trie, *file.y_trie, x_to_y);
  // The tries swap roles here: Y phrases are now the sources.
  file.y_to_x = BuildBd00Mapping(*file.y_trie, *file.x_trie, y_to_x);
  return file;
}

std::string WriteBd00(const Bd00File& file) {
  flatbuffers::FlatBufferBuilder builder;
  auto string_or_null = [&builder](const std::optional<std::string>& text) {
    return text ? builder.CreateString(*text) : flatbuffers::Offset<flatbuffers::String>();
  };
  auto trie_or_null = [&builder](const std::optional<std::string>& image) {
    if (!image) return flatbuffers::Offset<flatbuffers::Vector<uint8_t>>();
    // Must come right before CreateVector, as it pads for a vector of just this size. It aligns
    // the trie's first byte, not the length in front of it.
    builder.ForceVectorAlignment(image->size(), 1, 8);
    return builder.CreateVector(reinterpret_cast<const uint8_t*>(image->data()), image->size());
  };
  auto mapping_or_null = [&builder](const std::optional<Bd00Mapping>& mapping) {
    return mapping ? WriteBd00Mapping(builder, *mapping)
                   : flatbuffers::Offset<fb::IndexAndContentVectorFb>();
  };
  // All children are finished before the root table is started below; creating one while a table
  // is open would break the builder's nesting rule.
  const auto leading_text = string_or_null(file.leading_text);
  const auto x_lang_code = string_or_null(file.x_lang_code);
  const auto y_lang_code = string_or_null(file.y_lang_code);
  const auto x_trie = trie_or_null(file.x_trie);
  const auto y_trie = trie_or_null(file.y_trie);
  const auto x_to_y = mapping_or_null(file.x_to_y);
  const auto y_to_x = mapping_or_null(file.y_to_x);
  const auto build_date = string_or_null(file.build_date);
  const auto trailing_text = string_or_null(file.trailing_text);
  builder.Finish(fb::CreateBiDirectionDictionaryFb(builder, leading_text, x_lang_code,
                                                   y_lang_code, x_trie, y_trie, x_to_y, y_to_x,
                                                   build_date, trailing_text),
                 file.file_identifier.c_str());
  // Copies the bytes out, since the builder frees its buffer on return.
  return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                     builder.GetSize());
}

}  // namespace tolva_testing
