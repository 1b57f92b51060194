# The build-time include check (check_includes.cmake) on a small tree of two
# areas, a and b, each with an include root of its own: a file of a may name
# the headers of a, of the areas it links, and system headers, in quotes or
# in angle brackets; a header of an area it does not link fails the check
# with its file and line, and so does a folder above the includer's in an
# area's layers. A status or feature-tag number a file declares for itself
# fails it too; the shared names used, or a number of another kind, pass.
#
#   cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P include_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/a/include/a/A.h "#pragma once\n")
file(WRITE ${src}/a/lower/Low.h "#pragma once\n")
file(WRITE ${src}/a/upper/Up.h "#pragma once\n")
file(WRITE ${src}/b/include/b/B.h "#pragma once\n")
file(WRITE ${WORK}/areas.cmake
  "set(KVT_IC_SOURCE_DIR \"${src}\")\nset(KVT_IC_ROOTS \"${src}/a/include;${src}/b/include\")\nset(KVT_IC_AREAS \"${src}/a;${src}/b\")\n")

# name | folder of the checked file in a | its include line | the area a
# links | the layers of a, bottom first | the failure's text ("" for none);
# <sc> stands for a semicolon of the line
set(cases
  "own_header_in_quotes|lower|#include \"a/A.h\"|||"
  "own_header_in_angle_brackets|lower|#include <a/A.h>|||"
  "system_headers|lower|#include <sys/types.h>|||"
  "header_of_an_area_not_linked|lower|#include \"b/B.h\"|||lower/File.cpp:2: includes \"b/B.h\" of b, which it does not link"
  "same_in_angle_brackets|lower|  #  include <b/B.h>  // the roots are shared|||lower/File.cpp:2: includes \"b/B.h\" of b, which it does not link"
  "header_of_a_linked_area|lower|#include <b/B.h>|b||"
  "lower_layer_from_upper|upper|#include \"../lower/Low.h\"||lower,upper|"
  "upper_layer_from_lower|lower|#include \"../upper/Up.h\"||lower,upper|lower/File.cpp:2: includes \"../upper/Up.h\" of upper/, which sits above lower/"
  "status_number_of_its_own|lower|inline constexpr uint32_t kStatusMoreData = 7<sc>|||lower/File.cpp:2: declares its own kStatusMoreData"
  "feature_tag_in_an_enum|lower|enum : uint32_t { kFeatureNvme = 453 }<sc>|||lower/File.cpp:2: declares its own kFeatureNvme"
  "second_of_two_declarators|lower|constexpr int kRoom = 8, kStatusBusy = 0x40<sc>|||lower/File.cpp:2: declares its own kStatusBusy"
  "shared_names_used|lower|constexpr uint32_t kRefused = kStatusHardwareNotSupported<sc> bool Busy(uint32_t s) { return s == kStatusAdapterBusy<sc> }|||"
  "number_of_another_kind|lower|inline constexpr uint16_t kMbxStatusBusy = 0xFD<sc>|||"
)

set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 folder)
  list(GET fields 2 line)
  string(REPLACE "<sc>" ";" line "${line}")
  list(GET fields 3 linked)
  list(GET fields 4 layers)
  string(REPLACE "," ";" layers "${layers}")
  list(GET fields 5 failure)
  set(file ${src}/a/${folder}/File.cpp)
  file(WRITE ${file} "// ${name}\n${line}\n#include <vector>\n")
  set(allowed ${src}/a)
  if(linked)
    list(APPEND allowed ${src}/${linked})
  endif()
  file(WRITE ${WORK}/rules.cmake
    "set(KVT_IC_AREA \"${src}/a\")\nset(KVT_IC_SIDE \"product\")\nset(KVT_IC_TARGETS \"a_lib\")\n"
    "set(KVT_IC_ALLOWED \"${allowed}\")\nset(KVT_IC_LAYERS \"${layers}\")\nset(KVT_IC_FILES \"${file}\")\n")
  file(REMOVE ${WORK}/stamp)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DKVT_IC_GLOBAL=${WORK}/areas.cmake -DKVT_IC_RULES=${WORK}/rules.cmake
            -DKVT_IC_STAMP=${WORK}/stamp -P ${CHECK}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failure STREQUAL "")
    if(NOT code EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
      message(SEND_ERROR "${name}: the check failed (${code}):\n${out}")
      set(failed 1)
    endif()
  else()
    string(FIND "${out}" "${failure}" at)
    if(code EQUAL 0 OR EXISTS ${WORK}/stamp OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected a failure naming '${failure}', got (${code}):\n${out}")
      set(failed 1)
    endif()
  endif()
  file(REMOVE ${file})
endforeach()
if(failed)
  message(FATAL_ERROR "include check cases failed")
endif()
