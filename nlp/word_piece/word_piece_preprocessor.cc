#include "nlp/word_piece/word_piece_preprocessor.h"

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "util/utf8/unicode/unicodetext.h"
#include "util/utf8/unicode/unilib.h"

namespace nlp {

std::string UnicodeCharToUTF8(int32_t c) {
  if (!UniLib::IsInterchangeValid(c)) {
    LOG(WARNING) << "not an interchange-valid code point: " << c;
    return "";
  }
  UnicodeText text;
  text.push_back(static_cast<char32>(c));
  return std::string(text.utf8_data(), text.utf8_length());
}

bool WordPiecePreprocessor::LoadFromPbStr(absl::string_view pb_str) {
  if (!model_.LoadFromPbStr(pb_str)) {
    LOG(ERROR) << "Failed loading from pb str.";
    return false;
  }
  LOG(INFO) << "Model loaded from pb string. Verifying symbols.";
  return VerifySymbols();
}

bool WordPiecePreprocessor::VerifySymbols() {
  std::vector<std::string> symbols;
  if (!model_.GetSymbolVec(&symbols)) {
    LOG(ERROR) << "Empty model.";
    return false;
  }
  chars_.clear();
  int unk = 0;
  int bow = 0;
  for (const std::string& symbol : symbols) {
    UnicodeText text;
    text.PointToUTF8(symbol.data(), static_cast<int>(symbol.size()));
    const bool alone = text.size() == 1;
    for (char32 c : text) {
      if (c == kBOWCHAR) {
        if (alone) ++bow;
        chars_.insert(c);
      } else if (c == kUNKCHAR) {
        if (!alone) {
          LOG(ERROR) << "Symbols may not contain UNKCHAR: w=" << symbol;
          return false;
        }
        ++unk;
      } else {
        chars_.insert(static_cast<int32_t>(c));
      }
    }
  }
  if (unk != 1) {
    LOG(ERROR) << "Model contains " << unk << " UNKCHAR, expected 1.";
    return false;
  }
  if (bow != 1) {
    LOG(ERROR) << "Model contains " << bow << " BOWCHAR; expected 1.";
    return false;
  }
  LOG(INFO) << "Symbols=" << symbols.size() << " chars=" << chars_.size();
  return true;
}

bool WordPiecePreprocessor::Encode(const std::string& word,
                                   std::vector<std::string>* parts) const {
  CHECK(parts != nullptr);
  if (model_.IsMatchingAnyExceptions(word)) {
    parts->push_back(word);
    return true;
  }
  UnicodeText text;
  text.PointToUTF8(word.data(), static_cast<int>(word.size()));
  std::string marked = kBOWSTR;
  std::vector<char32> unknown;
  for (auto it = text.begin(); it != text.end(); ++it) {
    const char32 c = *it;
    if (chars_.contains(static_cast<int32_t>(c))) {
      marked.append(it.utf8_data(), it.utf8_length());
    } else {
      marked += kUNKSTR;
      unknown.push_back(c);
    }
  }
  std::vector<std::string> pieces;
  if (!model_.EncodeSingle(marked, &pieces, 0)) {
    // The word is the user's text: only at verbosity 1.
    LOG(ERROR) << "EncodeSingle failed";
    VLOG(1) << "EncodeSingle failed w=" << word << " w1=" << marked;
    return false;
  }
  size_t next_unknown = 0;
  for (const std::string& piece : pieces) {
    if (piece != kUNKSTR) {
      parts->push_back(piece);
      continue;
    }
    if (next_unknown == unknown.size()) {
      LOG(ERROR) << "UNKCHAR substitution failed";
      VLOG(1) << "UNKCHAR substitution failed w=" << word << " w1=" << marked
              << " parts=" << absl::StrJoin(pieces, " ");
      return false;
    }
    parts->push_back(
        UnicodeCharToUTF8(static_cast<int32_t>(unknown[next_unknown++])));
  }
  return true;
}

bool WordPiecePreprocessor::Encode(absl::Span<const std::string> words,
                                   std::vector<std::string>* parts) const {
  for (const std::string& word : words) {
    if (!Encode(word, parts)) return false;
  }
  return true;
}

bool WordPiecePreprocessor::ContainsUnkChar(absl::string_view text) const {
  UnicodeText t;
  t.PointToUTF8(text.data(), static_cast<int>(text.size()));
  for (char32 c : t) {
    if (c == kUNKCHAR || !chars_.contains(static_cast<int32_t>(c))) return true;
  }
  return false;
}

bool WordPiecePreprocessor::JoinUnkChars(
    std::vector<std::string>* pieces) const {
  CHECK(pieces != nullptr);
  if (pieces->empty()) return false;
  std::vector<std::string> out;
  out.reserve(pieces->size());
  bool merged = false;
  // The open run: its first and last unknown pieces, by index.
  int first = -1;
  int last = -1;
  auto close_run = [&]() {
    if (first < 0) return;
    if (first != last) {
      std::string joined;
      for (int k = first; k <= last; ++k) {
        if ((*pieces)[k] != kBOWSTR) joined += (*pieces)[k];
      }
      out.push_back(std::move(joined));
      merged = true;
    } else {
      out.push_back((*pieces)[first]);
    }
    // Markers after the run's last unknown piece are not part of it.
    for (int k = last + 1; k < static_cast<int>(pieces->size()); ++k) {
      if ((*pieces)[k] != kBOWSTR) break;
      out.push_back((*pieces)[k]);
    }
    first = last = -1;
  };
  for (int i = 0; i < static_cast<int>(pieces->size()); ++i) {
    const std::string& piece = (*pieces)[i];
    if (piece == kBOWSTR) {
      if (first < 0) out.push_back(piece);
      continue;  // an open run stays open
    }
    if (ContainsUnkChar(piece)) {
      if (first < 0) first = i;
      last = i;
      continue;
    }
    close_run();
    out.push_back(piece);
  }
  close_run();
  if (!merged) return false;
  *pieces = std::move(out);
  return true;
}

void WordPiecePreprocessor::UndoSegmentation(
    absl::Span<const std::string> pieces,
    std::vector<std::string>* tokens_after, std::vector<int32_t>* positions) {
  CHECK(tokens_after != nullptr) << "tokens_after";
  tokens_after->clear();
  if (positions != nullptr) positions->clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    absl::string_view piece = pieces[i];
    if (absl::ConsumePrefix(&piece, kBOWSTR) || i == 0) {
      tokens_after->emplace_back(piece);
      if (positions != nullptr) positions->push_back(static_cast<int32_t>(i));
    } else {
      tokens_after->back().append(piece.data(), piece.size());
    }
  }
}

std::string WordPiecePreprocessor::UndoSegmentation(
    absl::Span<const std::string> pieces) {
  std::vector<std::string> tokens;
  UndoSegmentation(pieces, &tokens, nullptr);
  return absl::StrJoin(tokens, " ");
}

std::string WordPiecePreprocessor::UndoSegmentation(absl::string_view text) {
  if (text.empty()) return "";
  const std::vector<std::string> pieces = absl::StrSplit(text, ' ');
  return UndoSegmentation(pieces);
}

}  // namespace nlp
