/*
 * Answers queries about how the binary was built. Time, target, tool and compiler come from
 * TOLVA_BUILD_* macros, so they are fixed when this file is compiled; the remaining queries return
 * constants such as an empty string, "NONE", false or 0. Callers get pointers they must not free.
 */
#include "base/flags/build_data.h"

const char* TOLVAx_BuildData::Timestamp() { return TOLVA_BUILD_TIMESTAMP; }
const char* TOLVAx_BuildData::BuildInfo() { return TOLVA_BUILD_INFO; }
const char* TOLVAx_BuildData::TargetName() { return TOLVA_BUILD_TARGET_NAME; }
const char* TOLVAx_BuildData::ClientInfo() { return ""; }
const char* TOLVAx_BuildData::BuildLabel() { return ""; }
const char* TOLVAx_BuildData::BuildTool() { return TOLVA_BUILD_TOOL; }
const char* TOLVAx_BuildData::BuildTarget() { return TOLVA_BUILD_TARGET; }
bool TOLVAx_BuildData::VerifiableBuild() { return false; }
const char* TOLVAx_BuildData::FdoType() { return "NONE"; }
const char* TOLVAx_BuildData::LtoType() { return "NONE"; }
const char* TOLVAx_BuildData::PropellerType() { return "NONE"; }
const char* TOLVAx_BuildData::PghoType() { return "NONE"; }
// Comes from its own macro and is not parsed from the text of Timestamp(), so the build has to
// define the two consistently.
long TOLVAx_BuildData::TimestampAsInt() { return TOLVA_BUILD_TIMESTAMP_SECONDS; }
const char* TOLVAx_BuildData::Changelist() { return ""; }
long long TOLVAx_BuildData::BaselineChangelist() { return 0; }
const char* TOLVAx_BuildData::ClientStatus() { return ""; }
const char* TOLVAx_BuildData::BuildId() { return ""; }
const char* TOLVAx_BuildData::DepotPath() { return ""; }
const char* TOLVAx_BuildData::ClientName() { return ""; }
bool TOLVAx_BuildData::HasPdproto() { return false; }
const char* TOLVAx_BuildData::CompilerAndTargetCpu() { return TOLVA_BUILD_COMPILER_AND_CPU; }
