# The layer order as both layer checks read it (CheckLayers.cmake on the include lines, Layers.cmake on the
# library links). A layer is a folder of the source tree (platform/json, content) or several folders of one
# rank joined by "+" (platform/scene+platform/routines: they may use each other).
#
# pw_layer_ranks(layers): for each folder of the layers, bottom up, rank_of_<folder> (its layer's place in
# the order) and name_of_<folder> (its layer as written); pw_layer_folders lists the folders, and
# pw_layer_tops the top folders that hold them (platform for platform/json). A macro: it sets them where it is
# called.
macro(pw_layer_ranks layers)
  set(pw_layer_folders "")
  set(pw_layer_tops "")
  set(pw_layer_rank 0)
  foreach(pw_layer IN LISTS ${layers})
    string(REPLACE "+" ";" pw_layer_members "${pw_layer}")
    foreach(pw_layer_folder IN LISTS pw_layer_members)
      set(rank_of_${pw_layer_folder} ${pw_layer_rank})
      set(name_of_${pw_layer_folder} "${pw_layer}")
      list(APPEND pw_layer_folders "${pw_layer_folder}")
      string(REGEX MATCH "^[^/]+" pw_layer_top "${pw_layer_folder}")
      list(APPEND pw_layer_tops "${pw_layer_top}")
    endforeach()
    math(EXPR pw_layer_rank "${pw_layer_rank} + 1")
  endforeach()
  list(REMOVE_DUPLICATES pw_layer_tops)
endmacro()

# pw_target_links(target out): what a library links, as its consumers link it too: a static library's private
# links included (an interface library has only its interface's).
function(pw_target_links target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    set(links "")
  endif()
  set(${out} "${links}" PARENT_SCOPE)
endfunction()
