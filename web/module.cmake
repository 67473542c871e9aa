# The web module of this server (`TVantelWebModule`): the route table over the HTTP layer.
add_library(vantel_web_module STATIC ${CMAKE_CURRENT_LIST_DIR}/vantel_web_module.cpp)
target_link_libraries(vantel_web_module PUBLIC vantel_http)
