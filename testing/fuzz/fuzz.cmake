# What the fuzz targets share: checks that end the run, a quiet log, scratch
# directories, and input cut into fields.
tolva_library(NAME testing_fuzz
  SRCS fuzz_support.cc
  HDRS fuzz_support.h
  DEPS absl::strings
  PRIVATE_DEPS compat_absl_log)

# The main of the replay program (the targets built without libFuzzer): runs
# the named target once on every file it is given (directories are walked).
# An archive of its own: libFuzzer programs link testing_fuzz and bring
# their own main.
tolva_library(NAME testing_fuzz_replay_main OWN_TARGET
  SRCS replay_main.cc
  DEPS testing_fuzz)

# What the seed writers share (seed_support.h), and the main of the program
# that runs them all, tolva_fuzz_seeds (made by tolva_fuzz_seeds() in
# cmake/TolvaTargets.cmake; run by hand through `tools/fuzz seeds`).
tolva_library(NAME testing_fuzz_seeds
  SRCS seed_support.cc
  HDRS seed_support.h
  DEPS testing_fuzz testing_zip_writer protobuf::libprotobuf absl::status absl::statusor)
tolva_library(NAME testing_fuzz_seeds_main OWN_TARGET
  SRCS write_seed_corpora.cc
  DEPS testing_fuzz_seeds testing_fuzz)

# Round trips of schema messages selected by the input's first byte.
tolva_library(NAME testing_fuzz_proto_schemas
  SRCS proto_schemas.cc
  HDRS proto_schemas.h
  DEPS testing_fuzz protobuf::libprotobuf absl::strings absl::span)

tolva_test(NAME testing_fuzz_seed_support_test SRCS seed_support_test.cc
  DEPS testing_fuzz_seeds testing_scratch_dir)
