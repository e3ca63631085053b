# The editor's sources, compiled into the plug-in's shared code.
target_sources(Marrowlight PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PT2399EffectEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorLookAndFeels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorLabels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorPresets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTooltips.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TwotoneDitherEffect.cpp)
