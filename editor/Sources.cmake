# The editor's sources, compiled into the plug-in's shared code.
target_compile_definitions(Marrowlight PRIVATE MARROWLIGHT_HAS_EDITOR=0)
