/*
 * Lets a Viterbi search step over skippable states. Such a state is held back under its end
 * vertex, while an ordinary state goes to the base search at once, alone and joined with runs of
 * held states that lead up to its start. GetBestPaths later replaces the joined states with their
 * members. Joining looks at what has already arrived, so states must be added in increasing order
 * of end vertex.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/skippable_viterbi_decoder.h"

#include <algorithm>
#include <utility>

#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

// The list must not be empty. The base is copied from the last member before the list is moved, so
// everything but the start, the joint flag and the scores, including the end vertex, comes from
// that member.
JointDecodingState::JointDecodingState(std::vector<const DecodingState*> states)
    : DecodingState(*states.back()), members(std::move(states)) {
  start_vertex = members.front()->start_vertex;
  flags |= kStateJoint;
  // The whole score sits in the word score, so that a search scoring
  // channel plus word score counts every member once.
  float sum = 0;
  for (const DecodingState* member : members) sum += member->channel_score + member->word_score;
  channel_score = 0;
  word_score = sum;
}

// The base is cut back first, since it was handed raw pointers to the joint states freed below. A
// negative vertex clears everything.
void SkippableViterbiDecoder::ResetFrom(int vertex) {
  ViterbiDecoder::ResetFrom(vertex);
  const size_t keep = static_cast<size_t>(std::max(vertex, 0));
  if (joint_states_.size() > keep) joint_states_.resize(keep);
  if (skippable_states_.size() > keep) skippable_states_.resize(keep);
  if (reached_.size() > keep) reached_.resize(keep);
}

void SkippableViterbiDecoder::GrowTo(int vertex) {
  const size_t size = static_cast<size_t>(vertex) + 1;
  if (joint_states_.size() < size) joint_states_.resize(size);
  if (skippable_states_.size() < size) skippable_states_.resize(size);
  if (reached_.size() < size) reached_.resize(size, false);
}

void SkippableViterbiDecoder::AddState(int start, int end, const DecodingState* state) {
  if (impl() == nullptr) return;
  // The base logs and drops a bad range; a kept skippable state with one
  // could join runs forever.
  if (start < 0 || start >= end || end > lib::lattice::kMaxVertexIndex) {
    ViterbiDecoder::AddState(start, end, state);
    return;
  }
  GrowTo(end);
  if (state->payload_id == kSkippableStatePayloadId) {
    // For a second skippable state over the same range, emplace keeps the first.
    skippable_states_[end].emplace(start, state);
    return;
  }
  reached_[end] = true;
  std::deque<const DecodingState*> members = {state};
  Join(start, end, &members);
}

void SkippableViterbiDecoder::Join(int start, int end, std::deque<const DecodingState*>* members) {
  using Skippables = std::map<int, const DecodingState*>;
  // One frame per run start still to hand over; the skippable states ending
  // there are tried in increasing order of their start.
  struct JoinFrame {
    Skippables::const_iterator next;
    Skippables::const_iterator last;
  };
  std::vector<JoinFrame> frames;
  auto hand_over = [&](int a) {
    // A run is handed over just where a path can begin or continue, but the search goes on
    // backwards either way. With an ordinary state 3-5 and skippable ones 2-3 and 0-2, the starts
    // tried are 3, 2 and 0.
    if (a == 0 || reached_[a]) {
      if (members->size() == 1) {
        ViterbiDecoder::AddState(a, end, members->front());
      } else {
        auto joint = std::make_unique<JointDecodingState>(
            std::vector<const DecodingState*>(members->begin(), members->end()));
        ViterbiDecoder::AddState(a, end, joint.get());
        joint_states_[end].push_back(std::move(joint));
      }
    }
    const Skippables& before = skippable_states_[a];
    frames.push_back({before.begin(), before.end()});
  };
  hand_over(start);
  while (!frames.empty()) {
    JoinFrame& frame = frames.back();
    if (frame.next == frame.last) {
      frames.pop_back();
      // Every frame but the first was opened by a skippable state in front.
      if (!frames.empty()) members->pop_front();
      continue;
    }
    // The pair is copied and the iterator advanced before hand_over, whose push may move the
    // frames and leave the reference dangling.
    const auto [skippable_start, skippable] = *frame.next++;
    members->push_front(skippable);
    hand_over(skippable_start);
  }
}

void SkippableViterbiDecoder::GetBestPaths(int vertex, std::vector<Path>* paths) const {
  paths->clear();
  std::vector<Path> found;
  AppendBestPaths(vertex, &found);
  paths->reserve(found.size());
  for (const Path& path : found) {
    Path& out = paths->emplace_back();
    out.score = path.score;
    out.flag = path.flag;
    for (const DecodingState* state : path.states) {
      const JointDecodingState* joint = nullptr;
      // The flag alone does not prove that this object made the state, so its address is sought
      // among the joint states kept here.
      if ((state->flags & kStateJoint) != 0 && state->end_vertex >= 0 &&
          static_cast<size_t>(state->end_vertex) < joint_states_.size()) {
        for (const auto& kept : joint_states_[state->end_vertex]) {
          if (kept.get() == state) {
            joint = kept.get();
            break;
          }
        }
      }
      if (joint == nullptr) {
        out.states.push_back(state);
      } else {
        out.states.insert(out.states.end(), joint->members.begin(), joint->members.end());
      }
    }
  }
}

}  // namespace i18n_input::engine::hmm
