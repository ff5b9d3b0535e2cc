// What the split compact transducer fuzz target and its seed writer ask of
// the transducer code, behind an interface that names nothing of OpenFst:
// the target is compiled with the tree's standard and our logging, which
// OpenFst 1.7.9's compact-fst.h and its own logging macros do not allow.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_FUZZ_SPLIT_COMPACT_FST_PROBE_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_FUZZ_SPLIT_COMPACT_FST_PROBE_H_

#include <string>

namespace split_compact_fuzz {

// Reads `file` through OpenFst's generic read when its header names one of
// the two split compact types (memory mapped from `path` when it is not
// empty: the caller has written `file` there), walks every state and arc,
// writes what was read and reads that back. Sets *accepted to whether the
// file was read; returns "" when everything read holds together (start and
// destinations below the state count, the header's counts, the rewritten
// transducer the same), else what does not.
std::string ProbeRead(const std::string& file, const std::string& path, bool* accepted);

// The transducer that `description` describes: a state count byte, then
// five bytes per arc (source, destination, input label, output label,
// weight), state 0 the start, every state with an arc from an odd byte
// final. Stored as the float16 type or the unweighted one, with or without
// alignment.
std::string FileOf(const std::string& description, bool float16, bool align);

// Stores that transducer, reads the file back and compares: "" when the
// transducer read is the input as the type stores it, else the difference.
std::string ProbeRoundTrip(const std::string& description, bool float16, bool align);

}  // namespace split_compact_fuzz

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_FUZZ_SPLIT_COMPACT_FST_PROBE_H_
