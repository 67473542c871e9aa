# The web module: what this program publishes and the routes that tie the handlers to the server.
add_library(vantel_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vantel_registrations.cpp
)
target_link_libraries(vantel_web PUBLIC vantel_soap vantel_wsdl)
