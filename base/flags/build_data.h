// Build stamps: texts fixed when the program is built (by CMake), shown by
// the version text and the process's exported variables.
#ifndef TOLVA_BASE_FLAGS_BUILD_DATA_H_
#define TOLVA_BASE_FLAGS_BUILD_DATA_H_

struct TOLVAx_BuildData {
  static const char* Timestamp();    // when the build was configured, UTC
  static const char* BuildInfo();    // the compiler
  static const char* TargetName();   // the project
  static const char* ClientInfo();   // empty: no source-control stamp
  static const char* BuildLabel();   // empty: builds carry no release label
  static const char* BuildTool();    // the build system and generator
  static const char* BuildTarget();  // processor and system
  static bool VerifiableBuild();
  static const char* FdoType();
  static const char* LtoType();
  static const char* PropellerType();
  static const char* PghoType();
  static long TimestampAsInt();        // the same moment, seconds since the epoch
  static const char* Changelist();     // empty: no source-control stamp
  static long long BaselineChangelist();
  static const char* ClientStatus();
  static const char* BuildId();        // empty: builds carry no id
  static const char* DepotPath();
  static const char* ClientName();
  static bool HasPdproto();            // profile-driven protobuf optimisation
  static const char* CompilerAndTargetCpu();
};

#endif  // TOLVA_BASE_FLAGS_BUILD_DATA_H_
