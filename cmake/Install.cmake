# What `cmake --install` puts under the prefix: the workbench in bin/, the
# shared libraries it loads in lib/ (found through its run path, so the
# prefix can move), and beside the program's folder the example projects
# (examples/ferroscope/2sta_worldfip/) and the user guide
# (docs/html/ferroscope/), where the program looks for them.
if(NOT TARGET Ferroscope)
  return()
endif()

set_target_properties(Ferroscope PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS Ferroscope RUNTIME DESTINATION bin)
foreach(library faultmsg ftd2xx hostlink buskern)
  if(NOT TARGET ${library})
    continue()
  endif()
  set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${library} LIBRARY DESTINATION lib)
endforeach()
install(DIRECTORY ${FERROSCOPE_EXAMPLES_DIR}/ DESTINATION examples/ferroscope/2sta_worldfip)
install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/html/ferroscope/ DESTINATION docs/html/ferroscope)
