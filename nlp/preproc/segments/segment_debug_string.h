// Annotations of the segment model printed for log lines and error
// statuses, in a short text form of the message:
//
//   LOG(ERROR) << "Malformed annotation: " << AnnotationSummary(annotation);
//   // type: BEGIN_AND_END_BYTES label { value: 3 }
//   VLOG(1) << AnnotationDebugString(annotation);
//
// Labels and spans may hold the user's text, so AnnotationSummary shows of
// every string field only its length ("data: <5 bytes>"): error logs and
// statuses use it. AnnotationDebugString shows the strings too (C-escaped)
// and belongs in verbose logs only.
#ifndef TOLVA_NLP_PREPROC_SEGMENTS_SEGMENT_DEBUG_STRING_H_
#define TOLVA_NLP_PREPROC_SEGMENTS_SEGMENT_DEBUG_STRING_H_

#include <string>

#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {

std::string AnnotationSummary(const TokenAnnotation& annotation);
std::string AnnotationSummary(const SegmentAnnotation& annotation);
std::string AnnotationDebugString(const TokenAnnotation& annotation);
std::string AnnotationDebugString(const SegmentAnnotation& annotation);

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_SEGMENTS_SEGMENT_DEBUG_STRING_H_
