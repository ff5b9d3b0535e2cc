/*
 * Turns placements into drivers, and drivers into loaded executables and buffers. Both load paths
 * first resolve the placements into one group per driver, then split the mapped file into one
 * share per group and hand each driver its share; the loaded executables become one set, in the
 * order in which their drivers first appeared. Allocation also starts with resolving, then looks
 * for one allocator that serves the placements. A driver must be registered before a placement can
 * resolve to it, and registration holds the mutex throughout.
 */
#include "vantor/device/inference/driver/device_manager.h"

#include <algorithm>
#include <string>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "util/status/status.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/driver/device_driver_registry.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

std::string JoinPlacements(absl::Span<const DevicePlacement> placements, absl::string_view sep) {
  return absl::StrJoin(placements, sep, DevicePlacementFormatter());
}

// The target's device type, read from a table whose target was read once
// already.
absl::string_view DeviceTypeOf(const ExecutableDef* def) {
  return StringViewOf(def->target()->device_type());
}

// Device-visible buffers are host memory the devices also see.
absl::Status CheckHostLocalBit(MemoryType memory_type) {
  // Callers run this before they resolve placements, so a wrong memory type is reported even when
  // no driver serves the placements.
  if (!AnyBitSet(memory_type, MemoryType::kHostLocal)) {
    return util::InvalidArgumentErrorBuilder()
           << "Host-local buffers require the kHostLocal bit: " << MemoryTypeString(memory_type);
  }
  return absl::OkStatus();
}

}  // namespace

DeviceManager::~DeviceManager() = default;

// The lock is held from the lookup to the insertion, so two threads asking for the same new type
// cannot both create a driver. The lookup goes through placement resolution and not through a list
// of names: a driver that accepts placements under other names also counts as present, and then
// nothing is created.
absl::Status DeviceManager::RegisterDeviceType(absl::string_view device_type) {
  absl::MutexLock lock(&mutex_);
  if (resolver_.Resolve(DevicePlacement::FromString(device_type)).ok()) return absl::OkStatus();
  VLOG(1) << "DeviceManager registering new driver for device type " << device_type;
  ASSIGN_OR_RETURN(std::unique_ptr<DeviceDriver> driver,
                   DeviceDriverRegistry::Get()->Create(device_type));
  // The pointer must reach the resolver before push_back moves the driver away, after which
  // driver.get() would be null. The driver itself stays put when the vector grows, because the
  // vector holds pointers.
  resolver_.Register(driver.get());
  drivers_.push_back(std::move(driver));
  return absl::OkStatus();
}

// Unlike RegisterDeviceType, this adds the driver without first looking for one that already
// resolves.
absl::Status DeviceManager::RegisterDevice(std::unique_ptr<DeviceDriver> driver) {
  absl::MutexLock lock(&mutex_);
  resolver_.Register(driver.get());
  drivers_.push_back(std::move(driver));
  return absl::OkStatus();
}

absl::StatusOr<DeviceQueue*> DeviceManager::ResolvePlacement(const DevicePlacement& placement) {
  return resolver_.Resolve(placement);
}

absl::StatusOr<Allocator*> DeviceManager::FindCompatibleAllocator(
    MemoryType memory_type, BufferUsage usage, absl::Span<const DevicePlacement> placements) {
  if (placements.empty()) return util::InvalidArgumentErrorBuilder() << "No placements provided";
  Allocator* first = nullptr;
  for (const DevicePlacement& placement : placements) {
    ASSIGN_OR_RETURN(DeviceQueue* queue, resolver_.Resolve(placement));
    Allocator* candidate = queue->driver()->allocator();
    if (first == nullptr) {
      first = candidate;
      continue;
    }
    // Both directions are asked, because one allocator may accept the other's buffers without the
    // reverse being true. With a single placement the loop ends before this test, and its
    // allocator is returned whatever the memory type and usage.
    if (!first->CanUseBufferLike(candidate, memory_type, usage, usage) ||
        !candidate->CanUseBufferLike(first, memory_type, usage, usage)) {
      return util::NotFoundErrorBuilder()
             << "No single allocator found that is compatible with all placements";
    }
  }
  return first;
}

absl::StatusOr<std::shared_ptr<Buffer>> DeviceManager::AllocateDeviceVisibleBuffer(
    MemoryType memory_type, BufferUsage usage, uint64_t size,
    absl::Span<const DevicePlacement> placements) {
  RETURN_IF_ERROR(CheckHostLocalBit(memory_type));
  // kDeviceVisible is added for the search as well as for the allocation, so the allocators are
  // judged by the memory type that is then allocated.
  ASSIGN_OR_RETURN(Allocator * allocator,
                   FindCompatibleAllocator(memory_type | MemoryType::kDeviceVisible, usage,
                                           placements));
  return allocator->Allocate(memory_type | MemoryType::kDeviceVisible, usage, size);
}

