// Process initialisation for code that reads embedded files from a library
// whose host program may not have initialised the process: embedded tables
// are mounted by start-up modules, which only process initialisation runs.
//
//   nlp_quend::utils::PortableInitOstrand();
//   RETURN_IF_ERROR(file::GetContents("/memfile/...", &bytes, file::Defaults()));
#ifndef TOLVA_NLP_QUEND_UTILS_PORTABLE_INIT_OSTRAND_H_
#define TOLVA_NLP_QUEND_UTILS_PORTABLE_INIT_OSTRAND_H_

namespace nlp_quend {
namespace utils {

// Initialises the process unless that has happened, whoever started it.
// Concurrent first callers start it once; a program that initialises the
// process itself must do so before any thread calls this.
void PortableInitOstrand();

}  // namespace utils
}  // namespace nlp_quend

#endif  // TOLVA_NLP_QUEND_UTILS_PORTABLE_INIT_OSTRAND_H_
