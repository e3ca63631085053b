# Cross-builds the plug-in and the host for Windows x86-64 with Debian's
# MinGW-w64 (POSIX thread model: the win32 one has no std::mutex).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=platform/windows/mingw-w64-x86_64.cmake \
#         -DMARROWLIGHT_WIN_DEPS=<prefix made by platform/windows/deps.sh>
#
# Debian's JUCE compiles against the system's zlib, libpng and libjpeg
# instead of its bundled copies, so the Windows build links static MinGW
# builds of them from MARROWLIGHT_WIN_DEPS.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(MARROWLIGHT_WIN_DEPS "" CACHE PATH "Prefix with the static MinGW builds of libpng and libjpeg")
# try_compile projects see the toolchain again; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARROWLIGHT_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${MARROWLIGHT_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's JUCE package (CMake files, modules and the native juceaide) lives
# on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(NOT DEFINED JUCE_DIR)
    file(GLOB juce_config_dirs /usr/lib/*/cmake/JUCE-*)
    if(juce_config_dirs)
        list(GET juce_config_dirs 0 juce_config_dir)
        set(JUCE_DIR ${juce_config_dir} CACHE PATH "Debian's JUCE CMake package")
    endif()
endif()

# JUCE's large translation units overflow COFF's section count without
# big objects. Windows keeps the stack 16-byte aligned, while GCC assumes 32
# for AVX spills (GCC PR 54412): the assembler turns every aligned vector move
# into an unaligned one, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj -Wa,-muse-unaligned-vector-move")

# The compiler's runtime (libgcc, libstdc++, winpthread) goes into each
# binary, so that the module imports only Windows' own DLLs.
set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime}")
# Release binaries ship without the debug sections of the static libraries.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# POSIX headers the host's code uses, over Win32.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/include)

if(MARROWLIGHT_WIN_DEPS)
    list(APPEND CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${MARROWLIGHT_WIN_DEPS}/include)
    list(APPEND CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${MARROWLIGHT_WIN_DEPS}/include)
    # Every linked binary gets the image libraries JUCE's graphics module
    # expects from the system (the zlib comes from libz-mingw-w64-dev).
    # CMake's own Windows defaults follow, since this replaces them.
    set(CMAKE_CXX_STANDARD_LIBRARIES
        "${MARROWLIGHT_WIN_DEPS}/lib/libpng16.a ${MARROWLIGHT_WIN_DEPS}/lib/libjpeg.a /usr/${triple}/lib/libz.a -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
endif()