absl::StatusOr<std::shared_ptr<Buffer>> DeviceManager::TryAllocateDeviceVisibleBuffer(
    MemoryType memory_type, BufferUsage usage, uint64_t size,
    absl::Span<const DevicePlacement> placements) {
  RETURN_IF_ERROR(CheckHostLocalBit(memory_type));
  absl::StatusOr<Allocator*> allocator =
      FindCompatibleAllocator(memory_type | MemoryType::kDeviceVisible, usage, placements);
  // Every failure of the search leads here: allocators that do not accept each other, a placement
  // that does not resolve, or an empty span. The kDeviceVisible bit is cleared, so a request for
  // kHostLocal | kDeviceVisible gets plain kHostLocal memory. When an allocator was found but its
  // allocation fails, that error is returned and there is no fallback.
  if (!allocator.ok()) {
    return Allocator::host_local()->Allocate(memory_type & ~MemoryType::kDeviceVisible, usage,
                                             size);
  }
  return (*allocator)->Allocate(memory_type | MemoryType::kDeviceVisible, usage, size);
}

absl::StatusOr<std::shared_ptr<Buffer>> DeviceManager::AllocateDeviceLocalBuffer(
    MemoryType memory_type, BufferUsage usage, uint64_t size,
    absl::Span<const DevicePlacement> placements) {
  // The caller has to set this bit; it is not added here the way the host-local calls add
  // kDeviceVisible.
  if (!AnyBitSet(memory_type, MemoryType::kDeviceLocal)) {
    return util::InvalidArgumentErrorBuilder()
           << "Device-local buffers require the kDeviceLocal bit: "
           << MemoryTypeString(memory_type);
  }
  ASSIGN_OR_RETURN(Allocator * allocator, FindCompatibleAllocator(memory_type, usage, placements));
  return allocator->Allocate(memory_type, usage, size);
}

// Placements a, b and a:1 become two groups, {a: [a, a:1]} and {b: [b]}. The first placement that
// does not resolve fails the whole call.
absl::StatusOr<DeviceManager::PlacementGroups> DeviceManager::GroupPlacementsByDriver(
    absl::Span<const DevicePlacement> placements, absl::Span<const Target> targets) {
  VLOG(1) << "Resolving placements [" << JoinPlacements(placements, ", ")
          << "] to drivers with available targets ["
          << absl::StrJoin(targets, ", ", TargetFormatter()) << "]...";
  PlacementGroups groups;
  for (const DevicePlacement& placement : placements) {
    // The targets matter for a default placement, which names no driver: the resolver then needs
    // one that can load a target on offer.
    ASSIGN_OR_RETURN(DeviceQueue* queue, resolver_.ResolveForTargets(placement, targets));
    DeviceDriver* driver = queue->driver();
    // The name becomes that of the driver found, which can differ from the one asked for, while
    // the queue part is kept as requested.
    DevicePlacement resolved(driver->name(), placement.queue);
    VLOG(1) << " - resolved placement '" << placement.ToString() << "' to driver "
            << driver->name() << " as '" << resolved.ToString() << "'";
    // A linear search keeps the groups in order of first use. That order reaches the caller: it
    // becomes the order of the set's executables, and the set answers a lookup by placement with
    // the first one.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [driver](const auto& entry) { return entry.first == driver; });
    if (group == groups.end()) group = groups.insert(groups.end(), {driver, {}});
    group->second.push_back(std::move(resolved));
  }
  return groups;
}

absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> DeviceManager::LoadPipeline(
    FlatBufferFile<PipelineDef>::Ptr file, absl::Span<const DevicePlacement> placements,
    const ExecutableFilter& executable_filter) {
  if (placements.empty()) {
    return util::InvalidArgumentErrorBuilder()
           << "At least one device placement is required to load a pipeline; even if it's {}";
  }
  const PipelineDef* pipeline = file->root();
  const std::string name(StringViewOf(pipeline->name()));
  VLOG(1) << "Loading pipeline '" << name << "' for placements ["
          << JoinPlacements(placements, ", ") << "]...";
  // Only a missing list is refused here. An empty one goes on and, if the placements resolve, ends
  // below as NotFound for want of candidates.
  if (pipeline->executables() == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "Pipeline '" << name << "' has no executables";
  }

  std::vector<Target> targets;
  // Every target is parsed, even for drivers not in use, so one bad target fails the whole load.
  // DeviceTypeOf depends on this loop, since it follows target() without a null test.
  for (const ExecutableDef* executable : *pipeline->executables()) {
    absl::StatusOr<Target> target = Target::FromDef(executable->target());
    if (!target.ok()) {
      return util::InvalidArgumentErrorBuilder()
             << "Pipeline '" << name << "' executable '" << StringViewOf(executable->name())
             << "': " << target.status().message();
    }
    targets.push_back(*std::move(target));
  }
  ASSIGN_OR_RETURN(PlacementGroups groups, GroupPlacementsByDriver(placements, targets));

  std::vector<const ExecutableDef*> candidates;
  for (const ExecutableDef* executable : *pipeline->executables()) {
    const absl::string_view device_type = DeviceTypeOf(executable);
    if (std::any_of(groups.begin(), groups.end(),
                    [&](const auto& group) { return group.first->name() == device_type; })) {
      candidates.push_back(executable);
    }
  }
  // The filter sees only executables for the drivers in use, and the order it leaves counts:
  // below, the first entry for a driver wins.
  if (executable_filter && !candidates.empty()) executable_filter(&candidates);
  if (candidates.empty()) {
    return util::NotFoundErrorBuilder()
           << "Pipeline '" << name << "' has no matching executable for the requested placements: ["
           << JoinPlacements(placements, ", ")
           << "]; available executables: " << absl::StrJoin(candidates, ", ", ExecutableDefFormatter());
  }
  VLOG(1) << "Available executables in pipeline '" << name
          << "' (post-rank/filter): " << absl::StrJoin(candidates, ", ", ExecutableDefFormatter());

  // All choices are made and checked before the file is split and a driver starts loading, so
  // these errors leave nothing half loaded. chosen[i] belongs to groups[i].
  std::vector<const ExecutableDef*> chosen;
  for (const auto& [driver, group_placements] : groups) {
    const std::string& driver_name = driver->name();
    auto it = std::find_if(candidates.begin(), candidates.end(), [&](const ExecutableDef* def) {
      return DeviceTypeOf(def) == driver_name;
    });
    // Reached when other drivers have candidates but this one has none, as for placements a and b
    // with a pipeline that only has an executable for a.
    if (it == candidates.end()) {
      return util::NotFoundErrorBuilder()
             << "Pipeline " << name << " has no available executable for driver "
             << driver->name() << " handling placements " << JoinPlacements(group_placements, ",");
    }
    // Refused here, where the pipeline is known, before any driver reads it.
    RETURN_IF_ERROR(ValidateExecutableDef(*it, name));
    chosen.push_back(*it);
  }

  std::vector<FlatBufferFile<PipelineDef>::Ptr> shares =
      FlatBufferFile<PipelineDef>::CreateShareGroup(std::move(file), groups.size());
  std::vector<std::unique_ptr<DeviceExecutable>> executables;
  for (size_t i = 0; i < groups.size(); ++i) {
    auto& [driver, group_placements] = groups[i];
    const ExecutableDef* def = chosen[i];
    VLOG(1) << " - loading executable '" << StringViewOf(def->name()) << "' with target '"
            << Target::FromDef(def->target())->ToString() << "' for driver " << driver->name()
            << " using placements ["
            << JoinPlacements(group_placements, ",") << "]";
    // The wrapper owns the last remaining share; releasing it drops that share.
    move_on_copy<FlatBufferFile<PipelineDef>::Ptr> share(std::move(shares.back()));
    shares.pop_back();
    // The executable's table lies inside the pipeline file, so this file object has no bytes of
    // its own. The empty callback exists to hold the share for as long as the executable file
    // lives.
    auto executable_file = FlatBufferFile<ExecutableDef>::Create(def, [share] {});
    ASSIGN_OR_RETURN(std::unique_ptr<DeviceExecutable> executable,
                     driver->LoadExecutable(std::move(executable_file), group_placements));
    executables.push_back(std::move(executable));
  }
  VLOG(1) << "Pipeline '" << name << "' loaded as " << executables.size() << " executables";
  return DeviceExecutableSet::Create(std::move(executables));
}

absl::StatusOr<std::shared_ptr<DeviceExecutableSet>> DeviceManager::LoadExecutable(
    FlatBufferFile<ExecutableDef>::Ptr file, absl::Span<const DevicePlacement> placements) {
  ASSIGN_OR_RETURN(Target target, Target::FromDef(file->root()->target()));
  ASSIGN_OR_RETURN(PlacementGroups groups,
                   GroupPlacementsByDriver(placements, absl::MakeConstSpan(&target, 1)));
  // Copied out before the file is moved into the shares below.
  const std::string name(StringViewOf(file->root()->name()));
  VLOG(1) << "Loading executable '" << name << "' for placements ["
          << JoinPlacements(placements, ", ") << "]...";
  std::vector<FlatBufferFile<ExecutableDef>::Ptr> shares =
      FlatBufferFile<ExecutableDef>::CreateShareGroup(std::move(file), groups.size());
  std::vector<std::unique_ptr<DeviceExecutable>> executables;
  // Without placements there are no groups, the body never runs, and DeviceExecutableSet::Create
  // reports that executables are required.
  for (auto& [driver, group_placements] : groups) {
    VLOG(1) << " - loading " << name << " for driver " << driver->name()
            << " using placements [" << JoinPlacements(group_placements, ",") << "]";
    FlatBufferFile<ExecutableDef>::Ptr share = std::move(shares.back());
    shares.pop_back();
    ASSIGN_OR_RETURN(std::unique_ptr<DeviceExecutable> executable,
                     driver->LoadExecutable(std::move(share), group_placements));
    executables.push_back(std::move(executable));
  }
  VLOG(1) << "Executable '" << name << "' loaded as " << executables.size() << " executables";
  return DeviceExecutableSet::Create(std::move(executables));
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
