#!/bin/sh
# Prints the JDK the project builds and tests with when JAVA_HOME is unset. The one definition:
# scripts/lib.sh and the CMake configure both ask it.
echo "/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)"
