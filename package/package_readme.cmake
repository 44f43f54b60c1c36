# cmake -DIN=docs/user-guide.md -DOUT=<build>/README.md -P package_readme.cmake
#
# The package's README.md is the user's guide. The guide lives in docs/ and links from
# there; in the package it stands at the top, so each relative link is written again from
# there: ../LICENSE becomes LICENSE, offsets.md becomes docs/offsets.md. Links to the web
# and to headings of the guide itself stay as they are.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/markdown_links.cmake)

file(READ "${IN}" text)
markdown_link_targets("${text}" targets)
foreach(target IN LISTS targets)
  if(target MATCHES "^#" OR target MATCHES "^[a-z]+:")
    continue()
  elseif(target MATCHES "^\\.\\./(.*)$")
    set(moved "${CMAKE_MATCH_1}")
  else()
    set(moved "docs/${target}")
  endif()
  string(REPLACE "](${target})" "](${moved})" text "${text}")
endforeach()
file(WRITE "${OUT}" "${text}")
