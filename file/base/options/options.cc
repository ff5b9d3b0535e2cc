/*
 * Supplies Options values for file calls and converts the legacy attribute bits to and from the
 * stat message. Fixed presets live in one heap object, built on first use through Presets() and
 * handed out by const reference. Functions that take arguments, and PreventParentTraversal, build
 * a new message and return it by value. The attribute functions share one rule: the unset value is
 * tested before any masking, because its bits would otherwise look like real attributes.
 */
#include "file/base/options/options.h"

#include <atomic>

#include "absl/base/call_once.h"
#include "base/sync/call_once.h"

bool operator==(Attr_t a, Attr_t b) {
  // Compares raw bits, as == on Attr_t would call this operator again. The unset value 2147483647
  // includes the bits of 0x2A, so without this step it would equal a value with the three
  // attributes set.
  const bool a_unset = a.bits == kAttrUnset.bits;
  const bool b_unset = b.bits == kAttrUnset.bits;
  if (a_unset || b_unset) return a_unset == b_unset;
  // Bits outside the mask are ignored: 0x2A ^ 0xFF is 0xD5, and 0xD5 & 0x2A is 0, so the two are
  // equal.
  return ((a.bits ^ b.bits) & kAttrSupportedMask) == 0;
}

namespace file {
namespace {

struct SharedPresets {
  Options overwrite;
  Options partial_read;
  Options partial_write;
  Options from_machine;
  Options immutable_after_close;
  Options match_strict;
  tech::file::StatProto immutable;
};

std::atomic<uint32_t> presets_once{0};
// Written once by GlobalOptionsInit; read it through Presets(), which makes sure that has
// happened.
const SharedPresets* presets = nullptr;

void GlobalOptionsInit() {
  auto* p = new SharedPresets;
  p->overwrite.mutable_rename_options()->set_overwrite(true);
  p->overwrite.mutable_copy()->set_overwrite(true);
  p->partial_read.mutable_read()->set_allow_partial_read(true);
  p->partial_write.mutable_write()->set_allow_partial_write(true);
  p->from_machine.mutable_flush()->set_flush_type(tech::file::FlushOptions::FROM_MACHINE);
  p->immutable_after_close.mutable_close()->set_mutability(tech::file::CloseOptions::IMMUTABLE);
  p->match_strict.mutable_match()->set_strict(true);
  p->immutable.set_immutable(true);
  // Assigned last, after the object is completely filled in.
  presets = p;
}

const SharedPresets& Presets() {
  base::CallOnce(&presets_once, GlobalOptionsInit);
  return *presets;
}

}  // namespace

const Options& Defaults() {
  // Has its own once flag, so asking for the defaults does not build the other presets. The lambda
  // needs no capture because the pointer is static.
  static absl::once_flag once;
  static const Options* defaults = nullptr;
  absl::call_once(once, [] { defaults = new Options; });
  return *defaults;
}

const Options& Overwrite() { return Presets().overwrite; }
const Options& PartialRead() { return Presets().partial_read; }
const Options& PartialWrite() { return Presets().partial_write; }
const Options& FromMachine() { return Presets().from_machine; }
const Options& ImmutableAfterClose() { return Presets().immutable_after_close; }
const Options& MatchStrict() { return Presets().match_strict; }
const tech::file::StatProto& Immutable() { return Presets().immutable; }

Options AllowedPrefixes(absl::Span<const std::string> prefixes) {
  Options options;
  // Creating the message before the loop means an empty list still yields a present security
  // message with no prefixes.
  SecurityOptions* security = options.mutable_security();
  for (const std::string& prefix : prefixes) security->add_allowed_factory_prefixes(prefix);
  return options;
}

Options PreventParentTraversal() {
  Options options;
  options.mutable_security()->set_reject_parent_traversal(true);
  return options;
}

// Stores the same mode for directories and for opened files, so one value serves both kinds of
// call.
Options CreationMode(uint16_t mode) {
  Options options;
  options.mutable_create_dir()->mutable_stat()->set_mode(mode);
  options.mutable_open_file()->mutable_stat()->set_mode(mode);
  return options;
}

Options StatMask(tech::file::StatMask mask) {
  Options options;
  options.mutable_stat()->set_mask(static_cast<uint64_t>(mask));
  return options;
}

Options MatchMode(MatchType type) {
  Options options;
  // Returns before mutable_match() so that the match message stays absent and the result
  // serializes like Defaults().
  if (type == 0) return options;
  tech::file::MatchOptions* match = options.mutable_match();
  // Bits not given leave their field unset instead of false: 5 is 1 + 4, so dot files and strict
  // are set and recovery files has no presence.
  if (type & kMatchDotFiles) match->set_match_dot_files(true);
  if (type & kMatchRecoveryFiles) match->set_recovery_files(true);
  if (type & kMatchStrict) match->set_strict(true);
  return options;
}

Attr_t AttributesFromStatProto(const tech::file::StatProto& stat) {
  // Presence decides, not value: a stat with immutable explicitly false gives 0, not the unset
  // value.
  if (!stat.has_immutable() && !stat.has_protected_() && !stat.has_sticky()) return kAttrUnset;
  return Attr_t{(stat.protected_() ? 0x02 : 0) | (stat.immutable() ? 0x08 : 0) |
                (stat.sticky() ? 0x20 : 0)};
}

void SetStatProtoAttributes(Attr_t attrs, tech::file::StatProto* stat) {
  if (attrs == kAttrUnset) {
    stat->clear_immutable();
    stat->clear_protected_();
    stat->clear_sticky();
    return;
  }
  // Writes false explicitly for missing bits. With 0x22, protected and sticky become true and
  // immutable becomes a present false; with 0, the fields still read back as 0 and not as unset.
  stat->set_protected_((attrs.bits & 0x02) != 0);
  stat->set_immutable((attrs.bits & 0x08) != 0);
  stat->set_sticky((attrs.bits & 0x20) != 0);
}

Attr_t NormalizeAttributes(Attr_t attrs) {
  // Masking the unset value would turn it into 0x2A, that is, all three attributes set.
  if (attrs == kAttrUnset) return attrs;
  return Attr_t{attrs.bits & kAttrSupportedMask};
}

}  // namespace file
