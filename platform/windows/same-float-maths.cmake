# Included after project() (CMAKE_PROJECT_INCLUDE) by
# MARROWLIGHT_SAME_FLOAT_MATHS=1 scripts/windows.sh, in the Linux and in the
# Windows build alike: the plug-in's shared code gets same-float-maths.c.
set(MARROWLIGHT_SAME_FLOAT_MATHS ON CACHE BOOL "Float maths from the double functions (a check of the Windows build)")

function(marrowlight_use_same_float_maths)
    target_sources(Marrowlight PRIVATE ${CMAKE_SOURCE_DIR}/platform/windows/same-float-maths.c)
endfunction()

# The targets exist only once the root list file has run.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL marrowlight_use_same_float_maths)
