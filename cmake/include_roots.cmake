# kvt7_include_root(TARGET FOLDER...): the folders of the source tree, named
# from its top ("core/text", "ui/textview"), that TARGET's sources and its
# users may include, and no others.
#
# Headers are included by their path from the top of the tree
# ("core/text/line_breaks.h"). A library does not get the top of the tree as
# an include folder: it gets a folder of links of its own that holds only the
# folders it may include, so that an include across a boundary (the text box
# reaching into the window, the text rules into the file layer) fails to
# compile. Users of a library see its folders and those of the libraries it
# links publicly. An interface library (headers whose sources another
# library builds) gives its folders to its users only.
function(kvt7_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
