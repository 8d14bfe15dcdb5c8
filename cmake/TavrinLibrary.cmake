# tavrin_library(NAME DIR...): a static library of every .cpp/.c directly in the given folders,
# or an interface library while a folder holds headers only. Sets TAVRIN_LIB_SCOPE_<NAME> to the
# scope (PUBLIC or INTERFACE) that its usage requirements take.
function(tavrin_library name)
  set(_sources "")
  foreach(_dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.c)
    list(APPEND _sources ${_found})
  endforeach()
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PRIVATE tavrin_warnings)
    set(TAVRIN_LIB_SCOPE_${name} PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    set(TAVRIN_LIB_SCOPE_${name} INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# tavrin_bundle_program(TARGET): puts an executable into the bundle's Contents/MacOS.
function(tavrin_bundle_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAVRIN_MACOS_DIR})
endfunction()
