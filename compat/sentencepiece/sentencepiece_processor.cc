#include "sentencepiece_processor.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/internal/model.h"
#include "compat/sentencepiece/internal/normalizer.h"
#include "compat/sentencepiece/sentencepiece.pb.h"
#include "compat/sentencepiece/sentencepiece_model.pb.h"
#include "compat/sentencepiece/vocabulary_entry.h"

namespace sentencepiece {
namespace {

constexpr int kMaxNBestSize = 1024;

}  // namespace

void SetRandomGeneratorSeed(unsigned int seed) {
  internal::SetRandomSeed(seed);
}

SentencePieceProcessor::SentencePieceProcessor() = default;
SentencePieceProcessor::~SentencePieceProcessor() = default;

absl::Status SentencePieceProcessor::Load(absl::string_view filename) {
  std::ifstream in(std::string(filename), std::ios::binary);
  if (!in) {
    model_.reset();
    normalizer_.reset();
    model_proto_.reset();
    return absl::NotFoundError(
        absl::StrCat("cannot open model file ", filename));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  if (in.bad()) {
    model_.reset();
    normalizer_.reset();
    model_proto_.reset();
    return absl::DataLossError(
        absl::StrCat("cannot read model file ", filename));
  }
  return LoadFromSerializedProto(bytes);
}

absl::Status SentencePieceProcessor::LoadFromSerializedProto(
    absl::string_view serialized) {
  // Judged before a byte of it is parsed; the bound keeps its size an int.
  absl::Status status = CheckVocabularyBytes(serialized.size());
  auto proto = std::make_unique<ModelProto>();
  if (status.ok() && !proto->ParseFromArray(serialized.data(),
                                            static_cast<int>(serialized.size()))) {
    status = absl::InvalidArgumentError("the model does not parse as a ModelProto");
  }
  if (!status.ok()) {
    model_.reset();
    normalizer_.reset();
    model_proto_.reset();
    return status;
  }
  return Load(std::move(proto));
}

absl::Status SentencePieceProcessor::Load(
    std::unique_ptr<ModelProto> model_proto) {
  model_.reset();
  normalizer_.reset();
  model_proto_.reset();
  encode_extra_options_.clear();
  if (model_proto == nullptr) return absl::InvalidArgumentError("no model");
  if (absl::Status bytes = CheckVocabularyBytes(model_proto->ByteSizeLong()); !bytes.ok()) {
    return bytes;
  }
  for (int i = 0; i < model_proto->pieces_size(); ++i) {
    absl::Status entry = CheckVocabularyEntry(model_proto->pieces(i).piece(), i);
    if (!entry.ok()) return entry;
  }
  if (!model_proto->denormalizer_spec().precompiled_charsmap().empty()) {
    return absl::UnimplementedError(
        "models with denormalization rules are not supported");
  }
  absl::StatusOr<std::unique_ptr<internal::Model>> model =
      internal::Model::Create(*model_proto);
  if (!model.ok()) return model.status();
  auto normalizer = std::make_unique<internal::Normalizer>(
      model_proto->normalizer_spec(), model_proto->trainer_spec());
  if (!normalizer->status().ok()) return normalizer->status();
  normalizer->SetPrefixMatcher(&(*model)->prefix_matcher());

  model_proto_ = std::move(model_proto);
  model_ = *std::move(model);
  normalizer_ = std::move(normalizer);

  // The samples spm_train stored must come out as it segmented them.
  const SelfTestData& self_test = model_proto_->self_test_data();
  int failures = 0;
  std::string first_failure;
  for (const SelfTestData::Sample& sample : self_test.samples()) {
    std::vector<std::string> pieces;
    absl::Status s = Encode(sample.input(), &pieces);
    const std::string got = s.ok() ? absl::StrJoin(pieces, " ") : s.ToString();
    if (got != sample.expected() && failures++ == 0) {
      first_failure = absl::StrCat("input \"", sample.input(), "\" expected \"",
                                   sample.expected(), "\" got \"", got, "\"");
    }
  }
  if (failures > 0) {
    // The message is made before the model (and its samples) is dropped.
    absl::Status error = absl::InternalError(absl::StrCat(
        "the model fails ", failures, " of its ", self_test.samples_size(),
        " self-test samples; first: ", first_failure));
    model_.reset();
    normalizer_.reset();
    model_proto_.reset();
    return error;
  }
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::status() const {
  if (model_ == nullptr)
    return absl::FailedPreconditionError("no model is loaded");
  return absl::OkStatus();
}

const ModelProto& SentencePieceProcessor::model_proto() const {
  return model_proto_ != nullptr ? *model_proto_
                                 : ModelProto::default_instance();
}

absl::Status SentencePieceProcessor::SetEncodeExtraOptions(
    absl::string_view extra_options) {
  if (absl::Status s = status(); !s.ok()) return s;
  std::vector<ExtraOption> options;
  for (absl::string_view name :
       absl::StrSplit(extra_options, ':', absl::SkipEmpty())) {
    const TrainerSpec& spec = model_proto_->trainer_spec();
    const std::string* needed = nullptr;
    if (name == "bos") {
      options.push_back(ExtraOption::kBos);
      needed = &spec.bos_piece();
    } else if (name == "eos") {
      options.push_back(ExtraOption::kEos);
      needed = &spec.eos_piece();
    } else if (name == "reverse") {
      options.push_back(ExtraOption::kReverse);
    } else if (name == "unk") {
      options.push_back(ExtraOption::kUnk);
    } else {
      return absl::InvalidArgumentError(
          absl::StrCat("extra option \"", name, "\" is not available"));
    }
    if (needed != nullptr && IsUnknown(PieceToId(*needed))) {
      return absl::InvalidArgumentError(
          absl::StrCat("extra option \"", name, "\" needs the piece \"",
                       *needed, "\", which the model does not have"));
    }
  }
  encode_extra_options_ = std::move(options);
  return absl::OkStatus();
}

namespace {

// Turns a segmentation of `normalized` into pieces with the input text they
// stand for. Runs of unknown pieces become one; with byte fallback every
// unknown character becomes its byte pieces instead, the last of which
// carries the character's surface.
void PopulatePieces(const internal::Model& model, absl::string_view input,
                    absl::string_view normalized,
                    const std::vector<size_t>& norm_to_orig,
                    const internal::Model::EncodeResult& result,
                    SentencePieceText* spt) {
  internal::Model::EncodeResult merged;
  merged.reserve(result.size());
  for (const auto& [piece, id] : result) {
    if (!model.ByteFallbackEnabled() && model.IsUnknown(id) &&
        !merged.empty() && model.IsUnknown(merged.back().second)) {
      absl::string_view& prev = merged.back().first;
      prev = absl::string_view(prev.data(), prev.size() + piece.size());
      continue;
    }
    merged.emplace_back(piece, id);
  }

  spt->set_text(std::string(input));
  auto orig = [&](size_t normalized_offset) {
    return std::min(norm_to_orig[normalized_offset], input.size());
  };
  auto add = [&](absl::string_view piece, int id, size_t begin, size_t end) {
    end = std::max(begin, end);
    SentencePieceText::SentencePiece* sp = spt->add_pieces();
    sp->set_piece(std::string(piece));
    sp->set_id(static_cast<uint32_t>(id));
    sp->set_surface(std::string(input.substr(begin, end - begin)));
    sp->set_begin(static_cast<uint32_t>(begin));
    sp->set_end(static_cast<uint32_t>(end));
  };
  for (const auto& [piece, id] : merged) {
    const size_t at = static_cast<size_t>(piece.data() - normalized.data());
    if (model.IsControl(id)) {
      add(piece, id, orig(at), orig(at));
      continue;
    }
    if (!model.ByteFallbackEnabled() || !model.IsUnknown(id)) {
      add(piece, id, orig(at), orig(at + piece.size()));
      continue;
    }
    for (size_t c = 0; c < piece.size();) {
      const size_t len = std::min<size_t>(
          internal::Utf8LeadLength(static_cast<unsigned char>(piece[c])),
          piece.size() - c);
      const size_t begin = orig(at + c);
      const size_t end = orig(at + c + len);
      for (size_t k = 0; k < len; ++k) {
        const int byte_id =
            model.ByteToId(static_cast<unsigned char>(piece[c + k]));
        const std::string& byte_piece = model.IdToPiece(byte_id);
        if (k + 1 < len) {
          add(byte_piece, byte_id, begin, begin);
        } else {
          add(byte_piece, byte_id, begin, end);
        }
      }
      c += len;
    }
  }
}

}  // namespace

absl::Status SentencePieceProcessor::EncodeNormalized(
    absl::string_view input, int nbest_size, float alpha, bool sample,
    SentencePieceText* spt) const {
  if (absl::Status s = status(); !s.ok()) return s;
  if (spt == nullptr) return absl::InvalidArgumentError("output is null");
  spt->Clear();
  if (sample && !std::isfinite(alpha)) {
    return absl::InvalidArgumentError("alpha must be a finite number");
  }
  std::string normalized;
  std::vector<size_t> norm_to_orig;
  if (absl::Status s =
          normalizer_->Normalize(input, &normalized, &norm_to_orig);
      !s.ok()) {
    return s;
  }
  internal::Model::EncodeResult result;
  const bool unigram =
      model_proto_->trainer_spec().model_type() == TrainerSpec::UNIGRAM;
  if (!sample || (unigram && (nbest_size == 0 || nbest_size == 1))) {
    result = model_->Encode(normalized);
  } else if (unigram && nbest_size > 1) {
    internal::Model::NBestEncodeResult nbest =
        model_->NBestEncode(normalized, std::min(nbest_size, kMaxNBestSize));
    if (nbest.empty()) return absl::InternalError("no segmentation found");
    std::vector<double> weights;
    double hi = -INFINITY;
    for (const auto& candidate : nbest) {
      hi = std::max(hi, static_cast<double>(alpha) * candidate.second);
    }
    size_t chosen = 0;  // the best when the weights are out of range
    if (std::isfinite(hi)) {
      for (const auto& candidate : nbest) {
        weights.push_back(
            std::exp(static_cast<double>(alpha) * candidate.second - hi));
      }
      std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
      chosen = std::min(pick(internal::RandomGenerator()), nbest.size() - 1);
    }
    result = std::move(nbest[chosen].first);
  } else {
    result = model_->SampleEncode(normalized, alpha);
  }
  PopulatePieces(*model_, input, normalized, norm_to_orig, result, spt);
  ApplyExtraOptions(input.size(), spt);
  return absl::OkStatus();
}

void SentencePieceProcessor::ApplyExtraOptions(size_t input_size,
                                               SentencePieceText* spt) const {
  for (ExtraOption option : encode_extra_options_) {
    switch (option) {
      case ExtraOption::kBos:
      case ExtraOption::kEos: {
        const bool bos = option == ExtraOption::kBos;
        const std::string& piece =
            bos ? model_proto_->trainer_spec().bos_piece()
                : model_proto_->trainer_spec().eos_piece();
        SentencePieceText::SentencePiece* sp = spt->add_pieces();
        sp->set_piece(piece);
        sp->set_id(static_cast<uint32_t>(PieceToId(piece)));
        sp->set_begin(static_cast<uint32_t>(bos ? 0 : input_size));
        sp->set_end(sp->begin());
        if (bos) {
          auto* pieces = spt->mutable_pieces();
          for (int i = pieces->size() - 1; i > 0; --i)
            pieces->SwapElements(i, i - 1);
        }
        break;
      }
      case ExtraOption::kReverse: {
        auto* pieces = spt->mutable_pieces();
        for (int i = 0, j = pieces->size() - 1; i < j; ++i, --j) {
          pieces->SwapElements(i, j);
        }
        break;
      }
      case ExtraOption::kUnk:
        for (SentencePieceText::SentencePiece& sp : *spt->mutable_pieces()) {
          if (IsUnknown(static_cast<int>(sp.id())))
            sp.set_piece(IdToPiece(unk_id()));
        }
        break;
    }
  }
}

absl::Status SentencePieceProcessor::Encode(absl::string_view input,
                                            SentencePieceText* spt) const {
  return EncodeNormalized(input, 1, 0.0f, false, spt);
}

absl::Status SentencePieceProcessor::Encode(
    absl::string_view input, std::vector<std::string>* pieces) const {
  if (pieces == nullptr) return absl::InvalidArgumentError("output is null");
  pieces->clear();
  SentencePieceText spt;
  if (absl::Status s = Encode(input, &spt); !s.ok()) return s;
  for (const auto& sp : spt.pieces()) pieces->push_back(sp.piece());
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::Encode(absl::string_view input,
                                            std::vector<int>* ids) const {
  if (ids == nullptr) return absl::InvalidArgumentError("output is null");
  ids->clear();
  SentencePieceText spt;
  if (absl::Status s = Encode(input, &spt); !s.ok()) return s;
  for (const auto& sp : spt.pieces()) ids->push_back(static_cast<int>(sp.id()));
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::NBestEncode(
    absl::string_view input, int nbest_size,
    NBestSentencePieceText* nbest_spt) const {
  if (absl::Status s = status(); !s.ok()) return s;
  if (nbest_spt == nullptr) return absl::InvalidArgumentError("output is null");
  nbest_spt->Clear();
  if (!model_->IsNBestEncodeAvailable()) {
    return absl::UnimplementedError(
        "n-best segmentation needs a unigram model");
  }
  std::string normalized;
  std::vector<size_t> norm_to_orig;
  if (absl::Status s =
          normalizer_->Normalize(input, &normalized, &norm_to_orig);
      !s.ok()) {
    return s;
  }
  const internal::Model::NBestEncodeResult nbest =
      model_->NBestEncode(normalized, std::clamp(nbest_size, 1, kMaxNBestSize));
  // The extra options apply to each candidate as to a plain encoding.
  for (const auto& [result, score] : nbest) {
    SentencePieceText* spt = nbest_spt->add_nbests();
    PopulatePieces(*model_, input, normalized, norm_to_orig, result, spt);
    ApplyExtraOptions(input.size(), spt);
    spt->set_score(score);
  }
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::NBestEncode(
    absl::string_view input, int nbest_size,
    std::vector<std::vector<std::string>>* pieces) const {
  if (pieces == nullptr) return absl::InvalidArgumentError("output is null");
  pieces->clear();
  NBestSentencePieceText nbest;
  if (absl::Status s = NBestEncode(input, nbest_size, &nbest); !s.ok())
    return s;
  for (const SentencePieceText& spt : nbest.nbests()) {
    std::vector<std::string>& out = pieces->emplace_back();
    for (const auto& sp : spt.pieces()) out.push_back(sp.piece());
  }
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::SampleEncode(
    absl::string_view input, int nbest_size, float alpha,
    SentencePieceText* spt) const {
  return EncodeNormalized(input, nbest_size, alpha, true, spt);
}

absl::Status SentencePieceProcessor::SampleEncode(
    absl::string_view input, int nbest_size, float alpha,
    std::vector<std::string>* pieces) const {
  if (pieces == nullptr) return absl::InvalidArgumentError("output is null");
  pieces->clear();
  SentencePieceText spt;
  if (absl::Status s = SampleEncode(input, nbest_size, alpha, &spt); !s.ok()) {
    return s;
  }
  for (const auto& sp : spt.pieces()) pieces->push_back(sp.piece());
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::SampleEncode(absl::string_view input,
                                                  int nbest_size, float alpha,
                                                  std::vector<int>* ids) const {
  if (ids == nullptr) return absl::InvalidArgumentError("output is null");
  ids->clear();
  SentencePieceText spt;
  if (absl::Status s = SampleEncode(input, nbest_size, alpha, &spt); !s.ok()) {
    return s;
  }
  for (const auto& sp : spt.pieces()) ids->push_back(static_cast<int>(sp.id()));
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::DecodeIds(
    const std::vector<int>& ids, const std::vector<std::string>* pieces,
    SentencePieceText* spt) const {
  if (absl::Status s = status(); !s.ok()) return s;
  if (spt == nullptr) return absl::InvalidArgumentError("output is null");
  spt->Clear();
  const NormalizerSpec& norm = model_proto_->normalizer_spec();
  const TrainerSpec& trainer = model_proto_->trainer_spec();
  // The space the first piece starts with is the dummy prefix or stands for
  // leading spaces the normalizer dropped, so it is no part of the text.
  // When the normalizer drops extra spaces, pieces that decode to nothing
  // leave the next piece first. (So it is with whitespace as a suffix too.)
  const bool strip_leading_space =
      norm.add_dummy_prefix() || norm.remove_extra_whitespaces();
  std::string text;
  bool at_start = true;
  std::vector<int> pending_bytes;  // indices of byte pieces not yet decoded

  auto set_surface = [&](int index, absl::string_view surface) {
    SentencePieceText::SentencePiece* sp = spt->mutable_pieces(index);
    sp->set_surface(std::string(surface));
    sp->set_begin(static_cast<uint32_t>(text.size()));
    text.append(surface.data(), surface.size());
    sp->set_end(static_cast<uint32_t>(text.size()));
  };
  auto flush_bytes = [&]() {
    std::string bytes;
    for (int index : pending_bytes) {
      bytes.push_back(
          static_cast<char>(internal::PieceToByte(spt->pieces(index).piece())));
    }
    for (size_t i = 0; i < bytes.size();) {
      const int len =
          internal::ValidUtf8CharLength(absl::string_view(bytes).substr(i));
      if (len == 0) {
        set_surface(pending_bytes[i], internal::kReplacementChar);
        ++i;
        continue;
      }
      for (int k = 0; k + 1 < len; ++k) set_surface(pending_bytes[i + k], "");
      set_surface(pending_bytes[i + len - 1],
                  absl::string_view(bytes).substr(i, len));
      i += len;
    }
    if (!pending_bytes.empty()) at_start = false;
    pending_bytes.clear();
  };

  const size_t n = pieces != nullptr ? pieces->size() : ids.size();
  for (size_t i = 0; i < n; ++i) {
    int id;
    std::string piece;
    if (pieces != nullptr) {
      piece = (*pieces)[i];
      id = PieceToId(piece);
    } else {
      id = ids[i];
      if (id < 0 || id >= GetPieceSize()) {
        return absl::OutOfRangeError(absl::StrCat(
            "id ", id, " is outside the model's ", GetPieceSize(), " pieces"));
      }
      piece = IdToPiece(id);
    }
    SentencePieceText::SentencePiece* sp = spt->add_pieces();
    sp->set_piece(piece);
    sp->set_id(static_cast<uint32_t>(id));
    const int index = spt->pieces_size() - 1;
    if (IsByte(id)) {
      pending_bytes.push_back(index);
      continue;
    }
    flush_bytes();
    if (IsControl(id)) {
      set_surface(index, "");
      continue;
    }
    std::string surface;
    if (IsUnknown(id)) {
      surface = piece == IdToPiece(id) ? trainer.unk_surface() : piece;
    } else {
      absl::string_view p = piece;
      if (at_start && strip_leading_space)
        absl::ConsumePrefix(&p, internal::kSpaceSymbol);
      surface = absl::StrReplaceAll(p, {{internal::kSpaceSymbol, " "}});
    }
    set_surface(index, surface);
    if (!surface.empty() || !norm.remove_extra_whitespaces()) at_start = false;
  }
  flush_bytes();
  spt->set_text(text);
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::Decode(const std::vector<int>& ids,
                                            SentencePieceText* spt) const {
  return DecodeIds(ids, nullptr, spt);
}

absl::Status SentencePieceProcessor::Decode(const std::vector<int>& ids,
                                            std::string* detokenized) const {
  if (detokenized == nullptr)
    return absl::InvalidArgumentError("output is null");
  detokenized->clear();
  SentencePieceText spt;
  if (absl::Status s = DecodeIds(ids, nullptr, &spt); !s.ok()) return s;
  *detokenized = spt.text();
  return absl::OkStatus();
}

absl::Status SentencePieceProcessor::Decode(
    const std::vector<std::string>& pieces, SentencePieceText* spt) const {
  return DecodeIds({}, &pieces, spt);
}

absl::Status SentencePieceProcessor::Decode(
    const std::vector<std::string>& pieces, std::string* detokenized) const {
  if (detokenized == nullptr)
    return absl::InvalidArgumentError("output is null");
  detokenized->clear();
  SentencePieceText spt;
  if (absl::Status s = DecodeIds({}, &pieces, &spt); !s.ok()) return s;
  *detokenized = spt.text();
  return absl::OkStatus();
}

int SentencePieceProcessor::GetPieceSize() const {
  return model_ != nullptr ? model_->GetPieceSize() : 0;
}

int SentencePieceProcessor::PieceToId(absl::string_view piece) const {
  return model_ != nullptr ? model_->PieceToId(piece) : -1;
}

const std::string& SentencePieceProcessor::IdToPiece(int id) const {
  static const std::string* empty = new std::string;
  return model_ != nullptr ? model_->IdToPiece(id) : *empty;
}

float SentencePieceProcessor::GetScore(int id) const {
  return model_ != nullptr ? model_->GetScore(id) : 0.0f;
}

bool SentencePieceProcessor::IsUnknown(int id) const {
  return model_ != nullptr && model_->IsUnknown(id);
}

bool SentencePieceProcessor::IsControl(int id) const {
  return model_ != nullptr && model_->IsControl(id);
}

bool SentencePieceProcessor::IsUnused(int id) const {
  return model_ != nullptr && model_->IsUnused(id);
}

bool SentencePieceProcessor::IsByte(int id) const {
  return model_ != nullptr && model_->IsByte(id);
}

int SentencePieceProcessor::unk_id() const {
  return model_ != nullptr ? model_->unk_id() : -1;
}

int SentencePieceProcessor::SpecialId(const std::string& piece) const {
  const int id = PieceToId(piece);
  return IsControl(id) ? id : -1;
}

int SentencePieceProcessor::bos_id() const {
  return model_ != nullptr ? SpecialId(model_proto_->trainer_spec().bos_piece())
                           : -1;
}

int SentencePieceProcessor::eos_id() const {
  return model_ != nullptr ? SpecialId(model_proto_->trainer_spec().eos_piece())
                           : -1;
}

int SentencePieceProcessor::pad_id() const {
  return model_ != nullptr ? SpecialId(model_proto_->trainer_spec().pad_piece())
                           : -1;
}

}  // namespace sentencepiece
