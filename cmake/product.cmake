# The product's own facts, read from product.json at the top of the tree, which the page's build
# reads too. Sets ZORVA_VERSION, ZORVA_IDENTIFIER (names the per-user folders), ZORVA_RESOURCE_PATH
# (the identifier as a compiled-in resource path, "/com/example/app") and ZORVA_IMAGE_EXTENSIONS
# (the extensions of the images the program takes, as a list). Included before project(), which
# takes the version.
set(ZORVA_PRODUCT_FILE ${CMAKE_CURRENT_LIST_DIR}/../product.json)
cmake_path(NORMAL_PATH ZORVA_PRODUCT_FILE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVA_PRODUCT_FILE})

function(zorva_read_product)
  file(READ ${ZORVA_PRODUCT_FILE} product)
  string(JSON version GET "${product}" version)
  string(JSON identifier GET "${product}" identifier)
  string(REPLACE "." "/" resource_path "/${identifier}")
  string(JSON count LENGTH "${product}" imageExtensions)
  math(EXPR last "${count} - 1")
  set(extensions "")
  foreach(i RANGE ${last})
    string(JSON extension GET "${product}" imageExtensions ${i})
    list(APPEND extensions ${extension})
  endforeach()
  set(ZORVA_VERSION ${version} PARENT_SCOPE)
  set(ZORVA_IDENTIFIER ${identifier} PARENT_SCOPE)
  set(ZORVA_RESOURCE_PATH ${resource_path} PARENT_SCOPE)
  set(ZORVA_IMAGE_EXTENSIONS ${extensions} PARENT_SCOPE)
endfunction()
zorva_read_product()
