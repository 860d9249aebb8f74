# zorva_decoder_fuzzer(<decoder>): a fuzz target for one decoder written here (not taken from a
# codec library), built from the one shared source with the decoder's name.
function(zorva_decoder_fuzzer name)
  zorva_fuzzer(${name} SOURCES ${CMAKE_SOURCE_DIR}/fuzz/decode_image/one_decoder_fuzz.cpp LIBS zorva_imaging)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_compile_definitions(fuzz_${name} PRIVATE ZORVA_DECODER=${name})
endfunction()
