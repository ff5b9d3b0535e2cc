/*
 * Drives the two split compact transducer types through OpenFst and reports what does not hold as
 * text, an empty string meaning no finding. One probe takes outside file bytes, screens the header
 * before the generic read sees them, then compares the transducer with its thread-safe copy and
 * its rewritten self by whole text walks. The other builds a transducer from a few bytes, stores
 * it and reads it back. It compares field by field, because storing renumbers the states and may
 * round or drop weights.
 */
#include "speech/portable/fst/compact/fuzz/split_compact_fst_probe.h"

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speech/portable/fst/compact/binary16.h"
#include "speech/portable/fst/compact/split_compact_fst.h"

namespace split_compact_fuzz {
namespace {

using fst::StdArc;

constexpr char kFloat16Type[] = "split_compactor_standard_flt16_weight_comp_tropical";
constexpr char kUnweightedType[] = "split_compactor_standard_unweight_comp_tropical";

// Weights are compared by bit pattern, so a NaN can match itself, while 0 and -0 count as
// different.
uint32_t WeightBits(const fst::TropicalWeight& w) {
  const float v = w.Value();
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return bits;
}

// Every state and arc as text, checking destinations on the way; "" in
// *problem when all are in range.
std::string Walk(const fst::StdFst& f, std::string* problem) {
  std::ostringstream out;
  int64_t states = 0;
  for (fst::StateIterator<fst::StdFst> it(f); !it.Done(); it.Next()) ++states;
  const int64_t start = f.Start();
  if (start != fst::kNoStateId && (start < 0 || start >= states)) *problem = "start out of range";
  if (start == fst::kNoStateId && states > 0) *problem = "states without a start";
  out << states << " " << start << "\n";
  for (int64_t s = 0; s < states; ++s) {
    out << s << " final " << WeightBits(f.Final(s)) << "\n";
    for (fst::ArcIterator<fst::StdFst> a(f, s); !a.Done(); a.Next()) {
      const StdArc& arc = a.Value();
      // The walk goes on after a problem, so the last one found is what the caller sees.
      if (arc.nextstate < 0 || arc.nextstate >= states) *problem = "destination out of range";
      out << arc.ilabel << " " << arc.olabel << " " << WeightBits(arc.weight) << " " << arc.nextstate
          << "\n";
    }
  }
  return out.str();
}

std::unique_ptr<fst::StdFst> ReadFrom(std::istream& in, const std::string& source, bool map) {
  fst::FstReadOptions opts(source);
  opts.mode = map ? fst::FstReadOptions::MAP : fst::FstReadOptions::READ;
  return std::unique_ptr<fst::StdFst>(fst::StdFst::Read(in, opts));
}

fst::StdVectorFst Described(const std::string& description) {
  fst::StdVectorFst f;
  if (description.empty()) return f;
  const int states = 1 + static_cast<unsigned char>(description[0]) % 64;
  for (int s = 0; s < states; ++s) f.AddState();
  f.SetStart(0);
  // Fewer than five bytes left at the end are ignored.
  for (size_t i = 1; i + 5 <= description.size(); i += 5) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(description[i + k]); };
    // With 3 states, the bytes 3, 2, 10, 10, 107 give source 3 % 3 = 0, destination 2, input label
    // 10 - 8 = 2, the same output label because 10 is a multiple of 5, and weight 7 / 7 = 1.
    // Source byte 3 is odd, so state 0 also becomes final with weight 1.
    const int src = byte(0) % states;
    const float weight = byte(4) == 255 ? NAN : (byte(4) - 100) / 7.0f;
    f.AddArc(src, StdArc(byte(2) - 8, byte(3) % 5 == 0 ? byte(2) - 8 : byte(3), weight,
                         byte(1) % states));
    // A later arc from the same state with an odd source byte overwrites this final weight.
    if (byte(0) & 1) f.SetFinal(src, weight);
  }
  return f;
}

std::unique_ptr<fst::StdFst> Stored(const fst::StdVectorFst& f, bool float16) {
  if (float16) return std::make_unique<speech::Float16SplitCompactFst>(f);
  return std::make_unique<speech::UnweightedSplitCompactFst>(f);
}

// OpenFst's header reader sizes its two type strings, and its symbol-table
// reader its tables, by length fields before reading them: a damaged length
// asks for gigabytes. Whoever hands it outside bytes checks first that both
// strings end inside the bytes and that no symbol table follows (ours never
// write one).
bool HeaderStringsFit(const std::string& file) {
  size_t at = 4;  // magic
  for (int i = 0; i < 2; ++i) {
    int32_t length = 0;
    if (file.size() < at + 4) return false;
    std::memcpy(&length, file.data() + at, 4);
    at += 4;
    if (length < 0 || static_cast<size_t>(length) > file.size() - at) return false;
    at += static_cast<size_t>(length);
  }
  int32_t flags = 0;
  if (file.size() < at + 8) return false;
  // The flags follow the four-byte version, hence the extra 4.
  std::memcpy(&flags, file.data() + at + 4, 4);
  return (flags & (fst::FstHeader::HAS_ISYMBOLS | fst::FstHeader::HAS_OSYMBOLS)) == 0;
}

}  // namespace

