# A data folder with what the show reads and what it does not: only the first
# is listed for the package, the Windows zip and the browser's bundle.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/data_files.cmake)
file(REMOVE_RECURSE ${SCRATCH})
set(known shaders/model.fs shaders/model.vs models/sphere.obj img/env.png science/sync_e.track science/sync_cam-lat.track
    morvane-alt3b.mp3 soundtrack.cues)
set(unknown science/sync_e.track.partial-x81QzA science/sync_e.track.partial-1a2b-0-99ff science/sync_e.track.XXq1Zz
    science/sync_e.track~ science/notes.txt shaders/README.md shaders/model.fs.orig img/env.png.partial.png .hidden)
foreach(file IN LISTS known unknown)
  file(WRITE ${SCRATCH}/${file} "x")
endforeach()
kovra_data_files(listed ${SCRATCH})
set(expected ${known})
list(SORT expected)
if(NOT listed STREQUAL expected)
  message(FATAL_ERROR "listed:\n  ${listed}\nexpected:\n  ${expected}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
