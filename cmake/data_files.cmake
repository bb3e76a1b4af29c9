# The show's data files by the kinds of name the programs read. What else a
# data folder holds (what an interrupted save left, "sync_e.track.partial-x81QzA",
# an editor's backup, notes) is no part of what is installed, zipped or bundled.
set(KOVRA_DATA_FILE_PATTERNS
    shaders/*.fs shaders/*.vs models/*.obj img/*.png science/sync_*.track *.mp3 *.cues *.costs)

# OUT: the data files under FOLDER, relative to it, sorted.
function(kovra_data_files out folder)
  set(files "")
  # A new data file is found at the next build (not in a script, which has none).
  set(again CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(again "")
  endif()
  foreach(pattern IN LISTS KOVRA_DATA_FILE_PATTERNS)
    file(GLOB found ${again} RELATIVE ${folder} ${folder}/${pattern})
    list(APPEND files ${found})
  endforeach()
  # Outputs on their way ("x.partial.png", "x.track.partial-Ab12Cd") end like the real thing.
  list(FILTER files EXCLUDE REGEX "\\.partial[.-]")
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
