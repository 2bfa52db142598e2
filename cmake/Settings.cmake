# Build settings: values the library needs that must not be written into the code.
# Each becomes a compile definition of the `risk_settings` interface target.
set(RISK_SDK_VERSION "v7_6_3r_6b0034a9" CACHE STRING "SDK version text")
set(RISK_LIBRARY_NAME "RAVoroRovo-v7_6_3r_6b0034a9" CACHE STRING "Shared library name without lib prefix and .so")

add_library(risk_settings INTERFACE)
target_compile_definitions(risk_settings INTERFACE
  RISK_SDK_VERSION="${RISK_SDK_VERSION}")
