# The About window, included by ui/CMakeLists.txt.

add_library(tembrel_about STATIC
  ${CMAKE_CURRENT_LIST_DIR}/about_window.h
  ${CMAKE_CURRENT_LIST_DIR}/about_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_opener.h
  ${CMAKE_CURRENT_LIST_DIR}/link_opener.cpp
)
set_target_properties(tembrel_about PROPERTIES AUTOMOC ON)
target_include_directories(tembrel_about PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tembrel_about PUBLIC Qt6::Widgets Qt6::Gui tembrel_toolkit tembrel_resources)