std::string ProbeRead(const std::string& file, const std::string& path, bool* accepted) {
  *accepted = false;
  // A refused file is an expected outcome, not a finding: it returns "" with *accepted still
  // false.
  if (!HeaderStringsFit(file)) return "";
  {
    std::istringstream header_in(file);
    fst::FstHeader hdr;
    if (!hdr.Read(header_in, "fuzz")) return "";
    // The generic read picks its reader by the type name, so files of other types are stopped
    // here.
    if (hdr.FstType() != kFloat16Type && hdr.FstType() != kUnweightedType) return "";
  }
  std::unique_ptr<fst::StdFst> f;
  if (path.empty()) {
    std::istringstream in(file);
    f = ReadFrom(in, "fuzz", false);
  } else {
    std::ifstream in(path, std::ios::binary);
    f = ReadFrom(in, path, true);
  }
  if (f == nullptr) return "";
  *accepted = true;
  std::string problem;
  const std::string walked = Walk(*f, &problem);
  if (!problem.empty()) return problem;
  std::unique_ptr<fst::StdFst> copy(f->Copy(/*safe=*/true));
  // The text holds the start, final weights and arcs in order, so equal strings mean equal
  // transducers, down to the weight bits.
  if (Walk(*copy, &problem) != walked) return "a thread-safe copy differs";
  std::ostringstream out;
  if (!f->Write(out, fst::FstWriteOptions("fuzz"))) return "what was read does not write";
  std::istringstream again(out.str());
  std::unique_ptr<fst::StdFst> back = ReadFrom(again, "rewritten", false);
  if (back == nullptr) return "the rewritten transducer is refused";
  if (back->Type() != f->Type()) return "the rewritten transducer changed its type";
  if (Walk(*back, &problem) != walked) return "the rewritten transducer differs";
  return problem;
}

std::string FileOf(const std::string& description, bool float16, bool align) {
  std::ostringstream out;
  fst::FstWriteOptions opts("seed");
  opts.align = align;
  Stored(Described(description), float16)->Write(out, opts);
  return out.str();
}

std::string ProbeRoundTrip(const std::string& description, bool float16, bool align) {
  const fst::StdVectorFst input = Described(description);
  std::vector<int> map;
  // Built for the map alone, which gives the stored number of each input state. Both types are
  // checked against this one numbering.
  const speech::Float16SplitCompactor layout(input, nullptr, &map);
  std::istringstream in(FileOf(description, float16, align));
  std::unique_ptr<fst::StdFst> back = ReadFrom(in, "round trip", false);
  if (back == nullptr) return "a written transducer is refused";
  std::string problem;
  Walk(*back, &problem);
  if (!problem.empty()) return problem;
  // The reachable part of the input, renumbered, with stored weights.
  auto stored = [float16](const fst::TropicalWeight& w) {
    // The unweighted type keeps no weight values, so they are expected back as 0.
    if (!float16) return 0.0f;
    return speech::Binary16::ToFloat(speech::Binary16::FromFloat(w.Value()));
  };
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (int s = 0; s < input.NumStates(); ++s) {
    // States past the end of the map or with a negative number were not stored, so there is
    // nothing to compare.
    const int j = s < static_cast<int>(map.size()) ? map[s] : -1;
    if (j < 0) continue;
    const float final_in = input.Final(s).Value();
    const float final_out = back->Final(j).Value();
    // A final weight of positive infinity marks a state that is not final and must come back
    // unchanged; stored() would turn it into 0 for the unweighted type.
    if (!same(final_out, std::isinf(final_in) && final_in > 0 ? final_in : stored(input.Final(s)))) {
      return "final weight of state " + std::to_string(s);
    }
    // The counts must agree first, since the loop below tests only want.Done() and moves got along
    // with it.
    if (back->NumArcs(j) != input.NumArcs(s)) return "arc count of state " + std::to_string(s);
    fst::ArcIterator<fst::StdFst> got(*back, j);
    for (fst::ArcIterator<fst::StdVectorFst> want(input, s); !want.Done(); want.Next(), got.Next()) {
      const StdArc& a = want.Value();
      const StdArc& b = got.Value();
      if (a.ilabel != b.ilabel || a.olabel != b.olabel || map[a.nextstate] != b.nextstate ||
          !same(b.weight.Value(), stored(a.weight))) {
        return "an arc of state " + std::to_string(s);
      }
    }
  }
  return "";
}

}  // namespace split_compact_fuzz
