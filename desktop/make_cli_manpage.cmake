# Fills velmoran-cli's manual page with the program's own --help text.
# Arguments: CLI (the program), TEMPLATE, VERSION, OUT.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed (${rc})")
endif()
# The commands' lines follow "Commands:"; roff needs its escape character
# doubled and a line that starts with a dot or an apostrophe guarded.
string(REGEX REPLACE "^.*\nCommands:\n" "" usage "${usage}")
string(REGEX REPLACE "\n+$" "" usage "${usage}")
string(REPLACE "\\" "\\e" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
set(USAGE "${usage}")
configure_file(${TEMPLATE} ${OUT} @ONLY)
