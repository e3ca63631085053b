# The engine's sources, compiled into the plug-in's shared code.
target_sources(Marrowlight PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PT2399Parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PT2399DSMModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PT2399EffectDSMProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PT2399ProcessorState.cpp)
