# Objects that may live on an arena.
tolva_library(NAME base_gladiator SRCS gladiator.cc HDRS gladiator.h DEPS base_arena)
tolva_test(NAME base_gladiator_test SRCS gladiator_test.cc DEPS base_gladiator)
