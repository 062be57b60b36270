# One version header for the engine and every program, configured from the project version.
# It is installed with the engine's headers (include/nerix/nerix_version.h).
set(NERIX_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in
  ${NERIX_GENERATED_INCLUDE_DIR}/nerix_version.h @ONLY)
