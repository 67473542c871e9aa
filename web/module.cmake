# The web module: what this program publishes (vantel_web) and `TVantelWebModule`, the route table
# over the HTTP layer that ties the SOAP, WSDL and default handlers to the server.
add_library(vantel_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vantel_registrations.cpp
)
target_link_libraries(vantel_web PUBLIC vantel_soap vantel_wsdl)

add_library(vantel_web_module STATIC ${CMAKE_CURRENT_LIST_DIR}/vantel_web_module.cpp)
target_link_libraries(vantel_web_module PUBLIC vantel_http)
