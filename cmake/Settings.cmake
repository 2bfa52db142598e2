# Build settings: values the library needs that must not be written into the code.
# Each becomes a compile definition of the `risk_settings` interface target.
set(RISK_SDK_VERSION "v7_6_3r_6b0034a9" CACHE STRING "SDK version text")
set(RISK_LIBRARY_NAME "RAVoroRovo-v7_6_3r_6b0034a9" CACHE STRING "Shared library name without lib prefix and .so")

add_library(risk_settings INTERFACE)
target_compile_definitions(risk_settings INTERFACE
  RISK_SDK_VERSION="${RISK_SDK_VERSION}")

# The risk server's base address (scheme and host); "KEY_URL" overrides it per app or call.
set(RISK_SERVER_BASE_URL "https://risk.example.invalid" CACHE STRING "Default base address of the risk server")
target_compile_definitions(risk_settings INTERFACE RISK_SERVER_BASE_URL="${RISK_SERVER_BASE_URL}")
