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

# Key texts of the local store's copies: its two files and host stores A, B and C. Every reader
# and writer of existing files must use the same texts, so keep these defaults unless all move.
set(RISK_STORE_CACHE_FILE_KEY "Tm4Rq8WzLp2Xc7NvBg5Hs1KdYe9Fj3Ua" CACHE STRING "Key of the store file under cache/")
set(RISK_STORE_DATABASE_FILE_KEY "Hk7Pz2Lq9Wm4Tr6Yc1Xv8Bn3Gd5Fs0Ja+Ue/=" CACHE STRING "Key of the store file under databases/")
set(RISK_HOST_STORE_A_NAME_KEY "Ry5Tu1Iv8Ob3Pn6Qm2Wl9Ek4Jh7Gf0Dc" CACHE STRING "Entry-name key of host store A")
set(RISK_HOST_STORE_A_VALUE_KEY "Xe2Cr7Vt4Bg9Nh1Mj6Kl3Ip8Ou5Yz0Aw" CACHE STRING "Value key of host store A")
set(RISK_HOST_STORE_B_NAME_KEY "Sd8Fg3Hj6Kl1Zx9Cv4Bn7Mq2Wa5Es0Rt" CACHE STRING "Entry-name key of host store B")
set(RISK_HOST_STORE_B_VALUE_KEY "Lm1Nb6Vc3Xz8As4Dg9Fh2Jk7Qp5Wo0Ei" CACHE STRING "Value key of host store B")
set(RISK_HOST_STORE_C_NAME_KEY "Vb6Nm2Qa8Zs4Wx1Ec7Rd3Tf9Gy5Hu0Ij" CACHE STRING "Entry-name key of host store C")
set(RISK_HOST_STORE_C_VALUE_KEY "Pk3Lo8Mi2Nj7Bh1Vg6Cf4Xd9Zs5Aq0We" CACHE STRING "Value key of host store C")
target_compile_definitions(risk_settings INTERFACE
  RISK_STORE_CACHE_FILE_KEY="${RISK_STORE_CACHE_FILE_KEY}"
  RISK_STORE_DATABASE_FILE_KEY="${RISK_STORE_DATABASE_FILE_KEY}"
  RISK_HOST_STORE_A_NAME_KEY="${RISK_HOST_STORE_A_NAME_KEY}"
  RISK_HOST_STORE_A_VALUE_KEY="${RISK_HOST_STORE_A_VALUE_KEY}"
  RISK_HOST_STORE_B_NAME_KEY="${RISK_HOST_STORE_B_NAME_KEY}"
  RISK_HOST_STORE_B_VALUE_KEY="${RISK_HOST_STORE_B_VALUE_KEY}"
  RISK_HOST_STORE_C_NAME_KEY="${RISK_HOST_STORE_C_NAME_KEY}"
  RISK_HOST_STORE_C_VALUE_KEY="${RISK_HOST_STORE_C_VALUE_KEY}")

# AES-256 key (32 lower-case letters and digits) of the enciphered skip list "PRIVATE_BLACK".
# Whoever produces such values must use the same key.
set(RISK_SKIP_LIST_KEY "q8d2m5x7c1v4b9n3k6j0h2g5f8s1a4z7" CACHE STRING "Key of the collect skip list")
target_compile_definitions(risk_settings INTERFACE RISK_SKIP_LIST_KEY="${RISK_SKIP_LIST_KEY}")
