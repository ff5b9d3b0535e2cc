# Encodes a text-format message as protobuf wire bytes (run with -P):
#   -DPROTOC=... -DPROTO=file.proto -DIMPORT=dir -DTYPE=pkg.Message
#   -DINPUT=in.textproto -DOUTPUT=out.binarypb
execute_process(
  COMMAND "${PROTOC}" "--encode=${TYPE}" "-I${IMPORT}" "${PROTO}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "protoc --encode=${TYPE} ${INPUT} failed: ${err}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
