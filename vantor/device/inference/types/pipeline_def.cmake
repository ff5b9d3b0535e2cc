# The tables of inference pipeline files ("VIPE" flat buffers).
tolva_flatbuffers_library(NAME vantor_device_inference_pipeline_def_fbs
  SCHEMAS pipeline_def.fbs)
