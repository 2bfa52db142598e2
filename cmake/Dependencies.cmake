find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(PROTOBUF_C REQUIRED IMPORTED_TARGET libprotobuf-c)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
find_package(nlohmann_json 3.10 REQUIRED)
find_program(PROTOC_C NAMES protoc-c REQUIRED)

option(RISK_ANDROID_JNI_HEADERS "Compile against Android's jni.h (android-libnativehelper-dev) instead of the JDK's" OFF)

# Without JAVA_HOME, the JDK the scripts use (a machine with several JDKs would otherwise give
# FindJNI and FindJava a mix, or none).
if("$ENV{JAVA_HOME}" STREQUAL "" AND NOT ANDROID AND NOT RISK_ANDROID_JNI_HEADERS)
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/default-java-home.sh
                  OUTPUT_VARIABLE risk_default_java_home OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT risk_default_java_home OR NOT EXISTS "${risk_default_java_home}/include/jni.h")
    message(FATAL_ERROR "JAVA_HOME is not set and the default JDK '${risk_default_java_home}' is not "
                        "installed: run scripts/install-deps.sh, or set JAVA_HOME to a JDK 17")
  endif()
  message(STATUS "JAVA_HOME not set: using ${risk_default_java_home}")
  set(ENV{JAVA_HOME} "${risk_default_java_home}")
endif()

if(RISK_ANDROID_JNI_HEADERS)
  # Catches the places where Android's JNI differs from OpenJDK's (e.g. the attach call).
  find_path(RISK_JNI_INCLUDE jni.h PATHS /usr/include/android/nativehelper NO_DEFAULT_PATH REQUIRED)
  set(JNI_INCLUDE_DIRS ${RISK_JNI_INCLUDE})
elseif(CMAKE_CROSSCOMPILING AND NOT ANDROID)
  # Cross builds need only the JDK's headers (jni_md.h is the same on every Linux target);
  # the JVM itself runs on the build machine alone.
  find_path(RISK_JNI_INCLUDE jni.h PATHS $ENV{JAVA_HOME}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(JNI_INCLUDE_DIRS ${RISK_JNI_INCLUDE} ${RISK_JNI_INCLUDE}/linux)
elseif(NOT ANDROID)
  find_package(JNI REQUIRED COMPONENTS JVM)
endif()

if(RISK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
