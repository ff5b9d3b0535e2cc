# Which class a component group's process-wide factories are; header only,
# so that component interfaces can name their factory class.
tolva_library(NAME nlp_components_component_factory_class
  HDRS component_factory_class.h)
